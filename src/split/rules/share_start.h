// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Part K of N alone (-n K/N), read from its own share of the input. With B
// the body's bytes and e(k) = floor(k*B/N) the cut points of -n N
// (into_parts_rule.h), part K holds the units that begin in
// [cut(e(K-1)), cut(e(K))), where cut(e) is the first unit that begins at
// or after e (cut(0) = 0; the end of the body counts as a unit's start).
// So a run of part K reads from just before e(K-1) to the end of the unit
// that holds byte e(K)-1, and parts 1 .. N, each read on its own, are the
// parts of -n N; a share in which no unit begins is empty.
//
// Lines begin after every LF. Records begin after an LF outside quotes,
// so the reader must know whether e(K-1) stands inside a quoted field:
// resolveQuoteMode tells it from a window of bytes before it
// (csv_resolver.h), or says it cannot, and the run then reads the body
// from its start.

#include <cstdint>
#include <memory>
#include <optional>

#include "split/input/input_reader.h"
#include "split/scan/csv_resolver.h"
#include "split/text/codec.h"

namespace lattisaw {

/// Cut point k of n in a body of `body` bytes: floor(k*body/n).
inline std::uint64_t cutPoint(std::uint64_t k, std::uint64_t n, std::uint64_t body)
{
    return std::uint64_t((unsigned __int128)k * body / n);
}

/// Finds where a share begins: reading from body offset `from` (a unit
/// boundary at or before the unit that holds byte cut-1, the scan standing
/// in the mode of that place), the first unit that begins at or after
/// `cut` (>= 1). It uses up the bytes before that unit. When no unit
/// begins before `limit` (the share's end), the share is empty; reading
/// stops at limit.
template <class Scan>
class ShareStartFinder {
    static constexpr std::size_t N = Scan::Unit::size;

public:
    ShareStartFinder(Scan& scan, std::uint64_t from, std::uint64_t cut, std::uint64_t limit)
        : m_scan(scan), m_at(from), m_firstEnd((cut - 1) / N * N), m_limit(limit)
    {
    }

    /// True once the start is found or the share is known to be empty.
    bool done() const { return m_found || m_empty; }
    bool empty() const { return m_empty; }
    /// The body offset where the share begins (once found).
    std::uint64_t start() const { return m_at; }

    std::size_t consume(const Byte* p, std::size_t size, bool atEnd)
    {
        const Byte* end = p + (size - size % N);
        const Byte* pos = p;
        if (m_at < m_firstEnd) {
            // Before the unit that holds byte cut-1: only the scan's mode matters.
            const Byte* to = pos + std::min<std::uint64_t>(std::uint64_t(end - pos), m_firstEnd - m_at);
            m_scan.skip(pos, to);
            m_at += std::uint64_t(to - pos);
            pos = to;
        }
        if (m_at >= m_firstEnd && pos < end) {
            // A unit that ends at or after the limit begins no unit within the share.
            const std::uint64_t room = m_limit > m_at ? (m_limit - m_at + N - 1) / N * N : 0;
            const Byte* to = pos + std::min<std::uint64_t>(std::uint64_t(end - pos), room);
            const Byte* q = m_scan.next(pos, to);
            if (q != to) {
                m_at += std::uint64_t(q + N - pos);
                m_found = m_at < m_limit;
                m_empty = !m_found;
                return std::size_t(q + N - p);
            }
            m_at += std::uint64_t(to - pos);
            pos = to;
        }
        if (m_at >= m_limit || atEnd)
            m_empty = true;
        return std::size_t(pos - p);
    }

private:
    Scan& m_scan;
    std::uint64_t m_at;        // the body offset of the next byte
    std::uint64_t m_firstEnd;  // the unit that holds byte cut-1
    std::uint64_t m_limit;
    bool m_found = false;
    bool m_empty = false;
};

/// What the window before a cut told.
struct QuoteWindow {
    std::optional<CsvMode> mode;  ///< none: the window did not tell
    std::uint64_t read = 0;       ///< bytes read before the cut
    int error = 0;                ///< a read failed (errno; EIO: the file ended early)
};

/// The mode a reader of CSV records stands in at body offset `at` (unit
/// aligned), told from the bytes before it: read backwards in growing
/// stretches (512 bytes, then twice as many each time up to 64 KiB), each
/// stretch's map put in front of what is known (csv_resolver.h), until the
/// map tells, the body's start is reached (where a record begins), or
/// `limit` bytes are read (about as many: whole units). Read with in.readAt from the body at bodyStart.
template <class U>
QuoteWindow resolveQuoteMode(InputReader& in, std::uint64_t bodyStart, std::uint64_t at, char32_t delimiter,
                             std::uint64_t limit)
{
    constexpr std::size_t largest = 64 * 1024;
    std::unique_ptr<Byte[]> buffer;
    QuoteWindow told;
    CsvModeMap map;  // from the mode at `from` to the mode at `at`
    std::uint64_t from = at;
    for (std::size_t stretch = 512; !map.decided(); stretch = std::min(stretch * 2, largest)) {
        if (from == 0) {
            told.mode = map.modes[std::size_t(CsvMode::FieldStart)];
            return told;
        }
        if (told.read >= limit)
            return told;
        const std::uint64_t want = std::min<std::uint64_t>(stretch, limit - told.read);
        const std::uint64_t begin = from > want ? (from - want) / U::size * U::size : 0;
        const std::size_t size = std::size_t(from - begin);
        if (!buffer)
            buffer = std::make_unique_for_overwrite<Byte[]>(largest + U::size);
        for (std::size_t got = 0; got < size;) {
            const long n = in.readAt(bodyStart + begin + got, buffer.get() + got, size - got);
            if (n <= 0) {
                told.error = n < 0 ? errno : EIO;
                return told;
            }
            got += std::size_t(n);
        }
        map = map.after(CsvModeMap::over<U>(buffer.get(), buffer.get() + size, delimiter));
        told.read += size;
        from = begin;
    }
    told.mode = map.modes[0];
    return told;
}

}  // namespace lattisaw
