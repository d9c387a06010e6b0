// SPDX-License-Identifier: GPL-3.0-or-later
// A file for each key: names made from keys, every file equal to the model's
// (each line whole, in order, after the mark and the header) in every
// encoding, at every read-buffer size and with so few open files and so
// small a pool that files are closed, opened again and flushed all the
// time; the bound on the number of files, and a dry run's figures.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "packing.h"
#include "reference_split.h"
#include "split/request/compression.h"
#include "split/base/paths.h"
#include "split/split_engine.h"
#include "split_harness.h"
#include "test_support.h"

using namespace lattisaw;
using namespace lattisaw::test;
namespace fs = std::filesystem;

namespace {

TEST(KeyNames, EveryKeyGivesItsOwnReadableName)
{
    const struct {
        std::string key;
        const char* name;
    } cases[] = {
        {"DE", "log-DE.txt"},
        {"de", "log-de.txt"},
        {"a.b_c-d+e", "log-a.b_c-d+e.txt"},
        {"", "log-.txt"},
        {".hidden", "log-%2Ehidden.txt"},
        {"..", "log-%2E..txt"},
        {"a/b", "log-a%2Fb.txt"},
        {"50%", "log-50%25.txt"},
        {"%2F", "log-%252F.txt"},
        {"a b", "log-a%20b.txt"},
        {"\xC3\xA9t\xC3\xA9", "log-%C3%A9t%C3%A9.txt"},
        {std::string("\0\x7F\xFF", 3), "log-%00%7F%FF.txt"},
        {"a\\b:c*?", "log-a%5Cb%3Ac%2A%3F.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyFileName("dir/log.txt", c.key, PartNaming{}, '/'), c.name) << showBytes(c.key);
    PartNaming prefixed;
    prefixed.prefix = "by";
    EXPECT_EQ(keyFileName("dir/log.txt", "x", prefixed, '/'), "by-x.txt");
    EXPECT_EQ(keyFileName("dir/README", "x", PartNaming{}, '/'), "README-x.README");  // as its parts are named
}

// ---------------------------------------------------------------------------
// The engine against the model.

struct KeyOutcome {
    SplitResult result;
    std::map<std::string, std::string> files;  ///< name -> bytes, every file left in the output folder
};

struct Bounds {
    std::size_t buffer = 0;     ///< read buffer (0: default)
    std::size_t openFiles = 0;  ///< key files open at once (0: as many as allowed)
    std::size_t poolBytes = 0;  ///< bytes waiting for the files (0: default)
};

/// How the files are named, and where the mark goes.
struct Shape {
    PartNaming naming;
    MarkPlace marks = MarkPlace::Every;
};

KeyOutcome splitKeys(const TempDir& dir, std::string_view input, const Rule& rule, Bounds bounds = {},
                     PartOutput output = PartOutput::Files, std::function<void(const PartInfo&)> onFile = {},
                     const Shape& shape = {})
{
    // The input always goes to in/log.txt in the same TempDir, so every test that calls this more
    // than once overwrites the one input and the output names all derive from "log.txt".
    dir.write(fs::path("in") / "log.txt", input);
    const fs::path out = dir.path() / "out";
    // The output folder is emptied before each run because the same TempDir serves many calls;
    // files left by an earlier run would be collected below and fail the count check in sameFiles.
    fs::remove_all(out);
    fs::create_directories(out);
    // requestFor takes the read-buffer size; the other bounds, the output mode, the callback and
    // the naming are then set on the request it builds, with zero bounds left as zero so the
    // engine uses its defaults.
    SplitRequest request = requestFor(dir, rule, bounds.buffer);
    request.keyOpenFiles = bounds.openFiles;
    request.keyBufferBytes = bounds.poolBytes;
    request.output = output;
    request.onPartDone = std::move(onFile);
    request.naming = shape.naming;
    request.markPlace = shape.marks;
    KeyOutcome outcome;
    outcome.result = splitFile(request);
    // The walk is recursive because a name template such as "k={key}/part-{n}.csv" puts files in
    // subfolders; each file is keyed by its path relative to the output folder, e.g.
    // "k=DE/part-0001.csv".
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file())
            outcome.files[entry.path().lexically_relative(out).string()] = readBytes(entry.path());
    return outcome;
}

// Builds the expected name-to-bytes map from referenceFiles, the model, naming each file the way
// the engine should so the two maps can be compared by name.
std::map<std::string, std::string> expectedFiles(std::string_view input, const Rule& rule, const Shape& shape = {})
{
    std::map<std::string, std::string> files;
    for (const ReferenceFile& f : referenceFiles(input, rule, shape.naming.start, shape.marks)) {
        // Three cases: rules whose files are numbered instead of named by key (round robin and
        // buckets, as the worked names log-0001.txt show) use partFileName; a key file with a
        // number (a key split by caps) gets keyFileName with that number, e.g. log-a-0002.txt; a
        // plain key file gets log-KEY.txt.
        const std::string name = !namesByKey(rule) ? partFileName("log.txt", f.number, shape.naming, '/')
                                 : f.number        ? keyFileName("log.txt", f.key, f.number, shape.naming, '/')
                                                   : keyFileName("log.txt", f.key, shape.naming, '/');
        files[name] = f.bytes;
    }
    return files;
}

::testing::AssertionResult sameFiles(const KeyOutcome& outcome, std::string_view input, const Rule& rule,
                                     const Shape& shape = {})
{
    // A failed split is reported with its own description before any file is compared, so a
    // failure never shows up as a list of missing files.
    if (outcome.result.failure)
        return ::testing::AssertionFailure() << "failed: " << outcome.result.failure->description;
    const std::map<std::string, std::string> expected = expectedFiles(input, rule, shape);
    // The count the engine reports must match the model's before the files are looked at.
    if (outcome.result.partsWritten != expected.size())
        return ::testing::AssertionFailure() << outcome.result.partsWritten << " files reported, " << expected.size()
                                             << " expected";
    for (const auto& [name, bytes] : expected) {
        auto found = outcome.files.find(name);
        if (found == outcome.files.end())
            return ::testing::AssertionFailure() << name << " is missing";
        if (found->second != bytes)
            return ::testing::AssertionFailure() << name << " holds " << showBytes(found->second) << ", expected "
                                                 << showBytes(bytes);
    }
    // Every expected file was found by this point, so a size difference can only mean extra files;
    // the name shown is the map's first, which need not be the extra one.
    if (outcome.files.size() != expected.size())
        return ::testing::AssertionFailure() << outcome.files.size() << " files left, " << expected.size()
                                             << " expected (" << outcome.files.begin()->first << " ...)";
    return ::testing::AssertionSuccess();
}

// Takes the rule by value and returns the changed copy, so it nests with withHeader, byField and
// the other rule builders.
Rule withCsv(Rule rule, bool csv = true)
{
    rule.csv = csv;
    return rule;
}

// An example with an empty input stands for the shared log text in the test below, and its files
// are filled in there.
struct Example {
    const char* what;
    Rule rule;
    const char* input;
    std::map<std::string, std::string> files;
};

// Each example first pins the model itself against hand-written files, then runs the engine at
// read buffers of one to seven bytes and the default, comparing with the model.
TEST(KeyExamples, ModelAndEngineGiveTheWorkedFiles)
{
    // The capture example uses this text: "start" comes before any match and so gets the empty
    // key, while "  at x" and "end" match nothing and stay in the file of the entry above them.
    const std::string log = "start\n2024-01-02 a\n  at x\n2024-01-03 b\r\n2024-01-02 c\nend";
    // In the first example the line "4" has no second field, so it goes under the empty key as
    // log-.txt; the header line "h1,h2" heads each of the three files, and the CR of "2,y\r\n"
    // stays in that line's bytes.
    const Example examples[] = {
        {"a field, header", withHeader(byField(2), 1), "h1,h2\n1,x\n2,y\r\n3,x\n4\n",
         {{"log-x.txt", "h1,h2\n1,x\n3,x\n"}, {"log-y.txt", "h1,h2\n2,y\r\n"}, {"log-.txt", "h1,h2\n4\n"}}},
        {"CSV: a quoted key without its quotes, a record across lines", withCsv(byField(2)),
         "1,\"a,b\"\n2,\"a\"\"q\"\n3,\"x\ny\"\n4,a\"b\n",
         {{"log-a%2Cb.txt", "1,\"a,b\"\n"},
          {"log-a%22q.txt", "2,\"a\"\"q\"\n"},
          {"log-x%0Ay.txt", "3,\"x\ny\"\n"},
          {"log-a%22b.txt", "4,a\"b\n"}}},
        {"without --csv quotes are text", byField(2), "1,\"a\n", {{"log-%22a.txt", "1,\"a\n"}}},
        {"the last field: its CR is text only at the very end", byField(2), "1,a\r\n2,a\r",
         {{"log-a.txt", "1,a\r\n"}, {"log-a%0D.txt", "2,a\r"}}},
        {"keys alike but for their length", byField(1),
         "a\naa\naaa\nab\nabb\nabcde\nabcdbcde\n0123456789a\n0123456789b\naa\n",
         {{"log-a.txt", "a\n"}, {"log-aa.txt", "aa\naa\n"}, {"log-aaa.txt", "aaa\n"}, {"log-ab.txt", "ab\n"},
          {"log-abb.txt", "abb\n"}, {"log-abcde.txt", "abcde\n"}, {"log-abcdbcde.txt", "abcdbcde\n"},
          {"log-0123456789a.txt", "0123456789a\n"}, {"log-0123456789b.txt", "0123456789b\n"}}},
        {"semicolons", byField(1, U';'), "a;1\nb,c;2\na;3\n",
         {{"log-a.txt", "a;1\na;3\n"}, {"log-b%2Cc.txt", "b,c;2\n"}}},
        {"a capture: days, a continuation line stays with its entry", byCapture("^(\\d{4}-\\d\\d-\\d\\d)"),
         "", {}},
        {"no group: the whole match", byCapture("[0-9]+"), "a1b\nc22\nq\n",
         {{"log-1.txt", "a1b\n"}, {"log-22.txt", "c22\nq\n"}}},
        {"a group that takes no part: the empty key", byCapture("x|(z)"), "x1\nz\nq\n",
         {{"log-.txt", "x1\n"}, {"log-z.txt", "z\nq\n"}}},
    };
    TempDir dir;
    for (const Example& e : examples) {
        // An empty input string selects the shared log, and the expected files are swapped for the
        // log's three files just below.
        const std::string input = e.input[0] ? std::string(e.input) : log;
        std::map<std::string, std::string> files = e.files;
        if (!e.input[0])
            files = {{"log-.txt", "start\n"},
                     {"log-2024-01-02.txt", "2024-01-02 a\n  at x\n2024-01-02 c\nend"},
                     {"log-2024-01-03.txt", "2024-01-03 b\r\n"}};
        SCOPED_TRACE(std::string(e.what) + ": " + showBytes(input));
        EXPECT_EQ(expectedFiles(input, e.rule), files) << "the model is wrong";
        // Buffers this small put the buffer's edge inside keys, quotes and CR LF pairs; 0 asks for
        // the default size.
        for (std::size_t buffer : {1, 2, 3, 4, 5, 6, 7, 0}) {
            SCOPED_TRACE("buffer " + std::to_string(buffer));
            EXPECT_TRUE(sameFiles(splitKeys(dir, input, e.rule, {buffer}), input, e.rule));
        }
    }
}

// ---------------------------------------------------------------------------
// The table: shapes of keys through each rule in every encoding with each
// mark, at every small buffer, and with tight bounds.

const char* const shapes[] = {
    "id,key,n\n1,DE,x\n2,de,y\n3,\"F,R\",z\n4\n5,a/b,1\n6,.x,2\n7,50%,3\n8,DE,4\n9,,5\n10,\u00E9t\u00E9,6\n",
    "k,v\n\"a\nb\",1\n\"\",2\n,3\n\"a\nb\",4\r\n\"x\"\"y\",5\n\"\U00010400\",6\nlast,7",
    "2024-01-01 start\n  cont 1\n  cont 2\n2024-01-02 x,y\n\n2024-01-01 again\r\nno key\n",
    "pre 1\npre 2\n#a,1\n#b,2\n\n#a,3\n#\u220A,4\n",
};

// The rules cover a field by number, with one header line, with CSV quoting, a third field that
// many lines lack, and capture patterns with and without CSV and a header.
const Rule tableRules[] = {
    byField(2),
    withHeader(byField(2), 1),
    withCsv(byField(2)),
    withHeader(withCsv(byField(1)), 2),
    byField(3),
    byCapture("^(\\d{4}-\\d\\d-\\d\\d)"),
    withHeader(byCapture("^#([^,]*)"), 1),
    withCsv(byCapture("^([^,]*),")),
};

// Six encodings cover units of one, two and four bytes, the wider ones in both byte orders.
const TextFormat tableFormats[] = {TextFormat::Ansi,    TextFormat::Utf8,    TextFormat::Utf16LE,
                                   TextFormat::Utf16BE, TextFormat::Utf32LE, TextFormat::Utf32BE};

// Every shape runs through every rule in every encoding and under every bound; after the fifth
// mismatch the test returns so the log stays readable.
TEST(KeyTable, FilesMatchTheModel)
{
    TempDir dir;
    int mismatches = 0;
    for (const char* shape : shapes)
        for (const Rule& rule : tableRules)
            for (TextFormat format : tableFormats) {
                // The shapes are written as UTF-8 and re-encoded, so the same text reaches the
                // engine in each unit size; the character U+10400 in the second shape needs a
                // surrogate pair in UTF-16.
                const std::string input = encodeText(fromUtf8(shape), format);
                SCOPED_TRACE(describeRule(rule) + ", input " + showBytes(input));
                // The first eight entries set only the buffer; the last three also limit open
                // files and the pool, e.g. {3, 1, 1} gives a 3-byte buffer, one open file and a
                // 1-byte pool, so files are closed, reopened and flushed on nearly every line.
                const Bounds bounds[] = {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {0},
                                         {3, 1, 1}, {5, 2, 1500}, {0, 3, 2048}};
                for (const Bounds& b : bounds) {
                    SCOPED_TRACE("buffer " + std::to_string(b.buffer) + ", open files " +
                                 std::to_string(b.openFiles) + ", pool " + std::to_string(b.poolBytes));
                    const auto same = sameFiles(splitKeys(dir, input, rule, b), input, rule);
                    EXPECT_TRUE(same);
                    if (!same && ++mismatches > 4)
                        return;
                }
            }
}

TEST(KeyRandom, ManyKeysThroughFewOpenFilesMatchTheModel)
{
    // Many keys and long lines through two open files and a pool of a few
    // blocks: files are closed and opened again through their temporary
    // names, and a header of two lines must stand once at the top of each.
    std::mt19937 random(17);
    TempDir dir;
    for (int round = 0; round < 12; ++round) {
        // The second header line opens a quoted field holding a line break, so the header text
        // spans three physical lines.
        std::string text = "h1,h2\n\"multi\nline\",header\n";
        // Each round draws between 1 and 300 different keys.
        const int keys = 1 + int(random() % 300);
        for (int line = 0; line < 2000; ++line) {
            // Keys of 1 to 13 bytes, many alike but for a byte in the middle or at the end.
            const unsigned key = unsigned(random() % keys);
            // The key is key % 11 zeros followed by its number, e.g. key 25 gives "000" + "25" =
            // "00025"; at most 10 zeros and three digits make 13 bytes, and many keys differ only
            // in a digit near the end.
            text += std::to_string(line) + "," + std::string(key % 11, '0') + std::to_string(key) + ",";
            // One line in fifty gets 3000 to 5999 filler bytes, far more than a small buffer or
            // pool holds; the rest get fewer than 40.
            text.append(random() % 50 ? random() % 40 : 3000 + random() % 3000, char('a' + line % 26));
            // About one line in seven ends in CR LF.
            text += random() % 7 ? "\n" : "\r\n";
        }
        const Rule rule = withHeader(withCsv(byField(2)), 2);
        // Buffer 1 to 5000 bytes, one to three open files, and a pool from 0 (the default) to
        // 19999 bytes.
        const Bounds b{std::size_t(1 + random() % 5000), std::size_t(1 + random() % 3), std::size_t(random() % 20000)};
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(sameFiles(splitKeys(dir, text, rule, b), text, rule));
    }
}

TEST(KeyRandom, KeysAroundARowsFirst32BytesMatchTheModel)
{
    // Rows of a few to a hundred bytes whose key ends before, at or after
    // their 32nd byte, a CR or a quote near it: a row's first 32 bytes are
    // searched at once.
    std::mt19937 random(5);
    TempDir dir;
    for (int round = 0; round < 40; ++round) {
        // Odd rounds use CSV, even rounds plain fields.
        const bool csv = round % 2 == 1;
        const auto field = [&] {
            std::string f(random() % 12, 'a');
            for (char& c : f)
                c = "ab\r\"x"[random() % (csv ? 3 : 5)];
            if (csv && random() % 5 == 0)
                f = "\"" + f + ",\"\"\n\"";  // quoted: a delimiter, a quote and a line break inside
            else if (csv && !f.empty() && random() % 5 == 0)
                f.insert(1, "\"");  // after a field's start a quote is text
            return f;
        };
        std::string text;
        for (int row = 0; row < 200; ++row) {
            // One to six fields of up to eleven bytes each put a row's key before, across or after
            // its 32nd byte.
            for (int i = 0, fields = 1 + int(random() % 6); i < fields; ++i)
                text += (i ? "," : "") + field();
            text += random() % 3 ? "\n" : "\r\n";
        }
        // Rows with fewer fields than the chosen one give the empty key, as the first worked
        // example shows for a missing field.
        const Rule rule = csv ? withCsv(byField(1 + random() % 4)) : byField(1 + random() % 4);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + describeRule(rule));
        ASSERT_TRUE(sameFiles(splitKeys(dir, text, rule), text, rule));
    }
}

TEST(KeyRandom, RowsFoundByBlocksMatchTheModelAtEveryScanLevel)
{
    // Rows and their keys are found from the masks of 64-byte blocks, a
    // batch at a time: keys that begin or end at a block's edge or span
    // one, CRs before a delimiter or the line end, rows cut by the read
    // buffer, a last row without its line end, and with CSV quoted fields
    // (delimiters and line breaks inside) that leave a record to the grammar.
    ScanLevelGuard guard;
    std::mt19937 random(23);
    TempDir dir;
    // 64 matches the block size named above, 100 cuts blocks unevenly, and 0 is the default.
    const std::size_t buffers[] = {0, 64, 100, 1000};
    for (int round = 0; round < 24; ++round) {
        // Every third round is CSV, and odd rounds use a semicolon as the delimiter.
        const bool csv = round % 3 == 2;
        const char32_t delimiter = round % 2 ? U';' : U',';
        const auto field = [&] {
            if (random() % 4 == 0)
                return std::string(random() % 90, 'k');  // across a block's edge
            std::string f(random() % 4, 'k');
            for (char& c : f)
                c = "kq\"\r"[random() % (csv ? 2 : random() % 6 ? 3 : 4)];
            if (csv && random() % 20 == 0)
                f = "\"" + f + char(delimiter) + "\n\"\"\"";
            return f;
        };
        std::string text;
        for (int row = 0, rows = 150 + int(random() % 150); row < rows; ++row) {
            for (int i = 0, fields = 1 + int(random() % 5); i < fields; ++i)
                text += (i ? std::string(1, char(delimiter)) : std::string()) + field();
            text += random() % 4 ? "\n" : "\r\n";
        }
        if (round % 4 == 1)
            text.resize(text.size() - 1);  // no line end at the end, or a lone CR
        const Rule key = byField(1 + random() % 4, delimiter);
        const Rule rule = csv ? withCsv(key) : key;
        // The rounds cycle through the four buffer sizes.
        const std::size_t buffer = buffers[std::size_t(round) % std::size(buffers)];
        // The same text, rule and buffer run once at every level scanLevels gives, and each run
        // must match the model.
        for (ScanLevel level : scanLevels()) {
            setScanLevel(level);
            SCOPED_TRACE("round " + std::to_string(round) + ", " + describeRule(rule) + ", buffer " +
                         std::to_string(buffer) + ", level " + std::to_string(int(level)));
            ASSERT_TRUE(sameFiles(splitKeys(dir, text, rule, {buffer}), text, rule));
        }
    }
}

TEST(KeyCompressed, EachFileIsValidDataOfItsFormatHoldingTheModelsBytes)
{
    // Written out in many small pieces through two open files: each piece is
    // a member, frame or stream of its own, and the file decodes to them all.
    std::string text = "id,key\n";
    for (int line = 0; line < 400; ++line)
        text += std::to_string(line) + ",k" + std::to_string(line * 7 % 13) + ",some words to compress\n";
    const std::string input = encodeText(fromUtf8(text), TextFormat::Utf16LE);
    const Rule rule = withHeader(byField(2), 1);
    for (Compression format : writableFormats) {
        SCOPED_TRACE(std::string(compressionName(format)));
        TempDir dir;
        dir.write("in/log.txt", input);
        fs::create_directories(dir.path() / "out");
        SplitRequest request = requestFor(dir, rule);
        // Setting the compression on the naming adds the format's suffix to each name, which is
        // checked below.
        request.naming.compression = format;
        // Two open files and a 3000-byte pool force each of the thirteen files to be written in
        // many small pieces.
        request.keyOpenFiles = 2;
        request.keyBufferBytes = 3000;
        const SplitResult result = splitFile(request);
        ASSERT_FALSE(result.failure) << result.failure->description;
        const auto expected = referenceKeySplit(input, rule);
        EXPECT_EQ(result.partsWritten, expected.size());
        // The output folder must hold exactly one entry for each key and nothing more.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "out"), fs::directory_iterator()),
                  std::ptrdiff_t(expected.size()));
        for (const auto& [key, bytes] : expected) {
            const std::string name = keyFileName("log.txt", key, request.naming, '/');
            // These keys are "k" followed by digits, which need no escaping, so each name is the
            // plain "log-KEY.txt" plus the suffix.
            ASSERT_EQ(name, "log-" + key + ".txt" + std::string(compressionSuffix(format)));
            EXPECT_EQ(unpacked(format, readBytes(dir.path() / "out" / name)), bytes) << name;
        }
    }
}

