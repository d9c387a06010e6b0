// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// -s TEXT: every case-insensitive occurrence of the text ends a piece; the
// text through the occurrence and the line's line end go to the current
// part, the rest of the line starts the next one.

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "../charset.h"
#include "../line_scan.h"
#include "../start_filter.h"
#include "rule_context.h"

namespace lattisaw {

/// firstLineEnd: the input's first line end when the header held it; for
/// a last line without one, an occurrence appends that line end.
template <class D>
class TextRule {
    using U = typename D::U;
    static constexpr std::size_t N = U::size;

public:
    TextRule(RuleContext& ctx, D decoder, const std::u32string& text, std::optional<std::string> firstLineEnd)
        : m_ctx(ctx), m_decoder(decoder), m_lf(encodeUnits<U>({unitLF})),
          m_crlf(encodeUnits<U>({unitCR, unitLF})), m_firstLineEnd(std::move(firstLineEnd))
    {
        for (char32_t c : text)
            m_pattern.push_back(foldCase(c));
        // Knuth-Morris-Pratt fallback table over the folded text.
        m_fallback.assign(m_pattern.size(), 0);
        for (std::size_t i = 1, k = 0; i < m_pattern.size(); ++i) {
            while (k > 0 && m_pattern[i] != m_pattern[k])
                k = m_fallback[k - 1];
            if (m_pattern[i] == m_pattern[k])
                ++k;
            m_fallback[i] = k;
        }
        buildStartFilter();
    }

    std::size_t consume(const Byte* p, std::size_t size, bool atEnd)
    {
        const Byte* end = p + size;
        const Byte* limit = end;
        if (!atEnd) {
            limit = p + (size - size % N);
            if (limit > p && U::load(limit - N) == unitCR)
                limit -= N;  // keep a CR until we know whether an LF follows
        }
        const Byte* aligned = p + std::size_t(limit - p) / N * N;
        if (m_ctx.countLines)
            m_ctx.lines += countLF<U>(p, aligned);
        if (!m_firstLineEnd) {
            const Byte* q = U::findLF(p, aligned);
            if (q != aligned)
                m_firstLineEnd = lineEndAt(p, q);
        }

        const Byte* pos = p;
        const Byte* seg = p;
        if (m_pending && !resolvePending(pos, seg, aligned))
            return 0;

        const std::size_t m = m_pattern.size();
        while (pos < limit) {
            if (m_state == 0 && m_filter) {
                pos = m_filter->next(pos, limit);
                if (pos == limit)
                    break;
            }
            char32_t c;
            std::size_t len = m_decoder.decode(pos, limit, atEnd, c);
            if (len == 0)
                break;  // half a character: the next call completes it
            pos += len;
            c = foldCase(c);
            while (m_state > 0 && m_pattern[m_state] != c)
                m_state = m_fallback[m_state - 1];
            if (m_pattern[m_state] == c && ++m_state == m) {
                m_state = 0;
                if (!onMatch(pos, seg, limit, atEnd))
                    return 0;
            }
        }
        if (!m_ctx.out.write(seg, std::size_t(pos - seg)))
            return 0;
        return std::size_t(pos - p);
    }

    void finish()
    {
        // The line of a waiting occurrence was the last and had no line end.
        if (m_pending)
            m_ctx.out.giveLineEnd(fallbackLineEnd());
        m_pending = false;
    }

private:
    // The line end of the line whose LF is at q (CR LF or LF).
    const std::string& lineEndAt(const Byte* from, const Byte* q) const
    {
        return (q - from >= std::ptrdiff_t(N) && U::load(q - N) == unitCR) ? m_crlf : m_lf;
    }
    const std::string& fallbackLineEnd() const { return m_firstLineEnd ? *m_firstLineEnd : m_lf; }

    // The text through an occurrence has been read; pos is just past it.
    bool onMatch(const Byte*& pos, const Byte*& seg, const Byte* limit, bool atEnd)
    {
        PartWriter& out = m_ctx.out;
        if (!out.write(seg, std::size_t(pos - seg)))
            return false;
        const Byte* alignedLimit = pos + std::size_t(limit - pos) / N * N;
        const Byte* q = U::findLF(pos, alignedLimit);
        if (q != alignedLimit) {
            const std::string& lineEnd = lineEndAt(pos, q);
            if (!out.write(lineEnd.data(), lineEnd.size()) || !out.endPart())
                return false;
            if (q + N - lineEnd.size() == pos)
                pos = q + N;  // nothing follows on this line: its line end is written
            seg = pos;
            return true;
        }
        if (atEnd) {  // the last line, without a line end
            const std::string& lineEnd = fallbackLineEnd();
            seg = pos;
            return out.write(lineEnd.data(), lineEnd.size()) && out.endPart();
        }
        // The line goes on beyond what is buffered: its line end is appended
        // to this part once it is known.
        m_pending = true;
        m_restEmpty = pos == limit;
        seg = pos;
        return out.endPartBeforeLineEnd(fallbackLineEnd());
    }

