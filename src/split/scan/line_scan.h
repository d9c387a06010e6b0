// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding line ends in a buffer of code units: the first, the last, the
// n-th, and how many. Internal to the engine; U is a code-unit type of
// codec.h and every pointer is unit-aligned.
//
// Counting and the n-th line end look at 64 bytes at a time: one compare
// per 16 or 32 bytes gives a mask of the line ends, a popcount skips whole
// blocks, and the block where the n-th one lies is searched bit by bit.
// AVX2 is used where the processor has it (chosen at run time), SSE2
// otherwise, plain loops elsewhere; all give the same answers.

#include <cstdint>
#include <cstring>

#include "split/text/codec.h"
#include "split/text/text_format.h"

namespace lattisaw {

enum class ScanLevel { Scalar, Sse2, Avx2 };

/// The best level this processor offers.
ScanLevel bestScanLevel();
/// The level in use: the best, unless a lower one was asked for.
ScanLevel scanLevel();
/// Uses at most the given level (tests run every case at every level).
void setScanLevel(ScanLevel level);

namespace scan {

/// The code-unit layouts: 1 byte, then 2 and 4 bytes in either byte order.
enum class Layout { Byte, Le16, Be16, Le32, Be32 };

template <class U>
constexpr Layout layoutOf()
{
    if constexpr (U::size == 1)
        return Layout::Byte;
    else if constexpr (U::size == 2)
        return U::bigEndian ? Layout::Be16 : Layout::Le16;
    else
        return U::bigEndian ? Layout::Be32 : Layout::Le32;
}

std::uint64_t countLF(Layout layout, const Byte* p, const Byte* end);
const Byte* findNthLF(Layout layout, const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen);

}  // namespace scan

/// The number of LF units in [p, end).
template <class U>
std::uint64_t countLF(const Byte* p, const Byte* end)
{
    return scan::countLF(scan::layoutOf<U>(), p, end);
}

/// The n-th (n >= 1) LF unit in [p, end), or end when there are fewer; then
/// `seen` says how many there were.
template <class U>
const Byte* findNthLF(const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen)
{
    return scan::findNthLF(scan::layoutOf<U>(), p, end, n, seen);
}

/// The last LF unit in [p, end), or nullptr when there is none.
template <class U>
const Byte* findLastLF(const Byte* p, const Byte* end)
{
    if constexpr (U::size == 1) {
        return static_cast<const Byte*>(::memrchr(p, '\n', std::size_t(end - p)));
    } else {
        for (const Byte* q = end; q - p >= std::ptrdiff_t(U::size);) {
            q -= U::size;
            if (U::load(q) == unitLF)
                return q;
        }
        return nullptr;
    }
}

/// The lines of text as a unit scan: what the counting rules ask of the
/// units they count (lines here; CSV records in csv_scan.h). A stateful scan
/// reads the input once, front to back: each call begins where the previous
/// one stopped, just after the unit end it returned or at the end it reached.
/// Lines need no state, so every call is one of the plain functions above.
template <class U>
struct LineScan {
    using Unit = U;
    /// The first unit end in [p, end), or end.
    const Byte* next(const Byte* p, const Byte* end) { return U::findLF(p, end); }
    /// The n-th (n >= 1) unit end in [p, end), or end; seen says how many were passed.
    const Byte* nth(const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen)
    {
        return findNthLF<U>(p, end, n, seen);
    }
    /// The unit ends in [p, end).
    std::uint64_t count(const Byte* p, const Byte* end) { return countLF<U>(p, end); }
    /// The last unit end in [p, end) (the scan then stands after it), or
    /// nullptr (the scan then stands at end).
    const Byte* last(const Byte* p, const Byte* end) { return findLastLF<U>(p, end); }
    /// Moves the scan over [p, end) without looking for unit ends.
    void skip(const Byte*, const Byte*) {}
    /// The line where a unit that never ended began (0: none; lines always end).
    std::uint64_t unclosedLine() const { return 0; }
};

/// The lines in bytes as they are written, in a text format's units: what
/// a dry run reports of each part.
class LineCounter {
public:
    explicit LineCounter(TextFormat format);
    /// Adds the LF units of data to lines when countLines is set, and says
    /// whether its last unit is LF (no bytes: endsWithLF stays as it was).
    void count(const void* data, std::size_t size, bool countLines, std::uint64_t& lines, bool& endsWithLF) const;

private:
    std::string m_lf;  // one LF unit
    scan::Layout m_layout = scan::Layout::Byte;
};

/// In one-byte text: the first LF in [p, end) that may begin a blank line,
/// being followed by LF, CR or a space, or by nothing in the buffer; end
/// when there is none. Every LF before it ends a line followed by one that
/// holds something other than spaces.
const Byte* findBlankLineCandidate(const Byte* p, const Byte* end);

}  // namespace lattisaw
