// SPDX-License-Identifier: GPL-3.0-or-later
#include "reference_split.h"

#include <re2/re2.h>
#include <unicode/uchar.h>

#include "split/text/charset.h"
#include "test_support.h"

namespace lattisaw::test {
namespace {

// Bytes means the input had no mark. It is decoded as UTF-8 or, when latin1 is set, one character
// per byte.
enum class Encoding { Bytes, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

struct Marked {
    Encoding encoding;
    std::size_t markLength;
};

// The four-byte UTF-32LE mark begins with the two-byte UTF-16LE mark, so the UTF-32 marks are
// checked first. Unmarked input gives Bytes with a mark length of 0.
Marked findMark(std::string_view in)
{
    auto startsWith = [&](std::string_view mark) { return in.substr(0, mark.size()) == mark; };
    if (startsWith(std::string_view("\xFF\xFE\0\0", 4)))
        return {Encoding::Utf32LE, 4};
    if (startsWith(std::string_view("\0\0\xFE\xFF", 4)))
        return {Encoding::Utf32BE, 4};
    if (startsWith("\xEF\xBB\xBF"))
        return {Encoding::Utf8, 3};
    if (startsWith("\xFF\xFE"))
        return {Encoding::Utf16LE, 2};
    if (startsWith("\xFE\xFF"))
        return {Encoding::Utf16BE, 2};
    return {Encoding::Bytes, 0};
}

/// One decoded character and the bytes it came from.
struct Char {
    // begin and end are byte offsets into the body after the mark, so the original bytes can be
    // copied out exactly, even for characters that failed to decode.
    char32_t code;
    std::size_t begin;
    std::size_t end;
};

unsigned byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Builds one code unit from size bytes starting at i. The bytes 0x12 0x34 give 0x1234 read
// big-endian and 0x3412 read little-endian. The callers check that i + size fits in s.
std::uint32_t unitAt(std::string_view s, std::size_t i, std::size_t size, bool bigEndian)
{
    std::uint32_t unit = 0;
    for (std::size_t k = 0; k < size; ++k) {
        std::size_t shift = bigEndian ? 8 * (size - 1 - k) : 8 * k;
        unit |= std::uint32_t(byteAt(s, i + k)) << shift;
    }
    return unit;
}

/// Length of the well-formed UTF-8 sequence at i, or 0 when there is none.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i, char32_t& code)
{
    unsigned b = byteAt(s, i);
    if (b < 0x80) {
        code = b;
        return 1;
    }
    std::size_t length;
    // low and high are narrowed for E0 and F0 to reject overlong forms, for ED to reject
    // surrogates and for F4 to reject code points above 0x10FFFF. For example E2 82 AC gives 2,
    // then (2<<6)|2 = 130, then (130<<6)|0x2C = 0x20AC.
    unsigned low = 0x80, high = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0F;
        if (b == 0xE0)
            low = 0xA0;
        if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07;
        if (b == 0xF0)
            low = 0x90;
        if (b == 0xF4)
            high = 0x8F;
    } else {
        // C0, C1, F5 to FF and any continuation byte in first place start no sequence.
        return 0;
    }
    // A sequence cut off by the end of the input counts as ill-formed, so decode marks each of its
    // bytes as invalid one by one.
    if (i + length > s.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned c = byteAt(s, i + k);
        unsigned lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (c < lo || c > hi)
            return 0;
        code = (code << 6) | (c & 0x3F);
    }
    return length;
}

// Each byte of the body ends up in exactly one Char, so lines can be cut back out as their
// original bytes. latin1 matters only for unmarked input. Bytes or units that fail to decode are
// kept as invalidByte values rather than dropped.
std::vector<Char> decode(std::string_view body, Encoding encoding, bool latin1)
{
    std::vector<Char> chars;
    std::size_t i = 0;
    switch (encoding) {
    case Encoding::Bytes:
    case Encoding::Utf8:
        while (i < body.size()) {
            if (encoding == Encoding::Bytes && latin1) {
                chars.push_back({byteAt(body, i), i, i + 1});
                ++i;
                continue;
            }
            char32_t code = 0;
            std::size_t length = utf8SequenceAt(body, i, code);
            if (length == 0) {
                chars.push_back({invalidByte(byteAt(body, i)), i, i + 1});
                ++i;
            } else {
                chars.push_back({code, i, i + length});
                i += length;
            }
        }
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        bool be = encoding == Encoding::Utf16BE;
        while (i + 2 <= body.size()) {
            std::uint32_t unit = unitAt(body, i, 2, be);
            // A high surrogate followed by a low one makes one character. D801 DC00 gives 0x10000
            // + (1<<10) + 0 = 0x10400 and covers four bytes.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 4 <= body.size()) {
                std::uint32_t low = unitAt(body, i + 2, 2, be);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    chars.push_back({0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), i, i + 4});
                    i += 4;
                    continue;
                }
            }
            // An unpaired surrogate, high or low, becomes invalidByte of the whole unit and covers
            // two bytes.
            bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
            chars.push_back({surrogate ? invalidByte(unit) : unit, i, i + 2});
            i += 2;
        }
        break;
    }
    case Encoding::Utf32LE:
    case Encoding::Utf32BE: {
        bool be = encoding == Encoding::Utf32BE;
        while (i + 4 <= body.size()) {
            std::uint32_t unit = unitAt(body, i, 4, be);
            // UTF-32 units above 0x10FFFF or in the surrogate range are invalid.
            bool valid = unit <= 0x10FFFF && !(unit >= 0xD800 && unit <= 0xDFFF);
            chars.push_back({valid ? unit : invalidByte(unit), i, i + 4});
            i += 4;
        }
        break;
    }
    }
    // Only UTF-16 and UTF-32 can leave bytes here, when the body length is not a whole number of
    // units. Each leftover byte becomes its own invalid character.
    for (; i < body.size(); ++i)  // a trailing piece of a code unit
        chars.push_back({invalidByte(byteAt(body, i)), i, i + 1});
    return chars;
}

