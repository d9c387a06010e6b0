// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// -k N and --key-match PATTERN: a file for each key. Every body unit (a
// line, or a record with --csv) is given a key and goes whole, in order, to
// its key's file (KeyFiles): its current numbered file when the files have
// caps, its bucket's with buckets. The key is decided from the unit's start:
// FieldKey reads up to the end of field N, CaptureKey matches the unit's
// text as the pattern rule does. Until it is decided, the bytes of a unit
// that goes on past the read buffer are held (in memory up to 1 MiB, beyond
// it in a temporary file), so a unit of any length is routed whole.
//
// A field of one-byte text, without caps, takes a faster road for the rows
// that end in the buffer: they and their keys are found from the block
// masks of the record scan, and go to KeyFiles a batch at a time.

#include <cstring>
#include <string>
#include <string_view>

#include <re2/re2.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "split/scan/csv_grammar.h"
#include "split/scan/csv_scan.h"
#include "split/base/i18n.h"
#include "split/output/key_files.h"
#include "split/scan/line_scan.h"
#include "split/base/spill_buffer.h"
#include "split/rules/pattern_rule.h"

namespace lattisaw {

using KeyContext = UnitContext<KeyFiles>;

/// Appends a key's character as UTF-8. Lone surrogates are written as
/// their three bytes would be (never paired anew), and a UTF-32 unit beyond
/// Unicode as 0xFF and its four bytes, so different units never give one key.
inline void appendKeyChar(std::string& key, char32_t c)
{
    if (c < 0x80) {
        key += char(c);
    } else if (c < 0x800) {
        key += char(0xC0 | c >> 6);
        key += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        key += char(0xE0 | c >> 12);
        key += char(0x80 | (c >> 6 & 0x3F));
        key += char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        key += char(0xF0 | c >> 18);
        key += char(0x80 | (c >> 12 & 0x3F));
        key += char(0x80 | (c >> 6 & 0x3F));
        key += char(0x80 | (c & 0x3F));
    } else {
        key += char(0xFF);
        for (int shift = 24; shift >= 0; shift -= 8)
            key += char(c >> shift & 0xFF);
    }
}

/// The value of field `field` (from 1) of each unit: fields end at the
/// delimiter (outside quotes, with CSV), the unit's line end is not part of
/// its last field. With CSV, the quotes of a quoted field are not part of
/// its value and "" inside it is one quote. A unit with fewer fields has
/// the empty key. Keys are bytes as they are for one-byte text, UTF-8 for
/// UTF-16 and UTF-32 (see appendKeyChar).
template <class U>
class FieldKey {
    static constexpr std::size_t N = U::size;

public:
    FieldKey(std::uint64_t field, char32_t delimiter, bool csv) : m_target(field), m_delimiter(delimiter), m_csv(csv)
    {
    }

    /// A key is found for every unit.
    bool found() const { return true; }
    /// Valid until the next feed: it may point into the bytes fed.
    std::string_view key() const { return m_view; }

    /// Before a unit.
    void reset()
    {
        m_field = 1;
        m_mode = CsvMode::FieldStart;
        m_units.clear();
        m_key.clear();
        m_view = {};
        m_cr = false;
        m_fresh = true;
    }

    /// Looks at the next bytes [from, to) of the unit; last: they are the
    /// rest of it. True once the key is known.
    bool feed(const Byte* from, const Byte* to, bool /*ended*/, bool last)
    {
        if constexpr (N == 1) {
            if (m_fresh && last && quickKey(from, to))
                return true;
        }
        m_fresh = false;
        for (const Byte* p = from; to - p >= std::ptrdiff_t(N); p += N)
            if (step(U::load(p)))
                return done();
        if (!last)
            return false;
        if (m_cr)  // a CR at the very end is text
            add(unitCR);
        return done();
    }