TEST(KeyCompressed, ADamagedInputKeepsTheFilesWritten)
{
    std::string text;
    // Twenty thousand lines cycle through the five keys k0 to k4.
    for (int line = 0; line < 20000; ++line)
        text += std::to_string(line) + ",k" + std::to_string(line % 5) + "\n";
    // Only the first half of the gzip data is passed to splitKeys, so decoding fails partway
    // through the stream.
    const std::string data = packed(Compression::Gzip, text);
    TempDir dir;
    const KeyOutcome outcome = splitKeys(dir, data.substr(0, data.size() / 2), byField(2), {4096});
    ASSERT_TRUE(outcome.result.failure);
    EXPECT_EQ(outcome.result.failure->step, SplitStep::DamagedInput);
    EXPECT_NE(outcome.result.failure->description.find("its 5 files are kept"), std::string::npos)
        << outcome.result.failure->description;
    // All five keys appear in the first five lines, well inside the half that decodes.
    ASSERT_EQ(outcome.files.size(), 5u);
    // Each holds lines of its key only, in order, from the start of the input.
    for (const auto& [name, bytes] : outcome.files) {
        // A name is "log-kN.txt", so the two bytes after "log-" are the key, and N is the number
        // of the key's first line because the key is line % 5.
        const std::string key = name.substr(4, 2);
        const int first = key[1] - '0';
        std::string expected;
        // Rebuilds the key's lines from line N in steps of five until they are at least as long as
        // the file, and the file must be exactly that sequence's prefix.
        for (int line = first; expected.size() < bytes.size(); line += 5)
            expected += std::to_string(line) + "," + key + "\n";
        EXPECT_EQ(bytes, expected.substr(0, bytes.size())) << name;
        EXPECT_FALSE(bytes.empty()) << name;
    }
}