/// One line: its content characters and where its content and line end lie
/// in the body: content [begin, contentEnd), line end [contentEnd, end).
struct Line {
    std::vector<Char> content;
    std::size_t begin;
    std::size_t contentEnd;
    std::size_t end;
};

/// The lines (or records) ending at the LFs chars[k] for k in ends, and a
/// last one after the last of them when characters are left.
std::vector<Line> linesEndingAt(const std::vector<Char>& chars, std::size_t bodySize,
                                const std::vector<std::size_t>& ends)
{
    // A CR just before the LF belongs to the line end, not the content. When the LF comes first (k
    // == start) the content is empty and begin equals contentEnd. A last line with no LF has
    // contentEnd = end = bodySize.
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t k : ends) {
        std::size_t contentStop = k;
        if (k > start && chars[k - 1].code == U'\r')
            contentStop = k - 1;
        Line line;
        for (std::size_t i = start; i < contentStop; ++i)
            line.content.push_back(chars[i]);
        line.begin = chars[start].begin;
        line.contentEnd = chars[contentStop].begin;
        line.end = chars[k].end;
        lines.push_back(std::move(line));
        start = k + 1;
    }
    if (start < chars.size()) {
        Line line;
        for (std::size_t i = start; i < chars.size(); ++i)
            line.content.push_back(chars[i]);
        line.begin = chars[start].begin;
        line.contentEnd = line.end = bodySize;
        lines.push_back(std::move(line));
    }
    return lines;
}

