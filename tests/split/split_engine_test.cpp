// SPDX-License-Identifier: GPL-3.0-or-later
// The split's output, byte for byte, against the reference model: a few
// worked examples (which also pin the model down), a table of rules and
// texts run in every format, line-end style and read-buffer size, and
// random small inputs.

#include <gtest/gtest.h>

#include <random>

#include "reference_split.h"
#include "split/text/charset.h"
#include "split/scan/line_scan.h"
#include "split/split_engine.h"
#include "split_harness.h"
#include "test_support.h"

using namespace lattisaw;
using namespace lattisaw::test;

namespace {

// Read-buffer sizes: tiny ones put CR/LF pairs, code units, surrogate pairs,
// multi-byte characters and the mark across reads; 0 is the default.
const std::size_t bufferSizes[] = {1, 2, 3, 5, 7, 0};

// The table runs each case once per entry here, apart from bytesOnly cases. The random test picks
// an entry by index.
const TextFormat allFormats[] = {TextFormat::Ansi,    TextFormat::Utf8,    TextFormat::Utf16LE,
                                 TextFormat::Utf16BE, TextFormat::Utf32LE, TextFormat::Utf32BE};

// Gives each format a short tag for the generated test names, which gtest requires to be letters,
// digits and underscores only.
const char* formatTag(TextFormat f)
{
    switch (f) {
    case TextFormat::Ansi: return "Ansi";
    case TextFormat::Utf8: return "Utf8";
    case TextFormat::Utf16LE: return "Utf16LE";
    case TextFormat::Utf16BE: return "Utf16BE";
    case TextFormat::Utf32LE: return "Utf32LE";
    case TextFormat::Utf32BE: return "Utf32BE";
    }
    // Reached only when f holds a value outside the six listed enumerators.
    return "?";
}

// ---------------------------------------------------------------------------
// Worked examples: the expected parts are written out by hand. Each is checked
// against the model and against the engine with every buffer size.

struct Example {
    // Label put into the failure trace with the input and the rule.
    const char* what;
    ReferenceRule rule;
    std::string input;
    // Expected part contents in part order, compared byte for byte. An input that yields no lines
    // still expects one empty part, as the "empty input" and "only blank lines" examples show.
    std::vector<std::string> parts;
    // When true, the ANSI charset is the single-byte ISO-8859-1 one, not UTF-8. It is passed to
    // both referenceSplit and splitBytes so the model and the engine decode alike.
    bool latin1 = false;
};

// The UTF-16LE examples expect every part to start with the same bytes as this helper's output. So
// whatever encodeText puts before the text also counts toward part sizes, as in "size: the mark
// counts".
std::string utf16le(const char32_t* text) { return encodeText(text, TextFormat::Utf16LE); }

/// A byte string literal that may hold NULs.
template <std::size_t N>
std::string bin(const char (&bytes)[N])
{
    // N - 1 drops the literal's closing NUL, and the pointer-and-length constructor keeps embedded
    // NULs that a plain const char* would stop at. For example, bin("A\0\n") has N = 4 and gives
    // the 3 bytes A, NUL, LF.
    return std::string(bytes, N - 1);
}

// Built once on first call, and a reference to the same static vector is returned every time.
const std::vector<Example>& examples()
{
    // Trace of "cut points floor(k*B/N)": the input has B = 11 bytes and N = 4, so the cut points
    // are 2, 5 and 8. Each part ends with the line holding byte cut-1. Byte 1 is in "a\n", byte 4
    // in "c\n" and byte 7 in "d\n", which gives "a\n", "b\nc\n", "d\n" and the rest "e\nf".
    static const std::vector<Example> list = {
        {"eight lines by three", everyNLines(3), "a\nb\nc\nd\ne\nf\ng\nh\n", {"a\nb\nc\n", "d\ne\nf\n", "g\nh\n"}},
        {"nine lines by three: no empty fourth part", everyNLines(3), "a\nb\nc\nd\ne\nf\ng\nh\ni\n",
         {"a\nb\nc\n", "d\ne\nf\n", "g\nh\ni\n"}},
        {"empty lines are lines", everyNLines(2), "a\n\n\nb\n", {"a\n\n", "\nb\n"}},
        {"own line ends kept", everyNLines(2), "a\r\nb\nc", {"a\r\nb\n", "c"}},
        {"lone CR is content", everyNLines(1), "a\rb\nc\n", {"a\rb\n", "c\n"}},
        {"empty input", everyNLines(1), "", {""}},
        {"blank-line example", atBlankLines(), "a\n\n\nb\n   \nc\n\n", {"a\n", "b\n", "c\n"}},
        {"tab is content", atBlankLines(), "\n \nx\n\t\n", {"x\n\t\n"}},
        {"blank CRLF lines", atBlankLines(), "a\r\n  \r\nb\r\n", {"a\r\n", "b\r\n"}},
        {"only blank lines", atBlankLines(), "  \n\n", {""}},
        {"mark only", atBlankLines(), "\xFF\xFE", {"\xFF\xFE"}},
        {"comma in a line", atText(U","), "Hello, world\n", {"Hello,\n", " world\n"}},
        {"every occurrence", atText(U","), "x,y,z\r\n", {"x,\r\n", "y,\r\n", "z\r\n"}},
        {"case-insensitive", atText(U"ab"), "xABy\nq\n", {"xAB\n", "y\nq\n"}},
        {"search resumes after the occurrence", atText(U"aa"), "aaa\n", {"aa\n", "a\n"}},
        {"occurrence at the end of the line", atText(U","), "a,\nb\n", {"a,\n", "b\n"}},
        {"last line: first line end added", atText(U","), "a\r\nb,", {"a\r\nb,\r\n"}},
        {"last line: LF when there is no line end", atText(U","), "b,c", {"b,\n", "c"}},
        {"accented letters fold", atText(U"\u00E9"), "CAF\u00C9!\n", {"CAF\u00C9\n", "!\n"}},
        {"capital sharp s folds to sharp s; SS does not", atText(U"stra\u00DFe"), "STRASSE\nSTRA\u1E9EE x\n",
         {"STRASSE\nSTRA\u1E9EE\n", " x\n"}},
        {"final sigma", atText(U"\u03C3"), "\u039F\u0394\u039F\u03A3 \u03C2\n",
         {"\u039F\u0394\u039F\u03A3\n", " \u03C2\n"}},
        {"Kelvin sign is k", atText(U"k"), "x\u212Ay\n", {"x\u212A\n", "y\n"}},
        {"dotted capital I is not i", atText(U"i"), "\u0130\u0131\n", {"\u0130\u0131\n"}},
        {"stray byte does not swallow the next", atText(U"a"), "x\xC3" "ay\n", {"x\xC3" "a\n", "y\n"}},
        {"undecodable byte matches itself", atText(std::u32string(1, invalidByte(0xE9))),
         "caf\xE9 caf\xC3\xA9!\n", {"caf\xE9\n", " caf\xC3\xA9!\n"}},
        {"undecodable byte is not the character", atText(U"\u00E9"), "caf\xE9 caf\xC3\xA9!\n",
         {"caf\xE9 caf\xC3\xA9\n", "!\n"}},
        {"single-byte code page", atText(U"\u00E9"), "CAF\xC9!\n", {"CAF\xC9\n", "!\n"}, true},
        {"UTF-16LE parts carry the mark", atText(U","), utf16le(U"a,b\n"),
         {utf16le(U"a,\n"), utf16le(U"b\n")}},
        {"UTF-16LE last line gets LF", atText(U","), utf16le(U"a,b"), {utf16le(U"a,\n"), utf16le(U"b")}},
        {"huge n", everyNLines(UINT64_MAX), "a\nb\n", {"a\nb\n"}},
        {"half a mark is bytes", everyNLines(1), "\xEF\xBB", {"\xEF\xBB"}},
        {"trailing CR is content of the last line", atText(U"b"), "x\r\nab\r", {"x\r\nab\r\n", "\r"}},
        {"a trailing odd byte is kept", everyNLines(1), bin("\xFF\xFE" "a\0\n\0b"),
         {bin("\xFF\xFE" "a\0\n\0"), bin("\xFF\xFE" "b")}},
        {"unmarked UTF-16 is bytes", everyNLines(1), bin("A\0\nB\0\n"), {bin("A\0\n"), bin("B\0\n")}},
        {"undecodable byte in marked UTF-8 kept", atText(U","), "\xEF\xBB\xBF" "caf\xE9,x\n",
         {"\xEF\xBB\xBF" "caf\xE9,\n", "\xEF\xBB\xBFx\n"}},
        {"lone surrogate in UTF-16LE kept", atText(U","), bin("\xFF\xFE" "a\0\x00\xD8,\0b\0\n\0"),
         {bin("\xFF\xFE" "a\0\x00\xD8,\0\n\0"), bin("\xFF\xFE" "b\0\n\0")}},
        // parts of a size, whole lines
        {"size: the whole lines that fit", lineBytes(6), "ab\ncd\nef\ngh\n", {"ab\ncd\n", "ef\ngh\n"}},
        {"size: a longer line stands alone, uncut", lineBytes(4), "a\nlonger line\nb\nc\n",
         {"a\n", "longer line\n", "b\nc\n"}},
        {"size: the mark counts", lineBytes(8), utf16le(U"a\nb\nc\n"),
         {utf16le(U"a\n"), utf16le(U"b\n"), utf16le(U"c\n")}},
        {"size: exactly full", lineBytes(3), "ab\ncd\n", {"ab\n", "cd\n"}},
        {"size: last line without a line end fits", lineBytes(5), "ab\ncd", {"ab\ncd"}},
        {"size: last line without a line end does not", lineBytes(4), "ab\ncd", {"ab\n", "cd"}},
        // a number of parts
        {"parts: two even halves", intoParts(2), "a\nb\nc\nd\n", {"a\nb\n", "c\nd\n"}},
        {"parts: fewer lines than parts", intoParts(5), "a\nb\n", {"a\n", "b\n"}},
        {"parts: a long line swallows cut points", intoParts(3), "aaaaaaaaa\nb\n", {"aaaaaaaaa\n", "b\n"}},
        {"parts: each ends with the line that holds byte e-1", intoParts(3), "a\nb\nc\nd\ne\n",
         {"a\nb\n", "c\n", "d\ne\n"}},
        {"parts: cut points floor(k*B/N)", intoParts(4), "a\nb\nc\nd\ne\nf", {"a\n", "b\nc\n", "d\n", "e\nf"}},
        {"parts: one", intoParts(1), "a\nb\n", {"a\nb\n"}},
        {"parts: empty input", intoParts(3), "", {""}},
        // a pattern
        {"pattern: matching lines begin parts", atPattern("^#"), "#1\na\n#2\nb\n", {"#1\na\n", "#2\nb\n"}},
        {"pattern: anywhere in the line", atPattern("ERR"), "x\ny ERR\nz\n", {"x\n", "y ERR\nz\n"}},
        {"pattern: $ before CR LF", atPattern("b$"), "a\r\nb\r\nc\r\n", {"a\r\n", "b\r\nc\r\n"}},
        {"pattern: case matters", atPattern("x"), "a\nX\n", {"a\nX\n"}},
        {"pattern: (?i) ignores case", atPattern("(?i)x"), "a\nX\n", {"a\n", "X\n"}},
        {"pattern: UTF-16 is matched as text", atPattern("^\u00E9"), utf16le(U"a\n\u00E9\n"),
         {utf16le(U"a\n"), utf16le(U"\u00E9\n")}},
        {"pattern: half a unit at the end belongs to the last line", atPattern("^\\s*$"),
         bin("\0\0\xFE\xFF" "\0\0 \n" "\0\0\0\n" "\0\0\0 " "\0\0&"),
         {bin("\0\0\xFE\xFF" "\0\0 \n" "\0\0\0\n" "\0\0\0 " "\0\0&")}},
        {"pattern: bytes that are not UTF-8", atPattern("b"), "\xFF\na b\xFE\n", {"\xFF\n", "a b\xFE\n"}},
        // the header
        {"header: in every part", withHeader(everyNLines(1), 1), "h\na\nb\n", {"h\na\n", "h\nb\n"}},
        {"header: the whole input", withHeader(everyNLines(1), 2), "h\n", {"h\n"}},
        {"header: after the mark", withHeader(everyNLines(1), 1), utf16le(U"h\na\nb\n"),
         {utf16le(U"h\na\n"), utf16le(U"h\nb\n")}},
        {"header: counted by the size", withHeader(lineBytes(4), 1), "h\na\nb\n", {"h\na\n", "h\nb\n"}},
        {"header: not counted by the parts", withHeader(intoParts(2), 1), "head line\na\nb\n",
         {"head line\na\n", "head line\nb\n"}},
        {"header: never a blank separator", withHeader(atBlankLines(), 1), "\na\n\nb\n", {"\na\n", "\nb\n"}},
        {"header: gives the first line end", withHeader(atText(U","), 1), "h\r\nb,", {"h\r\nb,\r\n"}},
        {"header: never matched", withHeader(atPattern("^#"), 1), "#h\na\n#b\n", {"#h\na\n", "#h\n#b\n"}},
    };
    // The examples test iterates this without copying; each entry holds its own rule and strings.
    return list;
}

// Each example is checked twice: the model against the hand-written parts, which pins the model,
// and then the engine against the same parts at every buffer size. EXPECT rather than ASSERT lets
// the engine runs go ahead even when the model is wrong.
TEST(SplitExamples, ModelAndEngineGiveTheWorkedParts)
{
    // One directory serves every call, since splitBytes rewrites the input file and empties the
    // output folder each time.
    TempDir dir;
    for (const auto& e : examples()) {
        // This trace and the buffer trace below nest, so a failure names the example, its bytes,
        // the rule and the buffer size.
        SCOPED_TRACE(std::string(e.what) + ": " + showBytes(e.input) + ", " + describeRule(e.rule));
        EXPECT_EQ(referenceSplit(e.input, e.rule, e.latin1), e.parts) << "the model is wrong";
        for (std::size_t buffer : bufferSizes) {
            SCOPED_TRACE("buffer " + std::to_string(buffer));
            // sameParts checks part contents as well as file names, the part count and
            // partsWritten, so a right split under wrong names still fails.
            EXPECT_TRUE(sameParts(splitBytes(dir, e.input, e.rule, buffer, e.latin1), e.parts));
        }
    }
}

// ---------------------------------------------------------------------------
// The table: every case in every format, line-end style and buffer size.

/// How the '\n's of a case's text are written.
enum class LineEnds { Lf, CrLf, MixedCrLfFirst, MixedLfFirstNoFinal, CrLfNoFinal };

// Pairs a style with the label used in failure traces.
struct LineEndStyle {
    LineEnds style;
    const char* name;
};

// Every table case is run once under each of these five styles.
const LineEndStyle lineEndStyles[] = {
    {LineEnds::Lf, "LF"},
    {LineEnds::CrLf, "CRLF"},
    {LineEnds::MixedCrLfFirst, "mixed, CRLF first"},
    {LineEnds::MixedLfFirstNoFinal, "mixed, LF first, no final line end"},
    {LineEnds::CrLfNoFinal, "CRLF, no final line end"},
};

// Rewrites the '\n's of a text. "a\nb\nc\n" in MixedLfFirstNoFinal loses its last '\n' and then
// alternates LF, CRLF, giving "a\nb\r\nc". In MixedCrLfFirst it becomes "a\r\nb\nc\r\n". '\r's
// already in the text pass through, so "a\r\n" under CrLf becomes "a\r\r\n".
std::string applyLineEnds(std::string_view text, LineEnds style)
{
    std::string source(text);
    // Only one final '\n' is dropped. A text that doesn't end with '\n' is left as it is, and an
    // empty text stays empty.
    if ((style == LineEnds::MixedLfFirstNoFinal || style == LineEnds::CrLfNoFinal) && !source.empty() &&
        source.back() == '\n')
        source.pop_back();
    std::string out;
    // Counts the '\n's seen so far; the mixed styles alternate on its parity.
    int count = 0;
    for (char c : source) {
        if (c == '\n') {
            bool crlf = style == LineEnds::CrLf || style == LineEnds::CrLfNoFinal ||
                        (style == LineEnds::MixedCrLfFirst && count % 2 == 0) ||
                        (style == LineEnds::MixedLfFirstNoFinal && count % 2 == 1);
            // The CR goes before the LF it pairs with.
            if (crlf)
                out += '\r';
            ++count;
        }
        out += c;
    }
    return out;
}

// One row of the table: a rule and a text, run in every format unless bytesOnly.
struct TableCase {
    const char* name;
    ReferenceRule rule;
    const char* text;       ///< UTF-8 with '\n' line ends
    bool bytesOnly = false;  ///< raw unmarked bytes: run as ANSI only
    // Same meaning as Example::latin1. Every case that sets it also sets bytesOnly, so it runs as
    // ANSI only.
    bool latin1 = false;
};

// Characters whose code units hold the bytes of LF (0A), CR (0D) or a space
// (20) in UTF-16/UTF-32 catch engines that look at bytes instead of units:
// U+010A, U+0D0A, U+2020, U+0A20.
const std::vector<TableCase>& tableCases()
{
    // Names become part of gtest test names, joined as name_tag, so each must be unique and made
    // of letters and digits.
    static const std::vector<TableCase> list = {
        // every n lines
        {"Lines1", everyNLines(1), "a\nb\n\nc\n  \n"},
        {"Lines2", everyNLines(2), "one\ntwo\n\nfour\n  \nsix\nseven\n"},
        {"Lines3", everyNLines(3), "a\nb\nc\nd\ne\nf\ng\nh\n"},
        {"Lines3Exact", everyNLines(3), "a\nb\nc\nd\ne\nf\ng\nh\ni\n"},
        {"Lines3Mixed", everyNLines(3),
         "caf\u00E9 \U00010400\n\tx\ny\rz\n\n\u010A\u0D0A\u2020\n\u03A3\n\u0A20\n\n"},
        {"LinesLarge", everyNLines(1000), "first line that is longer than the buffer\nsecond\n\nlast"},
        {"Lines2Long", everyNLines(2),
         "a line much longer than seven bytes\nb\nanother long line here\nand \U00010428 the end\n"},
        {"LinesOnlyLineEnds", everyNLines(1), "\n\n"},
        {"LinesEmpty", everyNLines(2), ""},
        {"LinesCarriageReturns", everyNLines(1), "a\r\nb\r\r\n\r\n\r\rc\r"},
        // blank lines
        {"BlankExample", atBlankLines(), "a\n\n\nb\n   \nc\n\n"},
        {"BlankEdges", atBlankLines(), "\n  \n\nx\ny\n \n\t\nz\n\n"},
        {"BlankAll", atBlankLines(), "\n   \n\n"},
        {"BlankNone", atBlankLines(), "a\nb"},
        {"BlankLookAlikes", atBlankLines(), "a\n \r \nb\n\u00A0\nc\n  x  \n\u2020\n\u0A20\n\u010A\n"},
        {"BlankLong", atBlankLines(), "lines of text\n          \nmore text after a long blank\n \n"},
        {"BlankEmpty", atBlankLines(), ""},
        {"BlankCarriageReturns", atBlankLines(), "a\n\r\n \r\nb\n\r\r\nc\n \r"},
        // string
        {"TextComma", atText(U","), "Hello, world\na,b\nx,y,z\n,lead\nnone\ntrail,\n"},
        {"TextWord", atText(U"end"), "The END.\nend\nEnD of it\nbefore endend after\nno match\nx end\n"},
        {"TextOverlap", atText(U"aa"), "aaa\naaaa\nbaab\na\n"},
        {"TextSpaceFirst", atText(U" x"), "a xb  x c\n x\nx\n x x\n"},
        {"TextSpacesLast", atText(U"x  "), "ax    b\nx   \nc\n"},
        {"TextAccent", atText(U"\u00E9"), "CAF\u00C9 au lait\ncaf\u00E9\nCafe\n"},
        {"TextSharpS", atText(U"stra\u00DFe"), "STRASSE\nStra\u00DFe\nSTRA\u1E9EE und mehr\n"},
        {"TextSigma", atText(U"\u03C2"), "\u039F\u0394\u039F\u03A3 \u03C3\u03B1\u03C2\nno\n"},
        {"TextKelvin", atText(U"k"), "\u212A x K k\n"},
        {"TextKelvinInText", atText(U"\u212A"), "ok OK o\u212A\n"},
        {"TextLongS", atText(U"s"), "\u017Fa s S\n"},
        {"TextRestart", atText(U"aab"), "aaab aaaab\nabaab\n"},
        {"TextRestartLong", atText(U"abab"), "ababab\nabababab\naabab\n"},
        {"TextCrAfterMatch", atText(U"b"), "ab\rc\nab\r"},
        {"TextDottedI", atText(U"i"), "\u0130\u0131\nI i\n"},
        {"TextNonBmp", atText(U"\U00010428"), "x\U00010400y\U00010428z\n\U00010400\n"},
        {"TextNonBmpWord", atText(U"A\U00010428B"), "xa\U00010400by\n"},
        {"TextUnitLookAlikes", atText(U"\u010B"), "x\u010Ay\u0D0A\u2020\u0A20\n\u010A\n"},
        {"TextEmptyLines", atText(U","), "a\n\n,\n\nb\n"},
        {"TextLastLine", atText(U","), "x\nab,cd"},
        {"TextOnlyLine", atText(U"b"), "abc"},
        {"TextLoneCr", atText(U","), "a,b\rc\nd\r,e\n"},
        {"TextRareBytesLate", atText(U"error error q"), "error error error q\nERROR ERROR Q\nerror error\nq\n"},
        {"TextLongSInMarker", atText(U"sync point"), "SYNC POINT\n\u017Fync point x\nsync\npoint sync point\n"},
        {"TextKelvinInMarker", atText(U"2025-01-14 check"), "2025-01-14 CHEC\u212A\n2025-01-14 check\n2025-01-14\n"},
        {"TextManyShapes", atText(U"sks kss"), "SKS KSS \u017F\u212As \u212A\u017Fs sks ks\n"},
        {"TextLongMarker", atText(U"a marker longer than what is compared at once: \u212A"),
         "x A MARKER LONGER THAN WHAT IS COMPARED AT ONCE: k y\n"
         "a marker longer than what is compared at once: q\na marker longer than what is compared at once: \u212A\n"},
        {"TextLongLine", atText(U"Marker"), "a long line before the marker and a long line after it\nshort\n"},
        {"TextNoMatch", atText(U"zzz"), "abc\n\ndef\n"},
        {"TextWholeLines", atText(U"abc"), "abc\nABC\nabc"},
        {"TextTab", atText(U"\t"), "a\tb\n\t\n"},
        {"TextEmpty", atText(U","), ""},
        // unmarked bytes that do not decode as UTF-8
        {"BytesLines", everyNLines(1), "\xE9t\xE9\n\x80\n\xC3\n", true},
        {"BytesBlank", atBlankLines(), "\xE9\n \n\xA0\n", true},
        {"BytesLookLikeMarks", everyNLines(1), "\xFF\n\xFE\xFF\n\xEF\xBB\n", true},
        {"BytesStray", atText(U"a"), "x\xC3" "ay\n\xF0\x90\x90" "Ab\n\xE9\n", true},
        {"BytesItself", atText(std::u32string(1, invalidByte(0xE9))), "caf\xE9 caf\xC3\xA9 \xE9\xC9x\n", true},
        {"BytesLatin1", atText(U"\u00E9"), "CAF\xC9 caf\xE9 x\n", true, true},
        {"BytesLatin1NoSuchChar", atText(U"a\u20AC"), "a\x80 A\xA4 a\n", true, true},
        {"BytesPattern", atPattern("b"), "\xE9\nb\xE9\n\x80" "b\n\xC3\n", true},
        // parts of a size, whole lines
        {"SizeSmall", lineBytes(5), "a\nbb\nccc\ndddd\neeeee\nf\n"},
        {"SizeMixed", lineBytes(12), "caf\u00E9 \U00010400\n\tx\ny\rz\n\n\u010A\u0D0A\u2020\n\u03A3\n\u0A20\n\n"},
        {"SizeLarge", lineBytes(1 << 20), "a\nb\n"},
        {"SizeOne", lineBytes(1), "ab\n\nc"},
        {"SizeLongLines", lineBytes(20), "a line longer than twenty bytes\nb\nc\nanother line longer than it\nd"},
        {"SizeEmpty", lineBytes(10), ""},
        // parts of a size and a number of lines, whichever comes first
        {"SizeAndLines", lineBytes(12, 2), "a\nbb\nccc\ndddd\neeeee\nf\ng\nh\n\n\n"},
        {"SizeAndOneLine", lineBytes(100, 1), "a\n\nccc\n\u010A\u0D0A\u2020\n"},
        {"SizeAndLinesLong", lineBytes(8, 3), "a line longer than eight bytes\nb\nc\nd\ne\nanother long line\nf"},
        {"HeaderSizeAndLines", withHeader(lineBytes(14, 2), 1), "head\nab\ncd\nef\ng\nhijklmnopq\nr\n"},
        // a number of parts
        {"PartsThree", intoParts(3), "one\ntwo\n\nfour\n  \nsix\nseven\n"},
        {"PartsMany", intoParts(50), "a\nbb\nc\n"},
        {"PartsLongLine", intoParts(4), "a line much longer than the others here\nb\nc\nd\n"},
        {"PartsNoFinalLineEnd", intoParts(2), "a\nb\nc"},
        // a pattern
        {"PatternAnchored", atPattern("^[A-Z]"), "Alpha\nbeta\nGamma\n\nDelta x\n"},
        {"PatternDollar", atPattern("x$"), "ax\nb\ncx\r\nd x \n"},
        {"PatternUnicode", atPattern("(?i)CAF\u00C9"), "caf\u00E9\nx\nCAF\u00C9 au lait\n\U00010400\n"},
        {"PatternEmptyLine", atPattern("^$"), "a\n\nb\n\n\nc\n"},
        {"PatternEveryLine", atPattern("."), "a\nb\n\nc"},
        {"PatternLookAlikes", atPattern("\u010A"), "x\u010Ay\n\u0D0A\u2020\n\u0A20\n\u010A\n"},
        // the header
        {"HeaderLines", withHeader(everyNLines(2), 1), "h1,h2\na\nb\nc\nd\ne\n"},
        {"HeaderBlank", withHeader(atBlankLines(), 2), "t1\n\na\n\nb\n"},
        {"HeaderText", withHeader(atText(U","), 1), "h,h\na,b\nc"},
        {"HeaderSize", withHeader(lineBytes(10), 1), "head\nab\ncd\nef\n"},
        {"HeaderParts", withHeader(intoParts(2), 1), "head\na\nb\nc\nd\n"},
        {"HeaderPattern", withHeader(atPattern("^#"), 1), "#h\n#a\nb\n#c\n"},
        {"HeaderLongerThanInput", withHeader(everyNLines(1), 5), "a\nb\n"},
        {"HeaderEmptyInput", withHeader(lineBytes(3), 1), ""},
    };
    // Indexed by TableParam::caseIndex, so entries must not be reordered between building the
    // parameters and running the tests.
    return list;
}

// Holds an index rather than a copy of the case; PrintTo and the name generator look the case up
// again.
struct TableParam {
    std::size_t caseIndex;
    TextFormat format;
};

// A plain case gives six parameters, one per format; a bytesOnly case gives one, in Ansi.
std::vector<TableParam> tableParams()
{
    std::vector<TableParam> params;
    for (std::size_t i = 0; i < tableCases().size(); ++i) {
        for (TextFormat f : allFormats) {
            // bytesOnly texts are raw bytes that are not meant to go through fromUtf8 and
            // encodeText; the test feeds them to the split unchanged.
            if (tableCases()[i].bytesOnly && f != TextFormat::Ansi)
                continue;
            params.push_back({i, f});
        }
    }
    return params;
}

// gtest finds this overload by argument-dependent lookup and uses it to print the parameter in
// failure messages.
void PrintTo(const TableParam& p, std::ostream* os)
{
    *os << tableCases()[p.caseIndex].name << " in " << formatName(p.format);
}

// Empty fixture; all state lives in the test body.
class SplitTable : public ::testing::TestWithParam<TableParam> {};

// For each line-end style the text is split at every buffer size, then repeated five times and
// split at two scan levels.
TEST_P(SplitTable, PartsMatchTheModel)
{
    const TableCase& c = tableCases()[GetParam().caseIndex];
    const TextFormat format = GetParam().format;
    TempDir dir;
    // Shared by every call of check, across all styles and scan levels.
    int mismatches = 0;
    // Returns false to end the test. The first three mismatches raise the count to 1, 2 and 3 and
    // let the run go on; the fourth one reaches 4 and stops it.
    auto check = [&](const std::string& input, std::size_t buffer, const std::string& what) {
        SCOPED_TRACE(what + ", buffer " + std::to_string(buffer));
        ::testing::AssertionResult same =
            sameParts(splitBytes(dir, input, c.rule, buffer, c.latin1), referenceSplit(input, c.rule, c.latin1));
        EXPECT_TRUE(same) << "input " << showBytes(input) << ", " << describeRule(c.rule);
        return same || ++mismatches < 4;  // a few are enough to see the fault
    };
    // Held for the whole test body, since the loop below changes the scan level with setScanLevel.
    ScanLevelGuard guard;
    for (const auto& ends : lineEndStyles) {
        // Line ends are applied before encoding, so the added CRs become code units of the target
        // format rather than single bytes.
        const std::string text = applyLineEnds(c.text, ends.style);
        // bytesOnly texts skip decoding and encoding and are split as raw bytes.
        const std::string input = c.bytesOnly ? text : encodeText(fromUtf8(text), format);
        for (std::size_t buffer : bufferSizes)
            if (!check(input, buffer, ends.name))
                return;
        // Longer text and buffers that hold whole 64-byte blocks: the
        // vector scan and the plain loops must give the same parts.
        std::string longer;
        // Five copies make the text long enough for the block scan to see whole blocks, including
        // line ends that fall across copies.
        for (int k = 0; k < 5; ++k)
            longer += text;
        const std::string longInput = c.bytesOnly ? longer : encodeText(fromUtf8(longer), format);
        // When bestScanLevel() is Scalar, both passes run at the same level.
        for (ScanLevel level : {ScanLevel::Scalar, bestScanLevel()}) {
            setScanLevel(level);
            for (std::size_t buffer : {std::size_t(97), std::size_t(0)})
                if (!check(longInput, buffer, std::string(ends.name) + ", five times, scan level " +
                                                  std::to_string(int(level))))
                    return;
        }
    }
}

// Generated names look like Lines1_Utf16LE or BytesLines_Ansi.
INSTANTIATE_TEST_SUITE_P(AllFormats, SplitTable, ::testing::ValuesIn(tableParams()),
                         [](const ::testing::TestParamInfo<TableParam>& info) {
                             return std::string(tableCases()[info.param.caseIndex].name) + "_" +
                                    formatTag(info.param.format);
                         });

// ---------------------------------------------------------------------------
// The mark in the first part only, or in none: every rule that numbers its
// parts, in every marked format, at every read-buffer size. A part of a size
// without the mark has room for its bytes.

TEST(SplitMarks, InTheFirstPartOrInNoneMatchTheModel)
{
    // Rules that number their parts, some with a header, covering line counts, sizes, part counts,
    // patterns, text and blank lines.
    const ReferenceRule rules[] = {everyNLines(2),   lineBytes(14),     lineBytes(20, 2), withHeader(everyNLines(1), 1),
                                   intoParts(3),     atPattern("^b"),   atText(U"c"),     atBlankLines(),
                                   withHeader(lineBytes(16), 1)};
    // Holds U+010A and U+0D0A, whose code units contain the bytes of LF and CR in the wide
    // formats.
    const std::string text = "a\nbb\n\nccc c\nb\n\u010A\u0D0A\n  \nd\n";
    TempDir dir;
    for (const ReferenceRule& rule : rules)
        for (TextFormat format : allFormats)
            for (MarkPlace place : {MarkPlace::First, MarkPlace::None}) {
                // Ansi has no mark, so each rule runs in the five remaining formats with two mark
                // places: ten runs per rule.
                if (format == TextFormat::Ansi)
                    continue;  // no mark
                const std::string input = encodeText(fromUtf8(text), format);
                SCOPED_TRACE(describeRule(rule) + " in " + formatName(format) + ", mark place " +
                             std::to_string(int(place)));
                // The expected parts come from the model told the same mark place, not from
                // hand-written parts.
                const std::vector<std::string> expected = referenceSplit(input, rule, false, place);
                // rfind(x, 0) == 0 is a starts-with test. The first part must begin with the mark
                // exactly when the place is First.
                ASSERT_EQ(expected.front().rfind(std::string(markBytes(format)), 0) == 0, place == MarkPlace::First)
                    << "the model places the mark wrongly";
                for (std::size_t buffer : bufferSizes)
                    ASSERT_TRUE(sameParts(splitBytes(dir, input, rule, buffer, false, place), expected))
                        << "buffer " << buffer;
            }
}

// ---------------------------------------------------------------------------
// Random small inputs over an alphabet rich in the awkward cases.

TEST(SplitRandom, PartsMatchTheModel)
{
    // Includes CR and LF so that random texts hold lone CRs, CRLF pairs and empty lines. U+0D0A
    // hides CR and LF bytes inside one character.
    const char32_t alphabet[] = {U'a', U'A', U'b', U' ', U'\r', U'\n', U'\u00E9', U'\u00C9', U'\U00010400',
                                 U'\U00010428', U'\u0D0A'};
    const std::size_t alphabetSize = std::size(alphabet);
    // A fixed seed gives the same 400 rounds on every run, so the round number in a failure
    // message is enough to replay it.
    std::mt19937 random(20240611u);
    // Returns a value in 0..n-1; every call passes n of at least 1.
    auto pick = [&](std::size_t n) { return std::size_t(random() % n); };

    TempDir dir;
    int mismatches = 0;
    for (int round = 0; round < 400; ++round) {
        std::u32string text;
        // Text length runs from 0 to 29 characters, so an empty input can come up.
        for (std::size_t k = pick(30); k > 0; --k)
            text += alphabet[pick(alphabetSize)];

        ReferenceRule rule;
        // Values 5 and 6 both fall to default, so a split text is chosen in two of seven rounds
        // and each other rule in one.
        switch (pick(7)) {
        case 0:
            rule = everyNLines(1 + pick(3));
            break;
        case 1:
            rule = atBlankLines();
            break;
        case 2:
            rule = lineBytes(1 + pick(16));
            break;
        case 3:
            rule = intoParts(1 + pick(6));
            break;
        case 4: {
            static const char* const patterns[] = {"a", "^A", "b$", "(?i)\u00E9", "^$", "^ *$", "\U00010428"};
            rule = atPattern(patterns[pick(std::size(patterns))]);
            break;
        }
        default: {
            std::u32string splitText;
            // Draws again until the split text holds at least one character other than a space.
            while (splitText.empty() || splitText.find_first_not_of(U' ') == std::u32string::npos) {
                splitText.clear();
                // k goes down only when a character is appended, so drawing CR or LF costs a
                // retry, not a place; the text ends up 1 to 3 characters long.
                for (std::size_t k = 1 + pick(3); k > 0;) {
                    char32_t c = alphabet[pick(alphabetSize)];
                    if (c == U'\r' || c == U'\n')
                        continue;  // a split text holds no line end
                    splitText += c;
                    --k;
                }
            }
            rule = atText(splitText);
        }
        }
        // About one round in three gets a header of 1 or 2 lines on top of whichever rule was
        // chosen.
        if (pick(3) == 0)
            rule.headerLines = 1 + pick(2);
        const TextFormat format = allFormats[pick(std::size(allFormats))];
        // The buffer size is drawn from the same list the examples use, including 0.
        const std::size_t buffer = bufferSizes[pick(std::size(bufferSizes))];

        const std::string input = encodeText(text, format);
        ::testing::AssertionResult same = sameParts(splitBytes(dir, input, rule, buffer), referenceSplit(input, rule));
        EXPECT_TRUE(same) << "round " << round << ": input " << showBytes(input) << ", " << describeRule(rule)
                          << ", buffer " << buffer;
        // The fifth mismatch ends the test; earlier ones are all reported.
        if (!same && ++mismatches >= 5)
            return;
    }
}

// ---------------------------------------------------------------------------
// Large inputs through the default buffer: lines far longer than any read
// buffer, thousands of lines, occurrences and blank lines spread throughout.

std::u32string largeText()
{
    // A fixed seed makes the same large text every run, so the model's parts are reproducible.
    std::mt19937 random(7u);
    const std::u32string words[] = {U"alpha", U"B\u00C9TA", U"x", U"\U00010400", U"\u0D0A", U"\u2020", U"  "};
    std::u32string text;
    for (int line = 0; line < 6000; ++line) {
        // Most lines hold 0 to 11 words.
        std::size_t length = random() % 12;
        // 120000 words of several characters each, with spaces, go well past the 4099-byte buffer
        // and the default one.
        if (line == 1500 || line == 4000)
            length = 120000;  // a line of several hundred kilobytes
        // Checked after the long-line override, so even a long line can end up empty.
        if (random() % 40 == 0)
            length = 0;  // an empty line
        for (std::size_t k = 0; k < length; ++k) {
            // About one word in 300 is preceded by a needle in one of two casings, for the text
            // rules that ignore case.
            if (random() % 300 == 0)
                text += random() % 2 ? U"NeEdLe" : U"needle";
            else if (random() % 500 == 0)
                text += U"\u00E9t\u00C9 ";
            text += words[random() % std::size(words)];
            text += U' ';
        }
        // About one line in three ends in CRLF, the rest in LF.
        text += random() % 3 == 0 ? U"\r\n" : U"\n";
    }
    // The input ends without a line end, and its last line holds a needle.
    text += U"last line needle without a line end";
    return text;
}

// For each format and rule the model runs once, and its parts are reused for three scan levels and
// two buffer sizes: 192 engine splits in all.
TEST(SplitLarge, PartsMatchTheModel)
{
    ScanLevelGuard guard;
    const std::u32string text = largeText();
    const ReferenceRule rules[] = {everyNLines(1000), atBlankLines(), atText(U"NEEDLE"), atText(U"\u00C9t\u00E9 "),
                                   lineBytes(50000), intoParts(7), atPattern("(?i)needle"), withHeader(everyNLines(999), 3)};
    const TextFormat formats[] = {TextFormat::Ansi, TextFormat::Utf8, TextFormat::Utf16BE, TextFormat::Utf32LE};
    TempDir dir;
    for (TextFormat format : formats) {
        const std::string input = encodeText(text, format);
        for (const auto& rule : rules) {
            const auto expected = referenceSplit(input, rule);
            // Sse2 and Avx2 are set whatever bestScanLevel() says. The trace prints scanLevel() as
            // read back after setting, rather than the requested level.
            for (ScanLevel level : {ScanLevel::Scalar, ScanLevel::Sse2, ScanLevel::Avx2}) {
                setScanLevel(level);
                for (std::size_t buffer : {std::size_t(0), std::size_t(4099)}) {
                    SCOPED_TRACE(std::string(formatName(format)) + ", " + describeRule(rule) + ", buffer " +
                                 std::to_string(buffer) + ", scan level " + std::to_string(int(scanLevel())));
                    EXPECT_TRUE(sameParts(splitBytes(dir, input, rule, buffer), expected));
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------

TEST(SplitText, UnusableTextsAreRefused)
{
    // Per the test name, a returned value means the text is refused. Empty texts and texts holding
    // CR or LF are refused.
    EXPECT_TRUE(checkSplitText(U"").has_value());
    EXPECT_TRUE(checkSplitText(U"a\nb").has_value());
    EXPECT_TRUE(checkSplitText(U"\r").has_value());
    EXPECT_TRUE(checkSplitText(U"\n").has_value());
    EXPECT_FALSE(checkSplitText(U",").has_value());
    EXPECT_FALSE(checkSplitText(U"end of \u00E9\U00010400").has_value());
    EXPECT_FALSE(checkSplitText(U" ").has_value()) << "a space is a text like any other";
    EXPECT_FALSE(checkSplitText(U"   ").has_value());
    EXPECT_FALSE(checkSplitText(U" a ").has_value());
    // Spaces and tabs alone are accepted; only line-end characters and emptiness are refused.
    EXPECT_FALSE(checkSplitText(U"\t").has_value());
}

}  // namespace