    /// True when rows may be found in batches (rows): one-byte text, and a
    /// delimiter the block masks can tell from a line end and a quote.
    bool findsRows() const
    {
        return N == 1 && m_target >= 1 && m_delimiter < 0x80 && m_delimiter != unitLF && m_delimiter != unitCR &&
               m_delimiter != unitQuote;
    }
    /// Finds up to max rows from p on that end in [p, end) and the key of
    /// each, as feed would (see findFieldRows); p is a unit's start.
    std::size_t rows(const Byte* p, const Byte* end, FieldRow* found, std::size_t max) const
    {
        const std::size_t n = findFieldRows(p, end, m_delimiter, m_target, m_csv, found, max);
        for (std::size_t i = 0; i < n; ++i)
            found[i].keySize = std::min<std::uint32_t>(found[i].keySize, keyLimit);
        return n;
    }

private:
    /// The whole unit at once: fields found by their delimiters, as long as
    /// no quote comes before the key's end (then the grammar decides).
    bool quickKey(const Byte* from, const Byte* to)
    {
        const Byte* end = to;
        if (end > from && end[-1] == '\n') {
            --end;
            if (end > from && end[-1] == '\r')
                --end;
        }
        const Byte delimiter = Byte(m_delimiter);
#if defined(__SSE2__)
        // Most keys end within a row's first 32 bytes: their delimiters as bits.
        if (to - from >= 32 && m_target < 32) {
            const std::uint32_t inRow =
                end - from >= 32 ? ~std::uint32_t(0) : (std::uint32_t(1) << (end - from)) - 1;
            std::uint32_t ends = bytesEqual(from, delimiter) & inRow;
            std::uint32_t start = 0;
            std::uint64_t field = 1;
            for (; field < m_target && ends; ++field) {
                start = std::uint32_t(__builtin_ctz(ends)) + 1;
                ends &= ends - 1;
            }
            if (field == m_target && ends) {
                const std::uint32_t stop = std::uint32_t(__builtin_ctz(ends));
                if (m_csv && (bytesEqual(from, '"') & ((std::uint32_t(1) << stop) - 1)))
                    return false;
                m_view = std::string_view(reinterpret_cast<const char*>(from + start), stop - start);
                return true;
            }
        }
#endif
        const Byte* start = from;
        for (std::uint64_t field = 1; field < m_target; ++field) {
            start = findByte(start, end, delimiter);
            if (!start) {
                if (m_csv && std::memchr(from, '"', std::size_t(end - from)))
                    return false;
                m_view = {};
                return true;
            }
            ++start;
        }
        const Byte* stop = findByte(start, end, delimiter);
        if (!stop)
            stop = end;
        if (m_csv && std::memchr(from, '"', std::size_t(stop - from)))
            return false;
        m_view = std::string_view(reinterpret_cast<const char*>(start),
                                  std::min<std::size_t>(std::size_t(stop - start), keyLimit));
        return true;
    }

#if defined(__SSE2__)
    /// Which of the 32 bytes at p are b, as bits.
    static std::uint32_t bytesEqual(const Byte* p, Byte b)
    {
        const __m128i want = _mm_set1_epi8(char(b));
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        return std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(low, want))) |
               std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(high, want))) << 16;
    }