/// Where the units end: at every LF, or for CSV records at the LFs outside
/// quotes. A quote opens a quoted field only where a field starts (at the
/// start of a record or after the delimiter); inside, a quote followed by a
/// quote is one quote, any other closes the field. unclosedLine: the line
/// where a quoted field that never closes opened (0: none).
std::vector<std::size_t> unitEnds(const std::vector<Char>& chars, const ReferenceRule& rule,
                                  std::uint64_t& unclosedLine)
{
    std::vector<std::size_t> ends;
    // fieldStart is true where a field may open with a quote. line counts every LF, quoted ones
    // too, so unclosedLine is a 1-based line number. It is reset to 0 whenever a quote closes, so
    // after the loop it is non-zero only if the input ends inside quotes.
    bool fieldStart = true, quoted = false;
    std::uint64_t line = 1;
    unclosedLine = 0;
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const char32_t c = chars[k].code;
        if (!rule.csv) {
            if (c == U'\n')
                ends.push_back(k);
            continue;
        }
        if (quoted) {
            // A doubled quote inside a quoted field is one literal quote. Skipping the second one
            // keeps it from reopening the field.
            if (c == U'"' && k + 1 < chars.size() && chars[k + 1].code == U'"') {
                ++k;
            } else if (c == U'"') {
                quoted = false;
                unclosedLine = 0;
            } else if (c == U'\n') {
                // An LF inside quotes is part of the field and ends no record, but it still counts
                // toward the line number.
                ++line;
            }
            continue;
        }
        // A quote anywhere other than the start of a field is plain text and opens nothing.
        if (c == U'"' && fieldStart) {
            quoted = true;
            unclosedLine = line;
            fieldStart = false;
            continue;
        }
        fieldStart = c == rule.delimiter || c == U'\n';
        if (c == U'\n') {
            ends.push_back(k);
            ++line;
        }
    }
    return ends;
}

// Gives one LF in the given encoding. AtText uses it when no line in the input has a line end it
// can copy.
std::string lineFeed(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Bytes:
    case Encoding::Utf8:
        return "\n";
    case Encoding::Utf16LE:
        return std::string("\n\0", 2);
    case Encoding::Utf16BE:
        return std::string("\0\n", 2);
    case Encoding::Utf32LE:
        return std::string("\n\0\0\0", 4);
    case Encoding::Utf32BE:
        return std::string("\0\0\0\n", 4);
    }
    return "\n";
}

// Invalid-byte markers are left unfolded so they can match only themselves. Other characters go
// through ICU's default simple case folding, one code point to one code point.
char32_t simpleFold(char32_t c)
{
    if (isInvalidByte(c))
        return c;
    return char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
}

// Matches text at position at without regard to case. It is false when text would run past the end
// of the content.
bool occursAt(const std::vector<Char>& content, std::size_t at, const std::u32string& text)
{
    if (at + text.size() > content.size())
        return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (simpleFold(content[at + k].code) != simpleFold(text[k]))
            return false;
    return true;
}

}  // namespace

