// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// -r PATTERN: each body line (or record: the scan says which) that matches
// the regular expression (RE2 syntax, linear-time matching) begins a new
// part; a match on a part's first line makes no empty part before it. A line
// is matched without its line end, as UTF-8: the bytes of unmarked and UTF-8
// text as they are, the decoding of UTF-16 and UTF-32; a record's inner line
// ends are text. Only a line's first matchWindow bytes are
// looked at, so a line of any length is never held whole in memory; at that
// cut the pattern still sees that the line goes on.

#include <algorithm>
#include <string>
#include <type_traits>

#include <re2/re2.h>

#include "split/text/charset.h"
#include "split/scan/line_scan.h"
#include "split/rules/rule_context.h"

namespace lattisaw {

/// The bytes of a line a pattern looks at, at most.
inline constexpr std::size_t matchWindow = 1024 * 1024;

/// Matches the text of a line (or record) as the pattern rules see it:
/// without its line end, its first matchWindow bytes at most, as UTF-8 (the
/// bytes of unmarked and UTF-8 text as they are, the decoding of UTF-16 and
/// UTF-32, what does not decode as U+FFFD).
template <class D>
class UnitMatcher {
    using U = typename D::U;
    static constexpr std::size_t N = U::size;

public:
    explicit UnitMatcher(const RE2& pattern) : m_pattern(pattern) {}

    /// Whether the line whose bytes begin at `from` matches. [from, to) is
    /// all of it through its LF when `ended`, else its start (or, at the end
    /// of the input, all of it). Its text is matched without the line end;
    /// when that is longer than the window, only the window is, and the unit
    /// after it is given as context, so that $, \z and \b see that the line
    /// goes on. With groups (n of them), the first match's submatches; they
    /// point into the line, or for UTF-16 and UTF-32 into its decoding
    /// (valid until the next call).
    bool matchesLine(const Byte* from, const Byte* to, bool ended, re2::StringPiece* groups = nullptr, int n = 0)
    {
        const Byte* textEnd = to;
        if (ended) {
            textEnd -= N;
            if (textEnd - from >= std::ptrdiff_t(N) && U::load(textEnd - N) == unitCR)
                textEnd -= N;
        }
        if (std::size_t(textEnd - from) <= matchWindow)
            return matches(from, textEnd, textEnd, groups, n);
        const Byte* window = from + matchWindow / N * N;
        return matches(from, window, std::min(window + N, textEnd), groups, n);
    }

private:
    /// Whether the text [from, to) matches, with [to, contextEnd) after it
    /// as context only.
    bool matches(const Byte* from, const Byte* to, const Byte* contextEnd, re2::StringPiece* groups, int n)
    {
        if constexpr (N == 1) {
            return m_pattern.Match(
                re2::StringPiece(reinterpret_cast<const char*>(from), std::size_t(contextEnd - from)), 0,
                std::size_t(to - from), RE2::UNANCHORED, groups, n);
        } else {
            m_utf8.clear();
            decodeInto(from, to);
            const std::size_t textSize = m_utf8.size();
            decodeInto(to, contextEnd);
            return m_pattern.Match(m_utf8, 0, textSize, RE2::UNANCHORED, groups, n);
        }
    }

    /// Appends the UTF-8 of the units [from, to) to m_utf8.
    void decodeInto(const Byte* from, const Byte* to)
    {
        D decoder;
        while (from < to) {
            char32_t c = 0;
            std::size_t n = decoder.decode(from, to, true, c);
            appendUtf8Char(m_utf8, c);
            from += n;
        }
    }

    const RE2& m_pattern;
    std::string m_utf8;
};

/// The start of a unit (N bytes a code unit) that a key finder looks at:
/// the whole unit when a read holds it, else its start held across reads
/// (the window, a CR and an LF after it, or a unit that shows the line goes
/// on past it) until the unit ends or the window is full.
template <std::size_t N>
class HeldStart {
public:
    void reset()
    {
        m_window.clear();
        m_fresh = true;
    }

