#include "split_engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "codec.h"
#include "input_reader.h"
#include "part_writer.h"
#include "start_filter.h"

namespace lattisaw {

namespace {

/// What every rule shares: the parts, the line count and the progress report.
struct Context {
    const SplitRequest& request;
    PartWriter& out;
    std::uint64_t lines = 0;
};

template <class U>
std::string encodeUnits(std::initializer_list<char32_t> units)
{
    std::string s;
    for (char32_t u : units) {
        Byte b[4];
        U::store(u, b);
        s.append(reinterpret_cast<const char*>(b), U::size);
    }
    return s;
}

template <class U>
std::uint64_t countLF(const Byte* p, const Byte* end)
{
    std::uint64_t n = 0;
    for (p = U::findLF(p, end); p != end; p = U::findLF(p + U::size, end))
        ++n;
    return n;
}

// Each splitter takes the buffered bytes, handles what it can and returns how
// many bytes it used; the rest (a CR, half a character) comes back at the
// front of the next call. With atEnd set it uses everything.

/// Part k holds lines (k-1)*n+1 to k*n; the bytes pass through untouched.
template <class U>
class LineCountSplitter {
public:
    LineCountSplitter(Context& ctx, std::uint64_t n) : m_ctx(ctx), m_n(n) {}

    std::size_t consume(const Byte* p, std::size_t size, bool atEnd)
    {
        const Byte* end = p + (size - size % U::size);
        const Byte* seg = p;
        for (const Byte* q = U::findLF(p, end); q != end; q = U::findLF(q, end)) {
            q += U::size;
            ++m_ctx.lines;
            if (++m_inPart == m_n) {
                if (!m_ctx.out.write(seg, std::size_t(q - seg)) || !m_ctx.out.endPart())
                    return 0;
                seg = q;
                m_inPart = 0;
            }
        }
        const Byte* used = atEnd ? p + size : end;
        m_ctx.out.write(seg, std::size_t(used - seg));
        return std::size_t(used - p);
    }
    void finish() {}

private:
    Context& m_ctx;
    std::uint64_t m_n;
    std::uint64_t m_inPart = 0;
};

/// Lines that are empty or hold only spaces separate the parts and are not
/// written; a run of them counts as one.
template <class U>
class BlankLineSplitter {
public:
    explicit BlankLineSplitter(Context& ctx) : m_ctx(ctx) {}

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
            const Byte* q = U::findLF(pos, end);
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