// The result is the parts as raw bytes in input order. The mark is copied from the input, and each
// part keeps its lines' original line ends.
std::vector<std::string> referenceSplit(std::string_view input, const ReferenceRule& rule, bool latin1,
                                        MarkPlace place)
{
    const Marked marked = findMark(input);
    const std::string mark(input.substr(0, marked.markLength));
    const std::string_view body = input.substr(marked.markLength);
    const std::vector<Char> chars = decode(body, marked.encoding, latin1);
    std::uint64_t unclosedLine = 0;
    const std::vector<Line> allLines = linesEndingAt(chars, body.size(), unitEnds(chars, rule, unclosedLine));
    auto bytesOf = [&](std::size_t from, std::size_t to) { return std::string(body.substr(from, to - from)); };

    // The header: the first lines, at the top of every part.
    const std::size_t headerCount = std::size_t(std::min<std::uint64_t>(rule.headerLines, allLines.size()));
    // The header runs from the body start through the line end of the last header line. With
    // headerLines 2, for example, it is the first two lines with their line ends.
    const std::string header = headerCount ? bytesOf(0, allLines[headerCount - 1].end) : std::string();
    const std::vector<Line> lines(allLines.begin() + std::ptrdiff_t(headerCount), allLines.end());
    const std::string top = (place == MarkPlace::None ? std::string() : mark) + header;

    // There is always at least one part, so input with no body lines gives a single part holding
    // only the top.
    std::vector<std::string> parts{top};
    bool partEnded = false;  // the next write starts a new part
    // A new part is opened only when the next bytes arrive, so a part end with nothing after it
    // adds no empty part. With MarkPlace::Every later parts begin with the mark and header,
    // otherwise with the header alone.
    auto write = [&](const std::string& bytes) {
        if (partEnded) {
            parts.push_back(place == MarkPlace::Every ? top : header);
            partEnded = false;
        }
        parts.back() += bytes;
    };
    auto hasBody = [&] {
        // The first part, or any part under Every, begins with top; the others begin with header.
        // A part has a body once it is longer than what it began with.
        return !partEnded && parts.back().size() > (parts.size() == 1 || place == MarkPlace::Every ? top : header).size();
    };

    switch (rule.kind) {
    case SplitRule::EveryNLines:
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (k > 0 && k % rule.count == 0)
                partEnded = true;
            write(bytesOf(lines[k].begin, lines[k].end));
        }
        break;

    case SplitRule::AtBlankLines:
        for (const Line& line : lines) {
            // Only a line whose content is all spaces, or is empty, is blank. A tab makes a line
            // not blank.
            bool blank = true;
            for (const Char& c : line.content)
                blank = blank && c.code == U' ';
            if (blank) {
                // Only a separator after something written ends a part; a run
                // or a separator at the start changes nothing more.
                if (hasBody())
                    partEnded = true;
            } else {
                write(bytesOf(line.begin, line.end));
            }
        }
        break;

    case SplitRule::LineBytes: {
        std::uint64_t inPart = 0;  // lines in the part, for rule.maxLines
        for (const Line& line : lines) {
            const std::string bytes = bytesOf(line.begin, line.end);
            // The size counts the part's top and header as well. Because of the hasBody check, a
            // single line longer than count still starts a part of its own rather than being
            // split.
            if (hasBody() && (parts.back().size() + bytes.size() > rule.count ||
                              (rule.maxLines && inPart == rule.maxLines)))
                partEnded = true;
            // inPart counts the lines in the part now being written, so it starts again at 0 with
            // each new part.
            if (partEnded)
                inPart = 0;
            write(bytes);
            ++inPart;
        }
        break;
    }

    case SplitRule::IntoParts: {
        // Body offsets after which a part ends.
        const std::size_t bodyStart = lines.empty() ? body.size() : lines.front().begin;
        const std::uint64_t total = body.size() - bodyStart;
        std::vector<std::size_t> cuts;
        for (std::uint64_t k = 1; k < rule.count; ++k) {
            const std::uint64_t e = std::uint64_t((unsigned __int128)k * total / rule.count);
            if (e == 0)
                continue;
            for (const Line& line : lines) {
                if (line.end - bodyStart >= e) {  // the line holds body byte e-1
                    if (line.end - bodyStart < total && (cuts.empty() || cuts.back() != line.end))
                        cuts.push_back(line.end);
                    break;
                }
            }
        }
        for (const Line& line : lines) {
            write(bytesOf(line.begin, line.end));
            if (std::find(cuts.begin(), cuts.end(), line.end) != cuts.end())
                partEnded = true;
        }
        break;
    }

    case SplitRule::AtPattern: {
        RE2 re(rule.pattern);
        // A matching line starts a new part, unless nothing has been written to the current one
        // yet, so each matching line is the first line of its part.
        for (const Line& line : lines) {
            // Unmarked and UTF-8 text is matched as its bytes, the rest as its UTF-8.
            std::string text;
            if (marked.encoding == Encoding::Bytes || marked.encoding == Encoding::Utf8)
                text = bytesOf(line.begin, line.contentEnd);
            else
                for (const Char& c : line.content)
                    appendUtf8Char(text, c.code);
            if (RE2::PartialMatch(text, re) && hasBody())
                partEnded = true;
            write(bytesOf(line.begin, line.end));
        }
        break;
    }

    // These kinds leave parts as the single top part. Their output comes from referenceFiles.
    case SplitRule::ByField:
    case SplitRule::ByCapture:
    case SplitRule::RoundRobin: break;  // referenceFiles

    case SplitRule::AtText: {
        // firstLineEnd is copied from the first line in the whole input, header included, that has
        // a line end. It ends a piece cut from a last line that has none of its own.
        std::string firstLineEnd = lineFeed(marked.encoding);
        for (const Line& line : allLines) {
            if (line.end > line.contentEnd) {
                firstLineEnd = bytesOf(line.contentEnd, line.end);
                break;
            }
        }
        for (const Line& line : lines) {
            const std::string ownLineEnd = bytesOf(line.contentEnd, line.end);
            std::size_t written = line.begin;  // body offset of what is still to write
            std::size_t at = 0;
            // Each occurrence ends a part just after the matched text, with a line end added. The
            // rest of the line goes on in the next part. With text "b", the line "abc\n" gives
            // "ab\n" and then "c\n".
            while (at < line.content.size()) {
                if (!occursAt(line.content, at, rule.text)) {
                    ++at;
                    continue;
                }
                at += rule.text.size();
                std::size_t stop = line.content[at - 1].end;
                write(bytesOf(written, stop));
                write(ownLineEnd.empty() ? firstLineEnd : ownLineEnd);
                partEnded = true;
                written = stop;
            }
            // A line with no occurrence is written whole. When the last occurrence ends the
            // content exactly, its line end has already been written and nothing is added.
            if (written == line.begin)
                write(bytesOf(line.begin, line.end));
            else if (written < line.contentEnd)
                write(bytesOf(written, line.contentEnd) + ownLineEnd);
        }
        break;
    }
    }
    return parts;
}