#endif

    /// The first b in [p, end), or null. Fields are mostly short: a plain
    /// loop finds their end sooner than a call would.
    static const Byte* findByte(const Byte* p, const Byte* end, Byte b)
    {
        for (const Byte* near = end - p > 32 ? p + 32 : end; p < near; ++p)
            if (*p == b)
                return p;
        return p == end ? nullptr : static_cast<const Byte*>(std::memchr(p, b, std::size_t(end - p)));
    }

    /// Reads character c; true when the key is complete.
    bool step(char32_t c)
    {
        bool text = true;
        bool outside = true;  // outside quotes: a CR may begin the line end
        if (m_csv) {
            const CsvMode before = m_mode;
            m_mode = csvStep(before, c, m_delimiter);
            if (csvEndsField(before, c, m_delimiter))
                return endField();
            if (csvEndsRecord(before, c))
                return true;
            // An opening or closing quote is not text; the second of "" is.
            text = !(c == unitQuote && (before == CsvMode::FieldStart || before == CsvMode::Quoted));
            outside = m_mode != CsvMode::Quoted;
        } else {
            if (c == m_delimiter)
                return endField();
            if (c == unitLF)
                return true;
        }
        if (m_field != m_target || !text)
            return false;
        if (m_cr) {
            add(unitCR);
            m_cr = false;
        }
        if (c == unitCR && outside)
            m_cr = true;  // text, unless an LF follows
        else
            add(c);
        return false;
    }

    bool endField()
    {
        if (m_field == m_target) {
            if (m_cr)
                add(unitCR);
            return true;
        }
        ++m_field;
        return false;
    }

    void add(char32_t c)
    {
        if (m_units.size() < keyLimit)  // a longer key fails its input anyway (its name is too long)
            m_units += c;
    }

    bool done()
    {
        m_key.clear();
        if constexpr (N == 1) {
            for (char32_t c : m_units)
                m_key += char(c);
        } else {
            for (std::size_t i = 0; i < m_units.size(); ++i) {
                char32_t c = m_units[i];
                if constexpr (N == 2) {  // a surrogate pair is one character
                    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < m_units.size() && m_units[i + 1] >= 0xDC00 &&
                        m_units[i + 1] <= 0xDFFF)
                        c = 0x10000 + ((c - 0xD800) << 10) + (m_units[++i] - 0xDC00);
                }
                appendKeyChar(m_key, c);
            }
        }
        m_view = m_key;
        return true;
    }

    /// Units of a key kept at most: more than any file name can take.
    static constexpr std::size_t keyLimit = 1024;

    std::uint64_t m_target;
    char32_t m_delimiter;
    bool m_csv;
    std::uint64_t m_field = 1;
    CsvMode m_mode = CsvMode::FieldStart;
    std::u32string m_units;  // the key's units so far
    std::string m_key;      // a key made from its units
    std::string_view m_view;  // the key: m_key, or bytes of the unit itself
    bool m_cr = false;  // a CR outside quotes, not yet known to be text
    bool m_fresh = true;
};

/// What a pattern captures in each unit's text (as UnitMatcher sees it):
/// its first group, or the whole match when it has none. A unit it does not
/// match has no key of its own.
template <class D>
class CaptureKey {
    using U = typename D::U;
    static constexpr std::size_t N = U::size;

public:
    explicit CaptureKey(const RE2& pattern)
        : m_matcher(pattern), m_group(pattern.NumberOfCapturingGroups() > 0 ? 1 : 0)
    {
    }

    bool found() const { return m_found; }
    /// Valid until the next feed: it points into the bytes fed or held.
    std::string_view key() const { return m_key; }

    void reset() { m_start.reset(); }

    bool feed(const Byte* from, const Byte* to, bool ended, bool last)
    {
        return m_start.feed(from, to, ended, last,
                            [this](const Byte* f, const Byte* t, bool e) { return match(f, t, e); });
    }

private:
    bool match(const Byte* from, const Byte* to, bool ended)
    {
        re2::StringPiece groups[2];
        m_found = m_matcher.matchesLine(from, to, ended, groups, m_group + 1);
        m_key = m_found ? std::string_view(groups[m_group].data(), groups[m_group].size()) : std::string_view();
        return true;
    }

    UnitMatcher<D> m_matcher;
    int m_group;
    HeldStart<N> m_start;
    std::string_view m_key;
    bool m_found = false;
};

template <class Scan, class Finder>
class KeyRule {
    using U = typename Scan::Unit;
    static constexpr std::size_t N = U::size;

public:
    /// firstUnit: the number of the first body unit (after the header), for messages.
    KeyRule(KeyContext& ctx, Scan& scan, Finder& finder, std::uint64_t firstUnit)
        : m_ctx(ctx), m_scan(scan), m_finder(finder), m_unit(firstUnit), m_capped(ctx.out.capped()),
          m_batches(batchesRows())
    {
        m_finder.reset();
    }