    Context& m_ctx;
    bool m_inContent = false;
    bool m_partHasContent = false;
    std::uint64_t m_carried = 0;
};

/// Every case-insensitive occurrence of the text ends a piece: the text
/// through the occurrence and the line's line end go to the current part,
/// the rest of the line starts the next one.
template <class D>
class TextSplitter {
    using U = typename D::U;
    static constexpr std::size_t N = U::size;

public:
    TextSplitter(Context& ctx, D decoder, const std::u32string& text)
        : m_ctx(ctx), m_decoder(decoder), m_lf(encodeUnits<U>({unitLF})),
          m_crlf(encodeUnits<U>({unitCR, unitLF}))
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
        buildSkipTable();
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
        // The line of a pending occurrence was the last and had no line end.
        if (m_pending)
            m_ctx.out.appendToParts(m_pendingFirst, m_pendingLast, fallbackLineEnd());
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
        if (!out.write(seg, std::size_t(pos - seg), 180))
            return false;
        const Byte* alignedLimit = pos + std::size_t(limit - pos) / N * N;
        const Byte* q = U::findLF(pos, alignedLimit);
        if (q != alignedLimit) {
            const std::string& lineEnd = lineEndAt(pos, q);
            if (!out.write(lineEnd.data(), lineEnd.size(), 180) || !out.endPart())
                return false;
            if (q + N - lineEnd.size() == pos)
                pos = q + N;  // nothing follows on this line: its line end is written
            seg = pos;
            return true;
        }
        if (atEnd) {  // the last line, without a line end
            const std::string& lineEnd = fallbackLineEnd();
            seg = pos;
            return out.write(lineEnd.data(), lineEnd.size(), 180) && out.endPart();
        }
        // The line goes on beyond what is buffered: its line end is appended
        // to this part once it is known.
        if (!m_pending)
            m_pendingFirst = out.partNumber();
        m_pendingLast = out.partNumber();
        m_pending = true;
        m_restEmpty = pos == limit;
        seg = pos;
        return out.endPart();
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
                return m_ctx.out.appendToParts(m_pendingFirst, m_pendingLast, *lineEnd);
            }
        }
        const Byte* q = U::findLF(pos, aligned);
        if (q == aligned)
            return true;
        m_pending = false;
        return m_ctx.out.appendToParts(m_pendingFirst, m_pendingLast, lineEndAt(pos, q));
    }

    // The quick scan is for one-byte text, where a byte tells whether a
    // character starts there; an undecodable first character could be a
    // continuation byte, so then every character is decoded.
    void buildSkipTable()
    {
        if constexpr (N == 1) {
            if (std::is_same_v<D, Utf8Decoder> && isInvalidByte(m_pattern[0]))
                return;
            bool firstIsOneByte = true;
            StartFilter::ByteSet first = startBytes(m_pattern[0], firstIsOneByte), second{};
            bool usePair = m_pattern.size() > 1 && firstIsOneByte;
            if (usePair) {
                bool unused;
                second = startBytes(m_pattern[1], unused);
            }
            m_filter.emplace(first, usePair ? &second : nullptr);
        }
    }

    // The bytes that can start a character folding to f.
    StartFilter::ByteSet startBytes(char32_t f, bool& allOneByte) const
    {
        StartFilter::ByteSet set{};
        allOneByte = true;
        if constexpr (std::is_same_v<D, TableDecoder>) {
            for (unsigned b = 0; b < 256; ++b)
                set[b] = foldCase(m_decoder.table[b]) == f;
        } else {
            for (char32_t c : charsFoldingTo(f)) {
                set[leadByte(c)] = true;
                allOneByte = allOneByte && c < 0x80;
            }
            if (isInvalidByte(f))
                set[f & 0xFF] = true;
        }
        return set;
    }

    static Byte leadByte(char32_t c)
    {
        if (c < 0x80) return Byte(c);
        if (c < 0x800) return Byte(0xC0 | (c >> 6));
        if (c < 0x10000) return Byte(0xE0 | (c >> 12));
        return Byte(0xF0 | (c >> 18));
    }

    Context& m_ctx;
    D m_decoder;
    std::string m_lf, m_crlf;
    std::optional<std::string> m_firstLineEnd;
    std::vector<char32_t> m_pattern;
    std::vector<std::size_t> m_fallback;
    std::size_t m_state = 0;
    std::optional<StartFilter> m_filter;
    // Parts that ended at an occurrence whose line end is not read yet.
    bool m_pending = false, m_restEmpty = false;
    std::uint64_t m_pendingFirst = 0, m_pendingLast = 0;
};

SplitFailure inputFailure(const SplitRequest& r, int statement, const char* what, int err)
{
    return {r.inputPath + ": " + what + ": " + std::strerror(err), splitProcedureTag, statement};
}

template <class Splitter>
void run(Context& ctx, InputReader& in, Splitter&& splitter, SplitResult& result)
{
    const SplitRequest& r = ctx.request;
    for (;;) {
        std::size_t used = splitter.consume(in.data(), in.size(), in.atEnd());
        if (ctx.out.failed() || ctx.out.stopped())
            return;
        in.consume(used);
        if (r.onProgress)
            r.onProgress({in.bytesConsumed(), in.fileSize(), ctx.lines, ctx.out.partsWritten()});
        if (in.atEnd())
            break;
        if (r.stopRequested && r.stopRequested->load(std::memory_order_relaxed)) {
            result.stopped = true;
            return;
        }
        if (int err = in.readMore()) {
            result.failure = inputFailure(r, 142, "cannot read", err);
            return;
        }
    }
    splitter.finish();
}