// Runs referenceFiles with its default start and mark place, and keeps only each file's key and
// bytes.
std::vector<std::pair<std::string, std::string>> referenceKeySplit(std::string_view input, const ReferenceRule& rule)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (ReferenceFile& file : referenceFiles(input, rule))
        files.emplace_back(std::move(file.key), std::move(file.bytes));
    return files;
}

std::vector<ReferenceFile> referenceFiles(std::string_view input, const ReferenceRule& rule, std::uint64_t start,
                                          MarkPlace place)
{
    const Marked marked = findMark(input);
    const std::string mark(input.substr(0, marked.markLength));
    const std::string_view body = input.substr(marked.markLength);
    // latin1 is always false here, so unmarked input is always read as UTF-8 when matching
    // patterns and fields.
    const std::vector<Char> chars = decode(body, marked.encoding, false);
    std::uint64_t unclosedLine = 0;
    const std::vector<Line> allLines = linesEndingAt(chars, body.size(), unitEnds(chars, rule, unclosedLine));
    const std::size_t headerCount = std::size_t(std::min<std::uint64_t>(rule.headerLines, allLines.size()));
    const std::string header(headerCount ? body.substr(0, allLines[headerCount - 1].end) : std::string_view());

    // Keys of one-byte input are its bytes. Those of UTF-16 and UTF-32 are
    // UTF-8; so that different text never gives one key, a lone surrogate is
    // written as the three bytes its code point would have, a UTF-32 unit
    // beyond Unicode as FF and its four bytes (big-endian), and half a unit
    // at the very end is left out.
    const bool bytes = marked.encoding == Encoding::Bytes || marked.encoding == Encoding::Utf8;
    // unitSize is read only for UTF-16 and UTF-32 input; byte input never reaches that branch.
    const std::size_t unitSize = marked.encoding == Encoding::Utf16LE || marked.encoding == Encoding::Utf16BE ? 2 : 4;
    auto keyOf = [&](const std::vector<Char>& cs) {
        std::string key;
        for (const Char& c : cs) {
            if (bytes) {
                key += body.substr(c.begin, c.end - c.begin);
            } else if (!isInvalidByte(c.code)) {
                key += toUtf8Bytes(std::u32string(1, c.code));
            } else if (c.end - c.begin == unitSize) {
                const bool bigEndian = marked.encoding == Encoding::Utf16BE || marked.encoding == Encoding::Utf32BE;
                const std::uint32_t unit = unitAt(body, c.begin, unitSize, bigEndian);
                if (unit >= 0xD800 && unit <= 0xDFFF) {
                    // The lone surrogate's value is written with the three-byte UTF-8 layout. D800
                    // gives ED A0 80.
                    key += char(0xE0 | unit >> 12);
                    key += char(0x80 | (unit >> 6 & 0x3F));
                    key += char(0x80 | (unit & 0x3F));
                } else {
                    key += '\xFF';
                    for (int shift = 24; shift >= 0; shift -= 8)
                        key += char(unit >> shift & 0xFF);
                }
            }
        }
        return key;
    };
    // A line's text as the pattern sees it (as the pattern rule's model does).
    auto textOf = [&](const Line& line) {
        if (bytes)
            return std::string(body.substr(line.begin, line.contentEnd - line.begin));
        std::string text;
        for (const Char& c : line.content)
            appendUtf8Char(text, c.code);
        return text;
    };
    // The characters of field rule.keyField, without a quoted field's quotes.
    auto fieldOf = [&](const Line& line) {
        std::vector<Char> field;
        // at is the 1-based number of the field being read. Reading stops at the delimiter that
        // closes field keyField, and a line with fewer fields gives an empty key. Without csv,
        // quotes are ordinary characters. Inside quotes a delimiter is part of the field, and a
        // doubled quote adds one quote.
        std::uint64_t at = 1;
        bool start = true, quoted = false;
        const std::vector<Char>& cs = line.content;
        for (std::size_t k = 0; k < cs.size(); ++k) {
            const char32_t c = cs[k].code;
            if (rule.csv && quoted) {
                if (c == U'"' && k + 1 < cs.size() && cs[k + 1].code == U'"')
                    ++k;
                else if (c == U'"') {
                    quoted = false;
                    continue;
                }
            } else if (c == rule.delimiter) {
                if (at++ == rule.keyField)
                    break;
                start = true;
                continue;
            } else if (rule.csv && c == U'"' && start) {
                quoted = true;
                start = false;
                continue;
            }
            start = false;
            if (at == rule.keyField)
                field.push_back(cs[k]);
        }
        return at >= rule.keyField ? field : std::vector<Char>();
    };

    RE2 pattern(rule.kind == SplitRule::ByCapture ? rule.pattern : std::string("x"));
    // Round robin and buckets: every file, numbered in order, even empty.
    const std::uint64_t dealt = rule.kind == SplitRule::RoundRobin ? rule.count : rule.buckets;
    std::vector<ReferenceFile> files;
    // Each file begins with the mark (or only the first made, or none) and the header.
    const auto topOfNext = [&] {
        return (place == MarkPlace::Every || (place == MarkPlace::First && files.empty()) ? mark : std::string()) +
               header;
    };
    // Files that lines are dealt into are numbered start, start+1 and so on, and all of them exist
    // even if they get no lines.
    for (std::uint64_t b = 0; b < dealt; ++b)
        files.push_back({{}, start + b, topOfNext(), 0});
    // Caps apply only to per-key files: a key whose file is full goes on in a new file.
    const bool capped = rule.kind != SplitRule::RoundRobin && (rule.maxLines > 0 || rule.maxBytes > 0);
    std::string key;
    for (std::size_t k = headerCount; k < allLines.size(); ++k) {
        const Line& line = allLines[k];
        const std::string unit(body.substr(line.begin, line.end - line.begin));
        if (rule.kind == SplitRule::RoundRobin) {
            files[(k - headerCount) % dealt].bytes += unit;
            continue;
        }
        if (rule.kind == SplitRule::ByField) {
            key = keyOf(fieldOf(line));
        } else {
            const std::string text = textOf(line);
            re2::StringPiece groups[2];
            // Group 1 is used when the pattern captures, otherwise the whole match. A group that
            // did not take part gives an empty key. A line that does not match keeps key from the
            // line before, or empty before any match.
            const int group = pattern.NumberOfCapturingGroups() > 0 ? 1 : 0;
            if (pattern.Match(text, 0, text.size(), RE2::UNANCHORED, groups, group + 1))
                key = std::string(groups[group].data() ? groups[group] : re2::StringPiece());
        }
        if (dealt) {
            // keyBucket picks the bucket for the key, and the line goes there with no caps and no
            // new files.
            files[keyBucket(key, dealt)].bytes += unit;
            continue;
        }
        // The key's last file, or its first (or next, with caps) made now.
        auto file = std::find_if(files.rbegin(), files.rend(), [&](const ReferenceFile& f) { return f.key == key; });
        // A file is full only under caps and only once it holds a unit, so a single line too big
        // for maxBytes still gets a file. The byte check counts the file's top and header as well.
        const bool full = file != files.rend() && capped && file->units > 0 &&
                          ((rule.maxLines && file->units == rule.maxLines) ||
                           (rule.maxBytes && file->bytes.size() + unit.size() > rule.maxBytes));
        if (file == files.rend() || full) {
            // Uncapped files are all numbered 0. Under caps a key's first file is numbered start
            // and each later one is the previous number + 1. With start 1 and maxLines 2, three
            // lines of key "a" give file 1 with two lines and file 2 with one.
            const std::uint64_t number = !capped ? 0 : file == files.rend() ? start : file->number + 1;
            files.push_back({key, number, topOfNext(), 0});
            file = files.rbegin();
        }
        file->bytes += unit;
        ++file->units;
    }
    // A key's files one after another, the keys in the order they came.
    std::stable_sort(files.begin(), files.end(), [&](const ReferenceFile& a, const ReferenceFile& b) {
        const auto firstOf = [&](const std::string& k) {
            return std::find_if(files.begin(), files.end(), [&](const ReferenceFile& f) { return f.key == k; });
        };
        return dealt == 0 && firstOf(a.key) < firstOf(b.key);
    });
    return files;
}