// ---------------------------------------------------------------------------
// Files made for where they go: caps on each key's files, buckets, round
// robin, the mark's place and name templates, against the model.

Rule capped(Rule rule, std::uint64_t lines, std::uint64_t bytes)
{
    // A zero cap means no cap of that kind, as the worked files in the model test show for the
    // lines and bytes caps.
    rule.maxLines = lines;
    rule.maxBytes = bytes;
    return rule;
}

Rule inBuckets(Rule rule, std::uint64_t n)
{
    rule.buckets = n;
    return rule;
}

TEST(KeyDelivery, CapsBucketsAndRoundRobinMatchTheModelInEveryMarkAndBuffer)
{
    const Rule rules[] = {
        capped(byField(2), 1, 0),
        capped(withHeader(byField(2), 1), 2, 0),
        capped(withCsv(byField(2)), 0, 30),        // a record longer than that stands alone
        capped(withHeader(byCapture("^#([^,]*)"), 1), 2, 60),
        inBuckets(withCsv(byField(2)), 3),
        inBuckets(withHeader(byField(1), 1), 5),    // more buckets than keys: some files only the header
        withHeader(roundRobin(3), 1),
        withCsv(roundRobin(2)),
        roundRobin(20),                             // more files than lines
    };
    // None leaves the mark out, First keeps it only in a key's first file, and Every puts it in
    // each file.
    const MarkPlace places[] = {MarkPlace::Every, MarkPlace::First, MarkPlace::None};
    const Bounds bounds[] = {{1}, {3}, {0}, {3, 1, 1}, {5, 2, 1500}};
    TempDir dir;
    int mismatches = 0;
    for (const char* shape : shapes)
        for (const Rule& rule : rules)
            for (TextFormat format : tableFormats)
                for (MarkPlace place : places) {
                    // The mark moved in a format of each unit size.
                    if (place != MarkPlace::Every && format != TextFormat::Utf8 && format != TextFormat::Utf16BE &&
                        format != TextFormat::Utf32LE)
                        continue;
                    const std::string input = encodeText(fromUtf8(shape), format);
                    Shape s;
                    s.marks = place;
                    // The start is passed to both the engine and the model; bucket files are
                    // numbered from 0 here and other numbered files from 1.
                    s.naming.start = rule.buckets ? 0 : 1;
                    SCOPED_TRACE(describeRule(rule) + ", mark place " + std::to_string(int(place)) + ", input " +
                                 showBytes(input));
                    for (const Bounds& b : bounds) {
                        SCOPED_TRACE("buffer " + std::to_string(b.buffer) + ", open files " +
                                     std::to_string(b.openFiles) + ", pool " + std::to_string(b.poolBytes));
                        // The same Shape goes to the engine and the model so the names and marks
                        // agree.
                        const auto same = sameFiles(splitKeys(dir, input, rule, b, PartOutput::Files, {}, s), input,
                                                    rule, s);
                        EXPECT_TRUE(same);
                        if (!same && ++mismatches > 4)
                            return;
                    }
                }
}

