// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CSV records as a unit scan (see LineScan in line_scan.h): the same
// questions asked of records that end at the first LF outside quotes
// (csv_grammar.h). Internal to the engine.
//
// Where the processor allows, 64 bytes are looked at a time: masks of the
// quotes, delimiters and LFs (AVX2 or SSE2, at the level line_scan.h
// chooses), the quotes turned into inside/outside by a prefix XOR (a
// carry-less multiply with AVX2), quotes that cannot open a field dropped,
// and the mode between blocks carried in CsvState. The plain loop over the
// grammar is the reference every level must agree with, and handles the
// last bytes of a range.
//
// The same kernels serve a key rule's rows (findFieldRows): the line ends
// of each block give the rows' ends, and a mask of the delimiters in a
// row's first 64 bytes its field's bounds, by counting and clearing bits.

#include <cstddef>
#include <cstdint>

#include "split/scan/csv_grammar.h"
#include "split/scan/line_scan.h"

namespace lattisaw {

namespace scan {

/// Where a record scan stands between two calls.
struct CsvState {
    CsvMode mode = CsvMode::FieldStart;
    char32_t delimiter = U',';
    std::uint64_t lines = 0;     ///< LF units passed, inside quotes or not
    std::uint64_t openLine = 0;  ///< while Quoted: the line (from 1) where the field's quote stands
};

/// The n-th (n >= 1) record end in [p, end), the state then standing just
/// after it; or end, the state standing there. seen says how many were passed.
const Byte* csvFindNth(Layout layout, const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen,
                       CsvState& state);

/// The last record end in [p, end), the state then standing just after it;
/// or nullptr, the state standing at end.
const Byte* csvFindLast(Layout layout, const Byte* p, const Byte* end, CsvState& state);

/// True when the processor has what the AVX2 level of the record scan needs
/// (AVX2 and the carry-less multiply); without it, that level scans as SSE2.
bool csvHasAvx2Level();

/// The inclusive prefix XOR of a mask (bit i: the parity of bits 0..i), by
/// shifts; the AVX2 level gets it from one carry-less multiply.
constexpr std::uint64_t prefixXor(std::uint64_t m)
{
    for (int shift = 1; shift < 64; shift *= 2)
        m ^= m << shift;
    return m;
}

}  // namespace scan

/// A row of one-byte text and one of its fields, as offsets from where the
/// rows were looked for: the row ends just before `end` (its LF included),
/// it begins where the row before it ended.
struct FieldRow {
    std::uint32_t end;
    std::uint32_t keyStart;
    std::uint32_t keySize;
};

/// The rows of one-byte text from p on that end (with an LF) in [p, end),
/// up to `max` (at most 64 at a time), and field `field` (from 1) of each:
/// fields end at the delimiter (ASCII, not LF, CR or a quote), the row's
/// line end (LF or CR LF) is not part of its last field, and a row with
/// fewer fields has an empty one. With csv set, the rows stop before the
/// first one that holds a quote (the grammar decides there). Returns how
/// many rows were found.
std::size_t findFieldRows(const Byte* p, const Byte* end, char32_t delimiter, std::uint64_t field, bool csv,
                          FieldRow* rows, std::size_t max);

/// CSV records in units of type U (codec.h), with the given delimiter.
template <class U>
class CsvScan {
public:
    using Unit = U;

    explicit CsvScan(char32_t delimiter) { m_state.delimiter = delimiter; }

    const Byte* next(const Byte* p, const Byte* end)
    {
        std::uint64_t seen = 0;
        return nth(p, end, 1, seen);
    }
    const Byte* nth(const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen)
    {
        return scan::csvFindNth(scan::layoutOf<U>(), p, end, n, seen, m_state);
    }
    std::uint64_t count(const Byte* p, const Byte* end)
    {
        std::uint64_t seen = 0;
        scan::csvFindNth(scan::layoutOf<U>(), p, end, UINT64_MAX, seen, m_state);
        return seen;
    }
    const Byte* last(const Byte* p, const Byte* end) { return scan::csvFindLast(scan::layoutOf<U>(), p, end, m_state); }
    void skip(const Byte* p, const Byte* end) { count(p, end); }
    /// Moves the scan, standing at a record's start, over n records found
    /// without it (records without quotes, one line each).
    void passRecords(std::uint64_t n) { m_state.lines += n; }
    /// The line where the quoted field still open began (0: none is open).
    std::uint64_t unclosedLine() const { return m_state.mode == CsvMode::Quoted ? m_state.openLine : 0; }
    /// Goes on from the middle of an input, in the mode a reader stands in
    /// there (csv_resolver.h); lines are counted from there, and a field
    /// open there is taken to have opened on line 1.
    void startIn(CsvMode mode)
    {
        m_state.mode = mode;
        m_state.lines = 0;
        m_state.openLine = 1;
    }

private:
    scan::CsvState m_state;
};

}  // namespace lattisaw
