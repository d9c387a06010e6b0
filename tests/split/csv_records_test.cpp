// SPDX-License-Identifier: GPL-3.0-or-later
// CSV records: the record scan finds the same ends at every level wherever
// its calls begin and end, and every counting rule (and the header) splits
// records exactly as the reference model does, in every encoding, at every
// read-buffer size; a quoted field that never closes fails the input after
// every byte is written, naming the line where it opened.

#include <gtest/gtest.h>

#include <random>

#include "reference_split.h"
#include "split/scan/csv_scan.h"
#include "split/split_engine.h"
#include "split_harness.h"
#include "test_support.h"

using namespace lattisaw;
using namespace lattisaw::test;

namespace {

// ---------------------------------------------------------------------------
// The scan on its own: a run of calls over one input, each beginning where
// the last stopped, gives the same answers at every level.

struct Answers {
    // Offsets from the input's start of the units that nth and last return, in call order, with -1
    // when last finds none.
    std::vector<std::ptrdiff_t> found;
    // One list for every number a call yields: nth's seen, count's result, and unclosedLine after
    // each call, so a level that keeps a different state between calls shows up even when its
    // returned values agree.
    std::vector<std::uint64_t> counts;
    bool operator==(const Answers&) const = default;
};

// Seeding from the same value makes every run draw the same stretch lengths, the same choice of
// call and the same nth targets, so two levels can differ only in what the scan answers; one
// CsvScan serves the whole input, and the quote state it carries links each call to the last.
template <class U>
Answers scanInCalls(const std::vector<Byte>& bytes, char32_t delimiter, std::uint32_t seed)
{
    std::mt19937 random(seed);
    CsvScan<U> scan(delimiter);
    Answers a;
    const Byte* base = bytes.data();
    // Drops a trailing partial unit: with four-byte units and 10 bytes, end is base+8.
    const Byte* end = base + bytes.size() / U::size * U::size;
    const Byte* at = base;
    while (at < end) {
        // A stretch that often holds several 64-byte blocks and ends anywhere.
        const std::size_t units = random() % 4 ? random() % 200 : random() % 12;
        // A zero draw gives to == at, an empty stretch, which each call must also accept.
        const Byte* to = std::min<const Byte*>(end, at + units * U::size);
        switch (random() % 4) {
        case 0: {
            std::uint64_t seen = 0;
            // Asks for the 1st to 4th record end in the stretch; q == to means fewer were there,
            // and seen records how many were.
            const Byte* q = scan.nth(at, to, 1 + random() % 4, seen);
            a.found.push_back(q - base);
            a.counts.push_back(seen);
            // Resumes one unit past the end found, so the next call never sees it again.
            at = q == to ? to : q + U::size;
            break;
        }
        case 1: {
            // A null result means the stretch holds no record end; the next call then starts at
            // to.
            const Byte* q = scan.last(at, to);
            a.found.push_back(q ? q - base : -1);
            at = q ? q + U::size : to;
            break;
        }
        case 2:
            a.counts.push_back(scan.count(at, to));
            at = to;
            break;
        default:
            // Leaves no answer of its own; the unclosedLine pushed below is what checks that skip
            // kept the quote state.
            scan.skip(at, to);
            at = to;
            break;
        }
        a.counts.push_back(scan.unclosedLine());
    }
    return a;
}

// The scalar level's answers are the reference; every level from scanLevels must reproduce them
// call for call on the same 300 inputs.
template <class U>
void expectLevelsAgree(const char* layout)
{
    ScanLevelGuard guard;
    std::mt19937 random(16);
    // Quotes, delimiters, line ends and letters in every order, and units
    // that hold the bytes of a quote or an LF without being one.
    const char32_t alphabet[] = {U'"', U'"', U',', U';', U'\n', U'\r', U'a', U' ', 0x220A, 0x0A22, 0x2C22};
    for (int round = 0; round < 300; ++round) {
        std::vector<Byte> bytes;
        const std::size_t length = random() % 700;
        // Some rounds have few quotes (long stretches outside), some many.
        const std::size_t symbols = round % 3 == 0 ? std::size(alphabet) : 8;
        for (std::size_t k = 0; k < length; ++k) {
            Byte unit[4];
            U::store(alphabet[random() % symbols], unit);
            bytes.insert(bytes.end(), unit, unit + U::size);
        }
        // Odd rounds split on ',', even on ';'; the other of the two stays in the text as a plain
        // character.
        const char32_t delimiter = round % 2 ? U',' : U';';
        setScanLevel(ScanLevel::Scalar);
        // The round number is the seed, so the scalar run and each level run replay identical call
        // sequences.
        const Answers expected = scanInCalls<U>(bytes, delimiter, std::uint32_t(round));
        for (ScanLevel level : scanLevels()) {
            setScanLevel(level);
            EXPECT_TRUE(scanInCalls<U>(bytes, delimiter, std::uint32_t(round)) == expected)
                << layout << ", level " << int(level) << ", round " << round;
        }
    }
}

TEST(CsvScan, EveryLevelFindsTheSameRecordEnds)
{
    expectLevelsAgree<Unit8>("bytes");
    expectLevelsAgree<Unit16LE>("UTF-16LE");
    expectLevelsAgree<Unit16BE>("UTF-16BE");
    expectLevelsAgree<Unit32LE>("UTF-32LE");
    expectLevelsAgree<Unit32BE>("UTF-32BE");
}

// Bit i of the expected mask is the XOR of bits 0 through i of m: for m = 0b0101 the running
// parity is 1, 1, 0, 0, giving 0b0011.
TEST(CsvScan, PrefixXorGivesTheParityOfEveryPrefix)
{
    std::mt19937_64 random(5);
    for (int round = 0; round < 1000; ++round) {
        // ANDing two draws leaves about a quarter of the bits set, so runs of equal parity vary in
        // length.
        const std::uint64_t m = random() & random();
        std::uint64_t expected = 0, parity = 0;
        for (int bit = 0; bit < 64; ++bit) {
            parity ^= m >> bit & 1;
            expected |= parity << bit;
        }
        EXPECT_EQ(scan::prefixXor(m), expected) << std::hex << m;
    }
}

// ---------------------------------------------------------------------------
// Splits compared with the model. With a quoted field that never closes the
// input fails, naming its line, and the parts are still all there.

::testing::AssertionResult sameRecordParts(const SplitOutcome& outcome, const std::string& input, const Rule& rule)
{
    // A copy, so the failure can be cleared without touching the caller's outcome.
    SplitOutcome checked = outcome;
    // The model returns the line where an unclosed quote opened, or 0 when every quote closes.
    if (const std::uint64_t line = referenceUnclosedLine(input, rule)) {
        const std::optional<SplitFailure>& failure = checked.result.failure;
        const std::string named = "line " + std::to_string(line) + " ";
        if (!failure || failure->step != SplitStep::UnclosedQuote ||
            failure->description.find(named) == std::string::npos)
            return ::testing::AssertionFailure()
                   << "the field opened on line " << line << " never closes, but the result says "
                   << (failure ? failure->description : std::string("nothing"));
        // With the expected failure accounted for, the parts written must still match the model's.
        checked.result.failure.reset();
    }
    return sameParts(checked, referenceSplit(input, rule));
}

// Worked examples, the expected parts written out by hand; each is checked
// against the model and against the engine with every buffer size.
struct Example {
    const char* what;
    Rule rule;
    std::string input;
    std::vector<std::string> parts;
};

// Eight lines but five records: record 1 spans two lines and record 3 spans three, so any rule
// that cut at a line end inside them would show in the parts.
const std::string records = "id,text\n1,\"first line\nsecond line\"\n2,plain\n3,\"a\nb\nc\"\n4,end\n";

// In the ';' example the quote after ',' comes mid-field and is text, so the first LF ends a
// record, while the quote after ';' opens a field that keeps the next LF.
const std::vector<Example>& examples()
{
    // Size example traced with the 8-byte header counted: header plus record 1 is 35 bytes, over
    // 30, yet stays whole because a record is never cut; then 8+8+10 = 26 fits, and record 4's 6
    // bytes would make 32, so it starts the third part.
    static const std::vector<Example> list = {
        {"two records a part, header", withHeader(asCsv(everyNLines(2)), 1), records,
         {"id,text\n1,\"first line\nsecond line\"\n2,plain\n", "id,text\n3,\"a\nb\nc\"\n4,end\n"}},
        {"size: whole records", withHeader(asCsv(lineBytes(30)), 1), records,
         {"id,text\n1,\"first line\nsecond line\"\n", "id,text\n2,plain\n3,\"a\nb\nc\"\n", "id,text\n4,end\n"}},
        {"number of parts: the record that holds byte e-1", withHeader(asCsv(intoParts(4)), 1), records,
         {"id,text\n1,\"first line\nsecond line\"\n", "id,text\n2,plain\n3,\"a\nb\nc\"\n", "id,text\n4,end\n"}},
        {"pattern: ^ and $ at the record's ends", asCsv(atPattern("^3|c\"$")), records,
         {"id,text\n1,\"first line\nsecond line\"\n2,plain\n", "3,\"a\nb\nc\"\n4,end\n"}},
        {"pattern: (?m) for inner lines", asCsv(atPattern("(?m)^second")), records,
         {"id,text\n", "1,\"first line\nsecond line\"\n2,plain\n3,\"a\nb\nc\"\n4,end\n"}},
        {"a quote inside a field is text", asCsv(everyNLines(1)), "12\" pipe,3\n5,\"x\ny\"\n",
         {"12\" pipe,3\n", "5,\"x\ny\"\n"}},
        {"\"\" is a quote, not a close", asCsv(everyNLines(1)), "\"a\"\",\nb\",c\nd\n", {"\"a\"\",\nb\",c\n", "d\n"}},
        {"a quote after the delimiter opens", asCsv(everyNLines(1), U';'), "a,\"b\nc\";\"d\ne\"\n",
         {"a,\"b\n", "c\";\"d\ne\"\n"}},
        {"CRLF inside and after", asCsv(everyNLines(1)), "\"a\r\nb\"\r\nc\r\n", {"\"a\r\nb\"\r\n", "c\r\n"}},
        {"never closed: the rest is one record", asCsv(everyNLines(1)), "a\n\"b\nc\nd", {"a\n", "\"b\nc\nd"}},
    };
    return list;
}

TEST(CsvExamples, ModelAndEngineGiveTheWorkedParts)
{
    TempDir dir;
    for (const Example& e : examples()) {
        SCOPED_TRACE(std::string(e.what) + ": " + showBytes(e.input) + ", " + describeRule(e.rule));
        EXPECT_EQ(referenceSplit(e.input, e.rule), e.parts) << "the model is wrong";
        // Buffers of one to seven bytes cut reads inside records, quotes and multi-byte units; 0
        // is the default size.
        for (std::size_t buffer : {1, 2, 3, 4, 5, 6, 7, 0}) {
            SCOPED_TRACE("buffer " + std::to_string(buffer));
            EXPECT_TRUE(sameRecordParts(splitBytes(dir, e.input, e.rule, buffer), e.input, e.rule));
        }
    }
}

TEST(CsvExamples, AnUnclosedQuoteNamesTheLineWhereItOpened)
{
    TempDir dir;
    const std::string input = "h\r\n1,\"ok\nfine\"\n2,\"never\nclosed\n3,x\n";
    const SplitOutcome outcome = splitBytes(dir, input, withHeader(asCsv(everyNLines(1)), 1));
    ASSERT_TRUE(outcome.result.failure);
    EXPECT_EQ(outcome.result.failure->step, SplitStep::UnclosedQuote);
    EXPECT_NE(outcome.result.failure->description.find("line 4 is never closed"), std::string::npos)
        << outcome.result.failure->description;
    // Both parts are written in full even though the split fails, each with the header line.
    EXPECT_EQ(outcome.parts, (std::vector<std::string>{"h\r\n1,\"ok\nfine\"\n", "h\r\n2,\"never\nclosed\n3,x\n"}));
    EXPECT_EQ(outcome.result.partsWritten, 2u);
}

// ---------------------------------------------------------------------------
// The table: each shape through each rule, in three encodings (units of
// one, two and four bytes), LF and CRLF, every small buffer and the default,
// and five times over at every scan level.

struct Shape {
    const char* name;
    const char* text;  ///< UTF-8, '\n' line ends
    char32_t delimiter = U',';
};

// The look-alike shape uses code points whose units contain a quote's or an LF's byte without
// being one, so scanning on raw bytes would go wrong in UTF-16 and UTF-32.
const Shape shapes[] = {
    {"QuotedBreaks", "id,text\n1,\"first\nsecond\"\n2,plain\n3,\"a\nb\n\nc\"\n4,end\n"},
    {"Escapes", "a,b\n\"say \"\"hi\"\"\n now\",x\n\"\"\"\",\"\"\"\"\"\"\n\"x\"\"\n\"\"y\",z\n"},
    {"QuoteAfterStart", "size,item\n12\" pipe,3\n5\" \"x\ny\",4\nab\"c,\"d\ne\"\n\"q\"r\"s\nt\n"},
    {"EmptyQuoted", "\"\",\"\"\n\"\",x\n,\"\"\n\"\"\n\n"},
    {"DelimiterInQuotes", "\"a,b\",c\n\"d,\ne\",f\n\"\u00E9,\n\U00010400\"\n"},
    {"Semicolon", "a;b\n\"x;\ny\";z\n\"p,q\";\"r\n\"\nm,\"n\no\";p\n", U';'},
    {"Tab", "a\tb\n\"x\ty\nz\"\tw\nq\t\"r\"\n", U'\t'},
    {"HeaderSpansLines", "\"col\none\",col2\n1,2\n\"3\n\",4\n5,6\n"},
    {"Unclosed", "a,b\n1,\"x\n2,y\n3,z\n"},
    {"UnclosedAfterEscape", "a\n\"b\"\"\nc\n"},
    {"NoFinalLineEnd", "a,b\n\"x\ny\",z\n\"w\""},
    {"LookAlikeUnits", "\u220A,\u0A22\n\"\u220A\n\u2C22\",\u0A22\"\n"},
};

struct NamedRule {
    const char* name;
    Rule rule;  ///< its delimiter comes from the shape
};

// HeaderParts repeats two header lines, which for HeaderSpansLines means a header made of two
// lines, both inside one quoted record.
const NamedRule rules[] = {
    {"Lines1", asCsv(everyNLines(1))},
    {"Lines2", asCsv(everyNLines(2))},
    {"Size", asCsv(lineBytes(24))},
    {"Parts", asCsv(intoParts(3))},
    {"Pattern", asCsv(atPattern("^[0-9\"]|b$"))},
    {"HeaderLines", withHeader(asCsv(everyNLines(1)), 1)},
    {"HeaderSize", withHeader(asCsv(lineBytes(40)), 1)},
    {"HeaderParts", withHeader(asCsv(intoParts(2)), 2)},
    {"HeaderPattern", withHeader(asCsv(atPattern("(?m)^y")), 1)},
};

struct NamedFormat {
    const char* name;
    TextFormat format;
};

// Units of one, two and four bytes, the last big-endian.
const NamedFormat tableFormats[] = {
    {"Utf8", TextFormat::Utf8}, {"Utf16LE", TextFormat::Utf16LE}, {"Utf32BE", TextFormat::Utf32BE}};

struct TableParam {
    std::size_t shape, rule, format;
};

// Twelve shapes by nine rules by three formats gives 324 cases; they are stored as indices so the
// name generator can look up each name.
std::vector<TableParam> tableParams()
{
    std::vector<TableParam> params;
    for (std::size_t s = 0; s < std::size(shapes); ++s)
        for (std::size_t r = 0; r < std::size(rules); ++r)
            for (std::size_t f = 0; f < std::size(tableFormats); ++f)
                params.push_back({s, r, f});
    return params;
}

// Every LF becomes CRLF, including those inside quoted fields.
std::string withCrLf(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

class CsvTable : public ::testing::TestWithParam<TableParam> {};

TEST_P(CsvTable, PartsMatchTheModel)
{
    const Shape& shape = shapes[GetParam().shape];
    Rule rule = rules[GetParam().rule].rule;
    // The shape's delimiter replaces the rule's, so the ';' and tab shapes run through every rule.
    rule.delimiter = shape.delimiter;
    const TextFormat format = tableFormats[GetParam().format].format;
    TempDir dir;
    ScanLevelGuard guard;
    int mismatches = 0;
    auto check = [&](const std::string& input, std::size_t buffer, const std::string& what) {
        SCOPED_TRACE(what + ", buffer " + std::to_string(buffer));
        ::testing::AssertionResult same = sameRecordParts(splitBytes(dir, input, rule, buffer), input, rule);
        EXPECT_TRUE(same) << "input " << showBytes(input) << ", " << describeRule(rule);
        // Returns false once four checks have failed, which ends the test without flooding the
        // log.
        return same || ++mismatches < 4;
    };
    for (bool crlf : {false, true}) {
        const std::string text = crlf ? withCrLf(shape.text) : std::string(shape.text);
        // The UTF-8 text is decoded to code points and then re-encoded in the case's format.
        const std::string input = encodeText(fromUtf8(text), format);
        for (std::size_t buffer : {1, 2, 3, 4, 5, 6, 7, 0})
            if (!check(input, buffer, crlf ? "CRLF" : "LF"))
                return;
        // Five copies make an input that crosses the 97-byte buffer several times, with records
        // straddling reads.
        std::string longer;
        for (int k = 0; k < 5; ++k)
            longer += text;
        const std::string longInput = encodeText(fromUtf8(longer), format);
        for (ScanLevel level : scanLevels()) {
            setScanLevel(level);
            for (std::size_t buffer : {std::size_t(97), std::size_t(0)})
                if (!check(longInput, buffer,
                           std::string(crlf ? "CRLF" : "LF") + ", five times, scan level " + std::to_string(int(level))))
                    return;
        }
    }
}

// Names each case as shape_rule_format, e.g. QuotedBreaks_Lines1_Utf8.
INSTANTIATE_TEST_SUITE_P(Shapes, CsvTable, ::testing::ValuesIn(tableParams()),
                         [](const ::testing::TestParamInfo<TableParam>& info) {
                             return std::string(shapes[info.param.shape].name) + "_" + rules[info.param.rule].name +
                                    "_" + tableFormats[info.param.format].name;
                         });

// ---------------------------------------------------------------------------
// Random small inputs over an alphabet of quotes, delimiters and line ends.

TEST(CsvRandom, PartsMatchTheModel)
{
    // Quotes doubled for weight; the other entries take one to four bytes in UTF-8 and include one
    // look-alike unit.
    const char32_t alphabet[] = {U'"', U'"', U',', U';', U'\n', U'\r', U'a', U'\u00E9', U'\U00010400', 0x220A};
    const TextFormat formats[] = {TextFormat::Ansi,    TextFormat::Utf8,    TextFormat::Utf16LE,
                                  TextFormat::Utf16BE, TextFormat::Utf32LE, TextFormat::Utf32BE};
    const std::size_t buffers[] = {1, 2, 3, 5, 7, 64, 0};
    std::mt19937 random(1604);
    auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
    TempDir dir;
    int mismatches = 0;
    for (int round = 0; round < 500; ++round) {
        std::u32string text;
        // Lengths run from 0 to 59 characters, so empty inputs are tested too.
        for (std::size_t k = pick(60); k > 0; --k)
            text += alphabet[pick(std::size(alphabet))];
        Rule rule;
        switch (pick(4)) {
        case 0: rule = everyNLines(1 + pick(3)); break;
        case 1: rule = lineBytes(1 + pick(30)); break;
        case 2: rule = intoParts(1 + pick(6)); break;
        default: rule = atPattern(pick(2) ? "^\"" : "a$"); break;
        }
        rule = asCsv(rule, pick(2) ? U',' : U';');
        // A third of the rounds carry one or two header lines.
        if (pick(3) == 0)
            rule.headerLines = 1 + pick(2);
        const std::string input = encodeText(text, formats[pick(std::size(formats))]);
        const std::size_t buffer = buffers[pick(std::size(buffers))];
        ::testing::AssertionResult same = sameRecordParts(splitBytes(dir, input, rule, buffer), input, rule);
        EXPECT_TRUE(same) << "round " << round << ": input " << showBytes(input) << ", " << describeRule(rule)
                          << ", buffer " << buffer;
        // Stops at the fifth failing round.
        if (!same && ++mismatches >= 5)
            return;
    }
}

// ---------------------------------------------------------------------------
// Records far longer than a read buffer, a part's size and the pattern's
// window, with quoted line breaks throughout.

TEST(CsvLarge, PartsMatchTheModel)
{
    std::mt19937 random(33);
    std::string text = "id,name,note\n";
    for (int record = 0; record < 3000; ++record) {
        text += std::to_string(record) + ",";
        text += random() % 4 ? "plain" : "\"Name, with comma\"";
        text += ",\"";
        // Records 700 and 2000 hold 1,200,000 characters each in their quoted note, far beyond
        // every buffer, part size and pattern window; the rest hold under 90.
        const std::size_t length = record == 700 || record == 2000 ? 1200000 : random() % 90;
        for (std::size_t k = 0; k < length; ++k)
            text += random() % 20 == 0 ? (random() % 3 ? "\n" : "\"\"") : "x";
        text += random() % 3 ? "\"\n" : "\"\r\n";
    }
    ScanLevelGuard guard;
    TempDir dir;
    // The pattern matches at the starts of records 2000 to 2999; the lines inside notes begin with
    // x, an LF or a quote, never a digit.
    const Rule large[] = {withHeader(asCsv(everyNLines(500)), 1), asCsv(lineBytes(100000)), asCsv(intoParts(7)),
                          withHeader(asCsv(atPattern("^2[0-9]{3},")), 1)};
    for (TextFormat format : {TextFormat::Ansi, TextFormat::Utf16BE}) {
        const std::string input = encodeText(fromUtf8(text), format);
        for (const Rule& rule : large) {
            // The model runs once per rule and format; each scan level is compared against that
            // same result.
            const std::vector<std::string> expected = referenceSplit(input, rule);
            for (ScanLevel level : scanLevels()) {
                setScanLevel(level);
                SCOPED_TRACE(std::string(formatName(format)) + ", " + describeRule(rule) + ", scan level " +
                             std::to_string(int(level)));
                EXPECT_TRUE(sameParts(splitBytes(dir, input, rule), expected));
            }
        }
    }
}

}  // namespace