TEST(KeyDelivery, TheModelNumbersEachKeysFilesAndDealsTheUnits)
{
    // Worked files, so that the model itself is pinned down.
    const std::string input = "h\na,1\nb,2\na,3\na,4\nb,555555\n";
    const auto files = [&](const Rule& rule) { return expectedFiles(input, rule); };
    using Files = std::map<std::string, std::string>;
    // With two lines a file, a's three lines give log-a-0001 (a,1 and a,3) and log-a-0002 (a,4),
    // each with the header again; b's two lines fit in one file.
    EXPECT_EQ(files(capped(withHeader(byField(1), 1), 2, 0)),
              (Files{{"log-a-0001.txt", "h\na,1\na,3\n"}, {"log-a-0002.txt", "h\na,4\n"},
                     {"log-b-0001.txt", "h\nb,2\nb,555555\n"}}));
    // a,1 and a,3 make 8 bytes, and a,4 would take the file past 10 bytes whether or not the
    // 2-byte header is counted; b,2 followed by b,555555 passes 10 bytes too, so b also gets two
    // files.
    EXPECT_EQ(files(capped(withHeader(byField(1), 1), 0, 10)),
              (Files{{"log-a-0001.txt", "h\na,1\na,3\n"}, {"log-a-0002.txt", "h\na,4\n"},
                     {"log-b-0001.txt", "h\nb,2\n"}, {"log-b-0002.txt", "h\nb,555555\n"}}));
    // Data lines are dealt in turn: a,1 to file 1, b,2 to 2, a,3 to 1, a,4 to 2, b,555555 to 1.
    EXPECT_EQ(files(withHeader(roundRobin(2), 1)),
              (Files{{"log-0001.txt", "h\na,1\na,3\nb,555555\n"}, {"log-0002.txt", "h\nb,2\na,4\n"}}));
    // XXH64 of "a" ends in ...5b, of "b" in ...9b: both odd.
    EXPECT_EQ(keyBucket("a", 2), 1u);
    EXPECT_EQ(keyBucket("b", 2), 1u);
    EXPECT_EQ(keyBucket("a", 0x100), 0x5Bu);
    EXPECT_EQ(keyBucket("", 1u << 16), 0xe999u) << "XXH64 of nothing is ef46db3751d8e999";
    // Both keys fall in bucket 1, so the second file takes every data line and the first holds
    // only the header.
    EXPECT_EQ(files(inBuckets(withHeader(byField(1), 1), 2)),
              (Files{{"log-0001.txt", "h\n"}, {"log-0002.txt", "h\na,1\nb,2\na,3\na,4\nb,555555\n"}}));
}

