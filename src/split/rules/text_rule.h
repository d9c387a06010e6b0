// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// -s TEXT: every case-insensitive occurrence of the text ends a piece; the
// text through the occurrence and the line's line end go to the current
// part, the rest of the line starts the next one.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "split/text/charset.h"
#include "split/scan/line_scan.h"
#include "split/scan/marker_scan.h"
#include "split/rules/rule_context.h"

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
        buildScan();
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
            if (m_state == 0 && m_scan) {
                // Where an occurrence may begin; each such place is checked.
                const Byte* s = m_scan->next(pos, limit);
                if (s == limit) {
                    pos = limit;
                    break;
                }
                const Byte* matchEnd = nullptr;
                const Verdict verdict = verifyAt(s, limit, atEnd, matchEnd);
                if (verdict == Verdict::NoMatch) {
                    pos = s + 1;
                    continue;
                }
                if (verdict == Verdict::Match) {
                    pos = matchEnd;
                    if (!onMatch(pos, seg, limit, atEnd))
                        return 0;
                    continue;
                }
                pos = s;  // it may go on past what is buffered: character by character from here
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
    enum class Verdict { Match, NoMatch, NeedMore };

    /// Whether the text occurs at s (a place where a character begins, or a
    /// byte inside one, where it cannot occur); matchEnd is then just past it.
    /// NeedMore when what is buffered ends before that is known.
    Verdict verifyAt(const Byte* s, const Byte* limit, bool atEnd, const Byte*& matchEnd) const
    {
        const Byte* x = s;
        for (char32_t want : m_pattern) {
            if (x == limit)
                return atEnd ? Verdict::NoMatch : Verdict::NeedMore;
            char32_t c = m_byteFold[*x];
            if (c != noFold) {
                ++x;
            } else {
                const std::size_t len = m_decoder.decode(x, limit, atEnd, c);
                if (len == 0)
                    return Verdict::NeedMore;
                c = foldCase(c);
                x += len;
            }
            if (c != want)
                return Verdict::NoMatch;
        }
        matchEnd = x;
        return Verdict::Match;
    }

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

    // The quick scan is for one-byte text. Its stops are checked from where
    // they are, so the text's first character must be one that a byte inside
    // another character cannot be taken for: an undecodable first character
    // (a stray byte) means every character is decoded.
    void buildScan()
    {
        if constexpr (N == 1) {
            m_byteFold.fill(noFold);
            for (unsigned b = 0; b < 256; ++b) {
                if constexpr (std::is_same_v<D, TableDecoder>)
                    m_byteFold[b] = foldCase(m_decoder.table[b]);
                else if (b < 0x80)
                    m_byteFold[b] = foldCase(char32_t(b));
            }
            if (std::is_same_v<D, Utf8Decoder> && isInvalidByte(m_pattern[0]))
                return;
            m_scan.emplace(shapes());
            if (!m_scan->usable())
                m_scan.reset();
        }
    }

    /// The byte forms of a character folding to f: the UTF-8 of each
    /// character that folds to it (or the undecodable byte itself), or the
    /// bytes of a one-byte character set that decode to such a character.
    std::vector<std::string> formsOf(char32_t f) const
    {
        std::vector<std::string> forms;
        if constexpr (std::is_same_v<D, TableDecoder>) {
            for (unsigned b = 0; b < 256; ++b)
                if (m_byteFold[b] == f)
                    forms.emplace_back(1, char(b));
        } else {
            for (char32_t c : charsFoldingTo(f)) {
                appendUtf8Char(forms.emplace_back(), c);
            }
            if (isInvalidByte(f))
                forms.emplace_back(1, char(f & 0xFF));
        }
        return forms;
    }

    /// The shapes of the text in bytes for the quick scan: one for each way
    /// the lengths of its characters' forms can go, as far as there are few.
    std::vector<MarkerScan::Shape> shapes() const
    {
        constexpr std::size_t maxBytes = 256;
        std::vector<MarkerScan::Shape> shapes(1);
        for (char32_t f : m_pattern) {
            const std::vector<std::string> forms = formsOf(f);
            std::vector<std::size_t> lengths;
            for (const std::string& form : forms)
                if (std::find(lengths.begin(), lengths.end(), form.size()) == lengths.end())
                    lengths.push_back(form.size());
            if (shapes.size() * lengths.size() > MarkerScan::maxShapes || shapes.front().size() >= maxBytes)
                break;  // the rest of the text is left to the check of each stop
            std::vector<MarkerScan::Shape> longer;
            for (const MarkerScan::Shape& shape : shapes) {
                for (std::size_t length : lengths) {
                    MarkerScan::Shape& next = longer.emplace_back(shape);
                    next.resize(shape.size() + length);
                    for (const std::string& form : forms)
                        if (form.size() == length)
                            for (std::size_t k = 0; k < length; ++k)
                                next[shape.size() + k][Byte(form[k])] = true;
                }
            }
            shapes = std::move(longer);
            if (shapes.empty())
                break;  // a character nothing stands for: the text cannot occur
        }
        return shapes;
    }

    RuleContext& m_ctx;
    D m_decoder;
    std::string m_lf, m_crlf;
    std::optional<std::string> m_firstLineEnd;
    std::vector<char32_t> m_pattern;
    std::vector<std::size_t> m_fallback;
    std::size_t m_state = 0;
    std::optional<MarkerScan> m_scan;
    // The folded character of each byte that is one on its own (noFold: decode it).
    static constexpr char32_t noFold = 0xFFFFFFFF;
    std::array<char32_t, 256> m_byteFold{};
    // Parts wait for the line end of their occurrence's line.
    bool m_pending = false, m_restEmpty = false;
};

}  // namespace lattisaw