template <class U>
void runLineRule(Context& ctx, InputReader& in, SplitResult& result)
{
    if (ctx.request.rule == SplitRule::EveryNLines)
        run(ctx, in, LineCountSplitter<U>(ctx, ctx.request.lineCount), result);
    else
        run(ctx, in, BlankLineSplitter<U>(ctx), result);
}

template <class D>
void runTextRule(Context& ctx, InputReader& in, D decoder, SplitResult& result)
{
    run(ctx, in, TextSplitter<D>(ctx, decoder, ctx.request.splitText), result);
}

void dispatch(Context& ctx, InputReader& in, TextFormat format, SplitResult& result)
{
    const SplitRequest& r = ctx.request;
    if (r.rule != SplitRule::AtText) {
        switch (format) {
        case TextFormat::Utf16LE: return runLineRule<Unit16LE>(ctx, in, result);
        case TextFormat::Utf16BE: return runLineRule<Unit16BE>(ctx, in, result);
        case TextFormat::Utf32LE: return runLineRule<Unit32LE>(ctx, in, result);
        case TextFormat::Utf32BE: return runLineRule<Unit32BE>(ctx, in, result);
        default: return runLineRule<Unit8>(ctx, in, result);
        }
    }
    switch (format) {
    case TextFormat::Utf16LE: return runTextRule(ctx, in, Utf16Decoder<false>{}, result);
    case TextFormat::Utf16BE: return runTextRule(ctx, in, Utf16Decoder<true>{}, result);
    case TextFormat::Utf32LE: return runTextRule(ctx, in, Utf32Decoder<false>{}, result);
    case TextFormat::Utf32BE: return runTextRule(ctx, in, Utf32Decoder<true>{}, result);
    case TextFormat::Utf8: return runTextRule(ctx, in, Utf8Decoder{}, result);
    case TextFormat::Ansi:
        if (r.ansi.utf8)
            return runTextRule(ctx, in, Utf8Decoder{}, result);
        return runTextRule(ctx, in, TableDecoder{r.ansi.table.data()}, result);
    }
}

}  // namespace

std::optional<std::string> checkSplitText(const std::u32string& text)
{
    if (text.empty())
        return "Enter the character(s) to split at.";
    if (text.find_first_of(U"\r\n") != std::u32string::npos)
        return "The text to split at cannot hold a line end.";
    return std::nullopt;
}

SplitResult splitFile(const SplitRequest& request)
{
    SplitResult result;
    if (request.rule == SplitRule::EveryNLines && request.lineCount == 0) {
        result.failure = SplitFailure{request.inputPath + ": the number of lines must be at least 1",
                                      splitProcedureTag, 146};
        return result;
    }
    if (request.rule == SplitRule::AtText) {
        if (auto problem = checkSplitText(request.splitText)) {
            result.failure = SplitFailure{request.inputPath + ": " + *problem, splitProcedureTag, 164};
            return result;
        }
    }

    InputReader in(request.bufferSize);
    if (int err = in.open(request.inputPath)) {
        result.failure = inputFailure(request, 108, "cannot open for reading", err);
        return result;
    }
    if (int err = in.fill(4)) {
        result.failure = inputFailure(request, 108, "cannot read", err);
        return result;
    }
    TextFormat format = formatFromMark(
        std::string_view(reinterpret_cast<const char*>(in.data()), std::min<std::size_t>(in.size(), 4)));
    std::string_view mark = markBytes(format);
    in.consume(mark.size());

    PartWriter out(request, in.id(), mark);
    if (out.openFirst()) {
        Context ctx{request, out};
        dispatch(ctx, in, format, result);
    }
    out.finish();  // also after a stop or a read failure: what was written stays
    result.partsWritten = out.partsWritten();
    result.stopped = result.stopped || out.stopped();
    if (out.failed())
        result.failure = out.takeFailure();
    if (result.failure)
        result.stopped = false;
    return result;
}

}  // namespace lattisaw