    /// Looks at the next bytes [from, to) of the unit (last: they are the
    /// rest of it); once its start is known, returns decide(from, to, ended)
    /// on it. Held bytes stay valid until the next reset.
    template <class Decide>
    bool feed(const Byte* from, const Byte* to, bool ended, bool last, Decide&& decide)
    {
        if (m_fresh && last)
            return decide(from, to, ended);
        m_fresh = false;
        const std::size_t room = holdLimit - m_window.size();
        const bool whole = std::size_t(to - from) <= room;  // the rest of the unit fits
        m_window.append(reinterpret_cast<const char*>(from), whole ? std::size_t(to - from) : room);
        if (!last && m_window.size() < holdLimit)
            return false;
        const Byte* start = reinterpret_cast<const Byte*>(m_window.data());
        return decide(start, start + m_window.size(), ended && whole);
    }

private:
    static constexpr std::size_t holdLimit = matchWindow + 2 * N;
    std::string m_window;
    bool m_fresh = true;
};

template <class D, class Scan>
class PatternRule {
    using U = typename D::U;
    static_assert(std::is_same_v<U, typename Scan::Unit>);
    static constexpr std::size_t N = U::size;

public:
    PatternRule(RuleContext& ctx, Scan& scan, const RE2& pattern) : m_ctx(ctx), m_scan(scan), m_matcher(pattern) {}

    std::size_t consume(const Byte* p, std::size_t size, bool atEnd)
    {
        const Byte* end = p + (size - size % N);
        // At the end, half a unit left over belongs to the last line.
        const Byte* stop = atEnd ? p + size : end;
        const Byte* pos = p;
        m_seg = p;
        while (pos < stop) {
            const Byte* q = m_scan.next(pos, end);
            const Byte* to = q == end ? stop : q + N;  // the line's bytes in this buffer
            if (q != end)
                ++m_ctx.lines;
            if (m_streaming) {  // the rest of a line whose part is decided
                m_streaming = q == end;
                pos = to;
                continue;
            }
            if (m_holding) {  // a line begun in an earlier buffer
                const std::size_t avail = std::size_t(to - pos);
                const std::size_t take = std::min(avail, holdLimit - m_line.size());
                const bool ended = q != end && take == avail;
                m_line.append(reinterpret_cast<const char*>(pos), take);
                if (!ended && !atEnd && m_line.size() < holdLimit) {
                    pos = m_seg = to;
                    continue;
                }
                // Decided now: the line ended, or it is longer than the window.
                m_holding = false;
                if (!placeHeldLine(ended))
                    return 0;
                m_seg = pos + take;  // the rest of the line follows it
                m_streaming = q == end;
                pos = to;
                continue;
            }
            if (q == end && !atEnd && std::size_t(end - pos) < holdLimit) {
                // The line goes on in a later buffer: hold its start.
                if (!flush(pos))
                    return 0;
                m_line.assign(reinterpret_cast<const char*>(pos), std::size_t(end - pos));
                m_holding = true;
                pos = m_seg = end;
                continue;
            }
            if (m_matcher.matchesLine(pos, to, q != end) && !cutBefore(pos))
                return 0;
            m_streaming = q == end;
            pos = to;
        }
        if (!m_holding && !flush(stop))
            return 0;
        return std::size_t(stop - p);
    }

    void finish()
    {
        // The last line, without a line end, was held.
        if (m_holding) {
            m_holding = false;
            placeHeldLine(false);
        }
    }

private:
    /// Writes the bytes of the part in hand up to `at`.
    bool flush(const Byte* at)
    {
        bool ok = m_ctx.out.write(m_seg, std::size_t(at - m_seg));
        m_seg = at;
        return ok;
    }

    /// A matching line at `at` begins a new part, unless the part in hand
    /// has nothing in it yet.
    bool cutBefore(const Byte* at)
    {
        const bool hasBody = m_ctx.out.partHasBody() || at > m_seg;
        if (!flush(at))
            return false;
        return !hasBody || m_ctx.out.endPart();
    }

    /// The held line decides its part and is written.
    bool placeHeldLine(bool ended)
    {
        const Byte* from = reinterpret_cast<const Byte*>(m_line.data());
        if (m_matcher.matchesLine(from, from + m_line.size(), ended)) {
            const bool hasBody = m_ctx.out.partHasBody();
            if (hasBody && !m_ctx.out.endPart())
                return false;
        }
        bool ok = m_ctx.out.write(m_line.data(), m_line.size());
        m_line.clear();
        return ok;
    }

    /// A line start held while undecided: the window, a CR and an LF after
    /// it, or a unit that shows the line goes on past it.
    static constexpr std::size_t holdLimit = matchWindow + 2 * N;

    RuleContext& m_ctx;
    Scan& m_scan;
    UnitMatcher<D> m_matcher;
    const Byte* m_seg = nullptr;  // start of the bytes of this buffer not yet written
    bool m_streaming = false;     // inside a line whose part is decided
    bool m_holding = false;       // m_line holds the start of an undecided line
    std::string m_line;
};

}  // namespace lattisaw