    // At the start of a buffer: settle the line end of earlier occurrences
    // if this buffer holds it.
    bool resolvePending(const Byte*& pos, const Byte*& seg, const Byte* aligned)
    {
        if (m_restEmpty) {
            if (pos == aligned)
                return true;  // nothing new yet (the end of input is settled in finish)
            m_restEmpty = false;
            char32_t u = U::load(pos);
            const std::string* lineEnd = nullptr;
            if (u == unitLF)
                lineEnd = &m_lf;
            else if (u == unitCR && pos + 2 * N <= aligned && U::load(pos + N) == unitLF)
                lineEnd = &m_crlf;
            if (lineEnd) {  // the occurrence ended its line: nothing starts the next part
                pos = seg = pos + lineEnd->size();
                m_pending = false;
                return m_ctx.out.giveLineEnd(*lineEnd);
            }
        }
        const Byte* q = U::findLF(pos, aligned);
        if (q == aligned)
            return true;
        m_pending = false;
        return m_ctx.out.giveLineEnd(lineEndAt(pos, q));
    }

    // The quick scan is for one-byte text, where a byte tells whether a
    // character starts there; an undecodable first character could be a
    // continuation byte, so then every character is decoded.
    void buildStartFilter()
    {
        if constexpr (N == 1) {
            if (std::is_same_v<D, Utf8Decoder> && isInvalidByte(m_pattern[0]))
                return;
            m_filter.emplace(startAlternatives());
        }
    }

    /// Where an occurrence can begin: a one-byte form of the first
    /// character followed by a byte that can start the second, or the first
    /// two bytes of a longer form of the first character.
    std::vector<StartFilter::Alternative> startAlternatives() const
    {
        StartFilter::Alternative oneByte;
        std::vector<StartFilter::Alternative> longer;
        oneByte.pair = m_pattern.size() > 1;
        if (oneByte.pair)
            oneByte.second = startBytes(m_pattern[1]);
        if constexpr (std::is_same_v<D, TableDecoder>) {
            oneByte.first = startBytes(m_pattern[0]);
        } else {
            for (char32_t c : charsFoldingTo(m_pattern[0])) {
                if (c < 0x80) {
                    oneByte.first[c] = true;
                    continue;
                }
                std::string bytes;
                appendUtf8Char(bytes, c);
                auto same = std::find_if(longer.begin(), longer.end(),
                                         [&](const auto& a) { return a.first[Byte(bytes[0])]; });
                if (same == longer.end()) {
                    same = longer.emplace(longer.end());
                    same->first[Byte(bytes[0])] = true;
                    same->pair = true;
                }
                same->second[Byte(bytes[1])] = true;
            }
        }
        if (std::find(oneByte.first.begin(), oneByte.first.end(), true) != oneByte.first.end())
            longer.insert(longer.begin(), oneByte);  // unless there is no one-byte form
        return longer;
    }

    /// The bytes that can start a character folding to f.
    StartFilter::ByteSet startBytes(char32_t f) const
    {
        StartFilter::ByteSet set{};
        if constexpr (std::is_same_v<D, TableDecoder>) {
            for (unsigned b = 0; b < 256; ++b)
                set[b] = foldCase(m_decoder.table[b]) == f;
        } else {
            for (char32_t c : charsFoldingTo(f)) {
                std::string bytes;
                appendUtf8Char(bytes, c);
                set[Byte(bytes[0])] = true;
            }
            if (isInvalidByte(f))
                set[f & 0xFF] = true;
        }
        return set;
    }

    RuleContext& m_ctx;
    D m_decoder;
    std::string m_lf, m_crlf;
    std::optional<std::string> m_firstLineEnd;
    std::vector<char32_t> m_pattern;
    std::vector<std::size_t> m_fallback;
    std::size_t m_state = 0;
    std::optional<StartFilter> m_filter;
    // Parts wait for the line end of their occurrence's line.
    bool m_pending = false, m_restEmpty = false;
};

}  // namespace lattisaw