    std::size_t consume(const Byte* p, std::size_t size, bool atEnd)
    {
        const Byte* end = p + (size - size % N);
        // At the end, half a unit left over belongs to the last unit.
        const Byte* stop = atEnd ? p + size : end;
        const Byte* pos = p;
        m_seg = p;
        while (pos < stop) {
            if constexpr (batched) {
                // At a unit's start: the rows that end in the buffer go in batches.
                if (m_batches && !m_decided && m_held.empty()) {
                    pos = batch(pos, end);
                    if (!pos)
                        return 0;
                    if (pos == stop)
                        break;
                }
            }
            const Byte* q = m_scan.next(pos, end);
            const bool ended = q != end;
            const Byte* to = ended ? q + N : stop;
            if (ended)
                ++m_ctx.lines;
            if (!m_decided) {
                if (!m_finder.feed(pos, to, ended, ended || atEnd)) {
                    // The unit goes on in the next buffer with its key still open.
                    if (!flush(pos) || !hold(pos, to))
                        return 0;
                    pos = m_seg = to;
                    continue;
                }
                m_decided = true;
                if (m_capped) {
                    // Its file is known only with its size.
                    m_keyFound = m_finder.found();
                    m_key.assign(m_finder.key());
                }
                if (!m_capped || ended || atEnd) {
                    if (!route(pos, std::uint64_t(to - pos)))
                        return 0;
                    m_routed = true;
                }
            } else if (!m_routed && (ended || atEnd)) {
                if (!route(pos, std::uint64_t(to - pos)))
                    return 0;
                m_routed = true;
            }
            if (!m_routed) {
                // With caps, a unit that goes on is held until its end.
                if (!flush(pos) || !hold(pos, to))
                    return 0;
                m_seg = to;
            }
            pos = to;
            if (ended) {
                m_decided = m_routed = false;
                m_finder.reset();
                ++m_unit;
            }
        }
        if (!flush(stop))
            return 0;
        // A last unit without a line end whose start was held: it ends here.
        if (atEnd && !m_routed && !m_held.empty()) {
            if (!m_decided) {
                m_finder.feed(stop, stop, false, true);
                m_keyFound = m_finder.found();
                m_key.assign(m_finder.key());
                m_decided = true;
            }
            if (!route(stop, 0))
                return 0;
            m_routed = true;
        }
        return std::size_t(stop - p);
    }

    void finish()
    {
        if (m_leading)
            m_ctx.out.failInput(SplitStep::TimeStamps, _("no line has a time stamp"));
    }

private:
    /// A finder whose first key takes the units before it too (the time rule's).
    static constexpr bool followsFirstKey = requires { Finder::followsFirstKey; };
    /// A finder that finds the rows of a buffer and their keys at once (FieldKey's).
    static constexpr bool batched =
        N == 1 && requires(const Finder& f, FieldRow* rows) { f.rows(nullptr, nullptr, rows, std::size_t(0)); };

    bool batchesRows() const
    {
        if constexpr (batched)
            return m_finder.findsRows() && m_ctx.out.takesRows() && !m_capped;
        return false;
    }

    /// Hands the rows from pos (a unit's start) on that end in [pos, end)
    /// to their files, a batch at a time. Returns where the first row it
    /// left begins, or null when the input fails.
    const Byte* batch(const Byte* pos, const Byte* end)
    {
        if (!flush(pos))
            return nullptr;
        FieldRow rows[KeyFiles::rowBatch];
        for (;;) {
            const std::size_t n = m_finder.rows(pos, end, rows, KeyFiles::rowBatch);
            if (n == 0)
                break;
            if (!m_ctx.out.appendRows(pos, std::size_t(end - pos), rows, n, m_unit))
                return nullptr;
            if constexpr (requires { m_scan.passRecords(n); })
                m_scan.passRecords(n);
            m_ctx.lines += n;
            m_unit += n;
            pos += rows[n - 1].end;
            if (n < KeyFiles::rowBatch)
                break;
        }
        m_seg = pos;
        return pos;
    }