TEST(KeyDelivery, AFolderForEachKeyAsPartitionReadersTakeIt)
{
    // --name 'k={key}/part-{n}.csv': every file at k=VALUE/part-NNNN.csv,
    // one level deep, the empty key under a name such readers take for a
    // missing value, each file the model's.
    const std::string input = "id,k\n1,DE\n2,FR\n3,DE\n4,\n5,a/b\n6,DE\n";
    // The cap of two lines splits DE's three lines into two files.
    Rule rule = capped(withHeader(withCsv(byField(2)), 1), 2, 0);
    Shape shape;
    shape.naming.nameTemplate = "k={key}/part-{n}.csv";
    TempDir dir;
    for (const Bounds& b : {Bounds{1}, Bounds{0}, Bounds{0, 1, 1}}) {
        const KeyOutcome outcome = splitKeys(dir, input, rule, b, PartOutput::Files, {}, shape);
        ASSERT_TRUE(sameFiles(outcome, input, rule, shape));
        std::set<std::string> names;
        for (const auto& [name, bytes] : outcome.files) {
            names.insert(name);
            const fs::path path(name);
            // Each path must have exactly two parts: the key's folder and the file in it.
            ASSERT_EQ(std::distance(path.begin(), path.end()), 2) << name;
            const std::string folder = path.begin()->string();
            EXPECT_EQ(folder.rfind("k=", 0), 0u) << name;
            EXPECT_GT(folder.size(), 2u) << "an empty value: " << name;
            // A key with a slash, as "a/b", must be escaped to "a%2Fb" so it makes neither a
            // second folder level nor another '=' after the "k=".
            EXPECT_EQ(folder.find_first_of("/=", 2), std::string::npos) << name;
            EXPECT_EQ(bytes.rfind("id,k\n", 0), 0u) << name;
        }
        // The line "4," has an empty key and goes to the folder name for a missing value.
        EXPECT_EQ(names, (std::set<std::string>{"k=DE/part-0001.csv", "k=DE/part-0002.csv", "k=FR/part-0001.csv",
                                                "k=__HIVE_DEFAULT_PARTITION__/part-0001.csv",
                                                "k=a%2Fb/part-0001.csv"}));
    }
}