// Gives the 1-based line where a quoted field that never closes opened, or 0 if there is none.
// Without csv it is always 0.
std::uint64_t referenceUnclosedLine(std::string_view input, const ReferenceRule& rule)
{
    const Marked marked = findMark(input);
    std::uint64_t unclosedLine = 0;
    unitEnds(decode(input.substr(marked.markLength), marked.encoding, false), rule, unclosedLine);
    return unclosedLine;
}

// The offsets are in the body after the mark, each just past a unit's LF. A last unit with no LF
// adds no offset.
std::vector<std::size_t> referenceUnitEnds(std::string_view input, const ReferenceRule& rule)
{
    const Marked marked = findMark(input);
    const std::vector<Char> chars = decode(input.substr(marked.markLength), marked.encoding, false);
    std::uint64_t unclosedLine = 0;
    std::vector<std::size_t> offsets;
    for (std::size_t k : unitEnds(chars, rule, unclosedLine))
        offsets.push_back(chars[k].end);
    return offsets;
}

// Builds a readable form of the rule for test messages, adding the header line count and the CSV
// delimiter when they are set.
std::string describeRule(const ReferenceRule& rule)
{
    std::string text;
    switch (rule.kind) {
    case SplitRule::EveryNLines: text = "every " + std::to_string(rule.count) + " lines"; break;
    case SplitRule::AtBlankLines: text = "at blank lines"; break;
    case SplitRule::LineBytes: text = "parts of at most " + std::to_string(rule.count) + " bytes"; break;
    case SplitRule::IntoParts: text = "into " + std::to_string(rule.count) + " parts"; break;
    case SplitRule::AtPattern: text = "at lines matching " + showBytes(rule.pattern); break;
    case SplitRule::ByField: text = "a file for each value of field " + std::to_string(rule.keyField); break;
    case SplitRule::ByCapture: text = "a file for each capture of " + showBytes(rule.pattern); break;
    case SplitRule::AtText: {
        std::string shown;
        for (char32_t c : rule.text) {
            // An invalid-byte character is shown by its low eight bits, since it cannot be written
            // as UTF-8.
            if (isInvalidByte(c))
                shown += "<byte " + std::to_string(c & 0xFF) + ">";
            else
                shown += toUtf8Bytes(std::u32string(1, c));
        }
        text = "at text " + showBytes(shown);
        break;
    }
    }
    if (rule.headerLines)
        text += ", header of " + std::to_string(rule.headerLines) + " lines";
    if (rule.csv)
        text += ", CSV records delimited by " + (rule.delimiter == U'\t' ? std::string("tab") : showBytes(std::string(1, char(rule.delimiter))));
    return text;
}

}  // namespace lattisaw::test