    /// Writes the bytes of this buffer not yet written, up to `at`, to the
    /// selected file (or, before the first key, keeps them for it).
    bool flush(const Byte* at)
    {
        if (at == m_seg)
            return true;
        const bool ok = m_leading ? hold(m_seg, at, m_before) : m_ctx.out.write(m_seg, std::size_t(at - m_seg));
        m_seg = at;
        return ok;
    }

    bool hold(const Byte* from, const Byte* to, SpillBuffer& into)
    {
        if (int err = into.append(from, std::size_t(to - from)))
            return m_ctx.out.failInput(SplitStep::ReadInput,
                                       formatMessage(_("cannot keep a long line until its key is known: %1"),
                                                     errorText(err)));
        return true;
    }
    bool hold(const Byte* from, const Byte* to) { return hold(from, to, m_held); }

    /// Writes what the buffer holds to the selected file and empties it.
    bool writeHeld(SpillBuffer& buffer)
    {
        const int err = buffer.forEach([&](const void* data, std::size_t size) { return m_ctx.out.write(data, size); });
        buffer.clear();
        if (err > 0)
            return m_ctx.out.failInput(SplitStep::ReadInput,
                                       formatMessage(_("cannot read back a long line kept until its key was known: %1"),
                                                     errorText(err)));
        return err == 0;
    }

    /// The unit at `at` (its start held, if it began in an earlier buffer)
    /// goes to the file of its key: a unit without one goes with the unit
    /// before it, and those before the first key to the empty key's file
    /// (or, for the time rule, to the first key's).
    /// rest: its bytes from `at` on (with caps, to its end).
    bool route(const Byte* at, std::uint64_t rest)
    {
        std::uint32_t file = m_ctx.out.selected();
        const bool found = m_capped ? m_keyFound : m_finder.found();
        bool sameKey = false;
        if constexpr (requires { m_finder.sameKey(); })
            sameKey = m_finder.sameKey();
        if (followsFirstKey && file == KeyFiles::none && !found) {
            m_leading = true;  // nothing is selected: the bytes before `at` were units before the first key too
            const int err = m_held.forEach([&](const void* data, std::size_t size) {
                return hold(static_cast<const Byte*>(data), static_cast<const Byte*>(data) + size, m_before);
            });
            m_held.clear();
            return err == 0;
        }
        if ((found && !(sameKey && file != KeyFiles::none)) || file == KeyFiles::none) {
            const std::string_view key = !found ? std::string_view() : m_capped ? std::string_view(m_key) : m_finder.key();
            if (!m_ctx.out.find(key, m_unit, file))
                return false;
        }
        if (m_capped && !m_ctx.out.admit(file, m_held.size() + rest, m_unit))
            return false;
        if (file != m_ctx.out.selected()) {
            if (!flush(at))
                return false;
            m_ctx.out.select(file);
        }
        if (m_leading) {
            m_leading = false;
            if (!writeHeld(m_before))
                return false;
        }
        return m_held.empty() || writeHeld(m_held);
    }

    KeyContext& m_ctx;
    Scan& m_scan;
    Finder& m_finder;
    std::uint64_t m_unit;
    const bool m_capped;          // each key's files have caps: a unit is routed with its size
    const bool m_batches;         // the rows that end in a buffer go in batches (batch)
    const Byte* m_seg = nullptr;  // start of the bytes of this buffer not yet written
    bool m_decided = false;       // the unit in hand has its key
    bool m_routed = false;        // and its file
    bool m_keyFound = false;      // with caps: the key, kept until the unit's end
    std::string m_key;
    SpillBuffer m_held;           // the start of a unit whose key (with caps: whose end) is still open
    bool m_leading = false;       // the units so far came before the first key, and wait in m_before
    SpillBuffer m_before;
};

}  // namespace lattisaw