// A link named as a key's folder points elsewhere; the split must fail with that folder named,
// write nothing through the link, and place no file at all, not even k=x/data.txt for the line
// before it.
TEST(KeyDelivery, AFolderIsNeverMadeThroughALinkAtItsName)
{
    TempDir dir;
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    dir.write("in/log.txt", "x,1\ny,2\n");
    fs::create_directories(dir.path() / "out");
    fs::create_directory_symlink(elsewhere, dir.path() / "out" / "k=y");
    SplitRequest request = requestFor(dir, byField(1));
    request.naming.nameTemplate = "k={key}/data.txt";
    const SplitResult result = splitFile(request);
    ASSERT_TRUE(result.failure);
    EXPECT_NE(result.failure->description.find("k=y/ is not a folder"), std::string::npos)
        << result.failure->description;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "k=x" / "data.txt"));
}

TEST(KeyDelivery, CapsCountFilesAgainstTheMostFiles)
{
    TempDir dir;
    std::string input;
    for (int k = 0; k < 12; ++k)
        input += "a," + std::to_string(k) + "\n";
    Rule rule = capped(byField(1), 5, 0);
    rule.maxFiles = 2;  // twelve lines of one key need three files
    const KeyOutcome outcome = splitKeys(dir, input, rule);
    ASSERT_TRUE(outcome.result.failure);
    EXPECT_EQ(outcome.result.failure->step, SplitStep::TooManyFiles);
    EXPECT_NE(outcome.result.failure->description.find("file 3 of the key 'a' begins on line 11"), std::string::npos)
        << outcome.result.failure->description;
    EXPECT_TRUE(outcome.files.empty());
    rule.maxFiles = 3;
    EXPECT_TRUE(sameFiles(splitKeys(dir, input, rule), input, rule));
}

