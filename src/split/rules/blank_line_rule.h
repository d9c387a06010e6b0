// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// -p: lines that are empty or hold only spaces separate the parts and are
// not written; a run of them counts as one.

#include <algorithm>

#include "split/scan/line_scan.h"
#include "split/rules/rule_context.h"

namespace lattisaw {

template <class U>
class BlankLineRule {
public:
    explicit BlankLineRule(RuleContext& ctx) : m_ctx(ctx) {}

    std::size_t consume(const Byte* p, std::size_t size, bool atEnd)
    {
        constexpr std::size_t N = U::size;
        const Byte* end = p + (size - size % N);
        const Byte* pos = p;
        const Byte* writeFrom = p;
        const Byte* lineStart = p;  // of a spaces-only line; earlier spaces are in m_carried
        const Byte* used = atEnd ? p + size : end;
        while (pos < end) {
            if (!m_inContent) {
                while (pos < end && U::load(pos) == unitSpace)
                    pos += N;
                if (pos == end)
                    break;
                const Byte* sepEnd = nullptr;
                char32_t u = U::load(pos);
                if (u == unitLF) {
                    sepEnd = pos + N;
                } else if (u == unitCR) {
                    if (pos + N == end && !atEnd) {
                        used = pos;  // see whether an LF follows
                        break;
                    }
                    if (pos + N < end && U::load(pos + N) == unitLF)
                        sepEnd = pos + 2 * N;
                }
                if (sepEnd) {
                    if (!writeContent(writeFrom, lineStart) || !endParagraph())
                        return 0;
                    ++m_ctx.lines;
                    m_carried = 0;
                    pos = writeFrom = lineStart = sepEnd;
                    continue;
                }
                if (!beginContent())
                    return 0;
            }
            // Where this line ends; in one-byte text, the first line end that
            // may begin a blank line, every line before it holding content.
            const Byte* q;
            if constexpr (N == 1) {
                q = findBlankLineCandidate(pos, end);
                if (m_ctx.countLines)
                    m_ctx.lines += countLF<U>(pos, q);
            } else {
                q = U::findLF(pos, end);
            }
            if (q == end) {
                pos = end;
                break;
            }
            ++m_ctx.lines;
            m_inContent = false;
            pos = lineStart = q + N;
        }
        if (atEnd && used > end && !m_inContent && !beginContent())  // half a unit at the end
            return 0;
        if (m_inContent) {
            if (!writeContent(writeFrom, used))
                return 0;
        } else {
            if (!writeContent(writeFrom, lineStart))
                return 0;
            m_carried += std::uint64_t(used - lineStart) / N;  // spaces, written only if content follows
        }
        return std::size_t(used - p);
    }
    void finish() {}

private:
    bool writeContent(const Byte* from, const Byte* to)
    {
        if (to <= from)
            return true;
        m_partHasContent = true;
        return m_ctx.out.write(from, std::size_t(to - from));
    }

    // A line that began with spaces in an earlier buffer turned out to hold
    // content: its spaces were held back and are written now.
    bool beginContent()
    {
        m_inContent = true;
        static const std::string spaces = [] {
            std::string one = encodeUnits<U>({unitSpace}), many;
            for (int i = 0; i < 1024; ++i)
                many += one;
            return many;
        }();
        while (m_carried > 0) {
            std::uint64_t n = std::min<std::uint64_t>(m_carried, 1024);
            if (!writeContent(reinterpret_cast<const Byte*>(spaces.data()),
                              reinterpret_cast<const Byte*>(spaces.data()) + n * U::size))
                return false;
            m_carried -= n;
        }
        return true;
    }

    bool endParagraph()
    {
        if (!m_partHasContent)
            return true;
        m_partHasContent = false;
        return m_ctx.out.endPart();
    }

    RuleContext& m_ctx;
    bool m_inContent = false;
    bool m_partHasContent = false;
    std::uint64_t m_carried = 0;
};

}  // namespace lattisaw