// ---------------------------------------------------------------------------
// Bounds and figures.

TEST(KeyBounds, BeyondTheMostFilesTheInputFailsAndLeavesNothing)
{
    TempDir dir;
    std::string input = "h\n";
    for (int k = 0; k < 50; ++k)
        input += "x," + std::to_string(k) + "\n";
    Rule rule = withHeader(byField(2), 1);
    rule.maxFiles = 20;
    // The limit is checked both with every file allowed open and with only two, and in each case
    // no file is put in place.
    for (std::size_t openFiles : {std::size_t(0), std::size_t(2)}) {
        const KeyOutcome outcome = splitKeys(dir, input, rule, {0, openFiles, 0});
        ASSERT_TRUE(outcome.result.failure);
        EXPECT_EQ(outcome.result.failure->step, SplitStep::TooManyFiles);
        const std::string& text = outcome.result.failure->description;
        for (const char* part : {"field 2 has more than 20 different values", "value number 21, '20', is on line 22",
                                 "none of its files was put in place"})
            EXPECT_NE(text.find(part), std::string::npos) << text;
        EXPECT_TRUE(outcome.files.empty()) << outcome.files.begin()->first;
        EXPECT_EQ(outcome.result.partsWritten, 0u);
    }
    // Exactly fifty files are allowed at a limit of fifty.
    rule.maxFiles = 50;
    EXPECT_TRUE(sameFiles(splitKeys(dir, input, rule), input, rule));
}

TEST(KeyBounds, AKeyTooLongForAFileNameFailsTheInput)
{
    TempDir dir;
    const std::string input = "a,1\n" + std::string(300, 'k') + ",2\n";
    const KeyOutcome outcome = splitKeys(dir, input, byField(1));
    ASSERT_TRUE(outcome.result.failure);
    EXPECT_EQ(outcome.result.failure->step, SplitStep::KeyName);
    EXPECT_NE(outcome.result.failure->description.find("on line 2 would give a file name of"), std::string::npos)
        << outcome.result.failure->description;
    EXPECT_TRUE(outcome.files.empty());
}

TEST(KeyDryRun, EachFileWithItsKeyLinesAndBytesAndNothingWritten)
{
    TempDir dir;
    // In UTF-16LE each character takes two bytes, and the last line, ",4", has no line end and an
    // empty key.
    const std::string input = encodeText(fromUtf8("h\na,1\nb,2\na,3\n,4"), TextFormat::Utf16LE);
    std::vector<PartInfo> files;
    // In a dry run the callback gets each file's figures and nothing is written.
    const KeyOutcome outcome = splitKeys(dir, input, withHeader(byField(1), 1), {}, PartOutput::DryRun,
                                         [&](const PartInfo& info) { files.push_back(info); });
    ASSERT_FALSE(outcome.result.failure);
    EXPECT_TRUE(outcome.files.empty());
    ASSERT_EQ(files.size(), 3u);
    const struct {
        const char* key;
        const char* name;
        std::uint64_t lines, bytes;
    } expected[] = {{"a", "log-a.txt", 3, 2 + 2 * 10}, {"b", "log-b.txt", 2, 2 + 2 * 6}, {"", "log-.txt", 2, 2 + 2 * 4}};
    // The files are compared in the order the callback reported them, which matches the order in
    // which their keys first appear: a, b, then the empty key.
    for (std::size_t k = 0; k < files.size(); ++k) {
        EXPECT_EQ(files[k].key, expected[k].key);
        EXPECT_EQ(fs::path(files[k].path).filename(), expected[k].name);
        EXPECT_EQ(files[k].lines, expected[k].lines) << expected[k].name;
        EXPECT_EQ(files[k].bytes, expected[k].bytes) << expected[k].name;
    }
    EXPECT_EQ(outcome.result.partsWritten, 3u);
}

}  // namespace
