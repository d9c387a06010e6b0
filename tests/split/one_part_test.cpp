// SPDX-License-Identifier: GPL-3.0-or-later
// Part K of N alone (Rule::part): parts 1 .. N, each split on its own from
// its share of the input, are byte for byte the parts of the split into N
// parts, and an empty share writes nothing; in every mark, with a header,
// with and without a final line end, with lines longer than a share, at
// every read buffer size, and for CSV records whose quoted fields hold line
// breaks, quotes and delimiters near every cut (where the window before a
// cut tells the quote state, and where it does not). The ranges parts give
// (PartInfo::range) are where they come from in the input.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "packing.h"
#include "reference_split.h"
#include "split/base/paths.h"
#include "split/split_engine.h"
#include "split_harness.h"
#include "test_support.h"

using namespace lattisaw;
using namespace lattisaw::test;
namespace fs = std::filesystem;

namespace {

/// What the parts of a split are and where they come from.
struct Parts {
    std::vector<std::string> bytes;
    std::vector<InputRange> ranges;
};

/// Each part of `rule` (IntoParts) split on its own into <dir>/out, in
/// order of K, the empty ones left out. Fails the test where a run fails,
/// or where a share's file and its ShareStart disagree.
Parts eachPartAlone(const TempDir& dir, const Rule& rule, std::size_t buffer, std::size_t window,
                    std::vector<ShareStart>* starts = nullptr)
{
    const fs::path out = dir.path() / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    Parts parts;
    for (std::uint64_t k = 1; k <= rule.count; ++k) {
        SplitRequest request = requestFor(dir, rule, buffer);
        request.rule.part = k;
        request.quoteWindow = window;
        std::vector<PartInfo> done;
        request.onPartDone = [&](const PartInfo& part) { done.push_back(part); };
        const SplitResult result = splitFile(request);
        const std::string name = partNamesFor(k).back();
        EXPECT_TRUE(result.ok()) << "part " << k << ": "
                                 << (result.failure ? result.failure->description : std::string("stopped"));
        if (!result.ok())
            return parts;
        if (!result.share) {
            ADD_FAILURE() << "part " << k << " says nothing of its share";
            return parts;
        }
        if (starts)
            starts->push_back(*result.share);
        EXPECT_EQ(fs::exists(out / name), !result.share->empty) << "part " << k;
        EXPECT_EQ(done.size(), result.share->empty ? 0u : 1u) << "part " << k;
        if (result.share->empty || done.empty())
            continue;
        EXPECT_EQ(done[0].path, (out / name).string());
        EXPECT_EQ(done[0].range->offset, result.share->offset) << "part " << k;
        parts.bytes.push_back(readBytes(out / name));
        parts.ranges.push_back(*done[0].range);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), std::ptrdiff_t(parts.bytes.size()))
        << "a file other than the parts was left";
    return parts;
}

/// The ranges of the split into all N parts (a dry run).
std::vector<InputRange> rangesOfAll(const TempDir& dir, const Rule& rule)
{
    SplitRequest request = requestFor(dir, rule);
    request.output = PartOutput::DryRun;
    std::vector<InputRange> ranges;
    request.onPartDone = [&](const PartInfo& part) { ranges.push_back(*part.range); };
    EXPECT_TRUE(splitFile(request).ok());
    return ranges;
}

/// Bytes for a failure message, long ones cut short.
std::string brief(const std::string& bytes)
{
    return bytes.size() <= 300 ? showBytes(bytes)
                               : showBytes(bytes.substr(0, 300)) + "... (" + std::to_string(bytes.size()) + " bytes)";
}

/// Parts 1 .. N alone against the model of the split into N parts, and
/// their ranges against the ranges of that split. False after a mismatch.
::testing::AssertionResult sharesMatch(const TempDir& dir, const std::string& input, const Rule& rule,
                                       std::size_t buffer, std::size_t window = 0,
                                       std::vector<ShareStart>* starts = nullptr)
{
    dir.write(fs::path("in") / "log.txt", input);
    const Parts shares = eachPartAlone(dir, rule, buffer, window, starts);
    const std::vector<std::string> expected = referenceSplit(input, rule);
    if (shares.bytes != expected) {
        std::string listing;
        for (std::size_t k = 0; k < std::max(expected.size(), shares.bytes.size()); ++k)
            listing += "\n  " + std::to_string(k + 1) + ": expected " +
                       (k < expected.size() ? brief(expected[k]) : "(none)") + ", got " +
                       (k < shares.bytes.size() ? brief(shares.bytes[k]) : "(none)");
        return ::testing::AssertionFailure() << "input " << brief(input) << ", " << describeRule(rule)
                                             << ", buffer " << buffer << ", window " << window << listing;
    }
    // Each part ends with the input bytes of its range; together they reach the input's end.
    for (std::size_t k = 0; k < shares.ranges.size(); ++k) {
        const InputRange& range = shares.ranges[k];
        const std::string& part = shares.bytes[k];
        if (range.length > part.size() || range.offset + range.length > input.size() ||
            input.compare(range.offset, range.length, part, part.size() - range.length) != 0 ||
            (k + 1 < shares.ranges.size() && shares.ranges[k + 1].offset != range.offset + range.length) ||
            (k + 1 == shares.ranges.size() && range.offset + range.length != input.size()))
            return ::testing::AssertionFailure() << "part " << k + 1 << ": range " << range.offset << "+"
                                                 << range.length << " is not where it comes from in " << brief(input);
    }
    const std::vector<InputRange> all = rangesOfAll(dir, rule);
    if (all.size() != shares.ranges.size())
        return ::testing::AssertionFailure() << all.size() << " ranges of all parts, " << shares.ranges.size();
    for (std::size_t k = 0; k < all.size(); ++k)
        if (all[k].offset != shares.ranges[k].offset || all[k].length != shares.ranges[k].length)
            return ::testing::AssertionFailure()
                   << "part " << k + 1 << ": range " << shares.ranges[k].offset << "+" << shares.ranges[k].length
                   << " alone, " << all[k].offset << "+" << all[k].length << " of all, input " << brief(input);
    return ::testing::AssertionSuccess();
}

Rule partsOf(std::uint64_t n, std::uint64_t header = 0, bool csv = false)
{
    Rule rule = withHeader(intoParts(n), header);
    return csv ? asCsv(rule) : rule;
}

// ---------------------------------------------------------------------------
// Lines.

TEST(OnePart, SharesOfLinesAreThePartsOfTheWhole)
{
    const char* const texts[] = {
        "a\nb\nc\nd\n",
        "alpha\nbeta\ngamma\ndelta\nepsilon",              // no final line end
        "x\nthis line is longer than any share here\ny\n",  // cut points inside one line
        "a\r\nbb\r\nccc\r\n\r\ndddd\r\n",
        "\n\n\n\n\n\n",
        "one line only, and no end",
        "",
    };
    const TextFormat formats[] = {TextFormat::Ansi, TextFormat::Utf16LE, TextFormat::Utf32BE};
    const std::size_t buffers[] = {1, 3, 0};
    TempDir dir;
    std::size_t round = 0;
    for (const char* text : texts)
        for (TextFormat format : formats)
            for (std::uint64_t header : {0, 2})
                for (std::uint64_t n : {1, 2, 3, 8, 13}) {
                    const std::string input = encodeText(fromUtf8(text), format);
                    ASSERT_TRUE(sharesMatch(dir, input, partsOf(n, header), buffers[round++ % std::size(buffers)]))
                        << formatName(format) << ", header " << header;
                }
}

TEST(OnePart, ALineLongerThanSharesLeavesThemEmptyAndReadsNoFurther)
{
    TempDir dir;
    const std::string input = "a\n" + std::string(5000, 'x') + "\nb\n";
    std::vector<ShareStart> starts;
    ASSERT_TRUE(sharesMatch(dir, input, partsOf(10), 64, 0, &starts));
    ASSERT_EQ(starts.size(), 10u);
    int empty = 0;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        empty += starts[k].empty;
        // Lines need no look back: every part but the first is read from its share.
        EXPECT_EQ(starts[k].readFromStart, k == 0) << "part " << k + 1;
        EXPECT_EQ(starts[k].windowRead, 0u);
    }
    EXPECT_EQ(empty, 8);  // parts 1 and 2 (the long line ends in share 2), and the last
}

// ---------------------------------------------------------------------------
// CSV records.

/// A CSV text whose records hold quoted line breaks, doubled quotes,
/// delimiters and CRs in quoted fields, and quotes that open no field.
std::string randomCsv(std::mt19937& random, std::size_t records)
{
    static const char* const fields[] = {"plain", "\"a,b\"", "\"line\nbreak\"", "\"say \"\"hi\"\"\"", "12\" pipe",
                                         "\"\"",  "",        "\"x\r\ny\"",      "\"\n\"",            "\",\"",
                                         "\"\"\"\"", "\"a\n,\n\"\"\n\""};
    std::string text;
    for (std::size_t r = 0; r < records; ++r) {
        const std::size_t count = 1 + random() % 4;
        for (std::size_t f = 0; f < count; ++f) {
            if (f > 0)
                text += ',';
            text += fields[random() % std::size(fields)];
        }
        text += random() % 4 ? "\n" : "\r\n";
    }
    return text;
}

TEST(OnePart, SharesOfRecordsAreThePartsOfTheWhole)
{
    std::mt19937 random(29);
    const TextFormat formats[] = {TextFormat::Ansi, TextFormat::Utf8, TextFormat::Utf16BE, TextFormat::Utf32LE};
    TempDir dir;
    // Windows too small to tell (the run then reads from the start) and the
    // default, at a few read buffer sizes.
    const std::pair<std::size_t, std::size_t> windowAndBuffer[] = {{4, 1}, {16, 7}, {0, 0}, {0, 1}};
    for (int round = 0; round < 30; ++round) {
        std::string text = randomCsv(random, 1 + random() % 30);
        if (round % 5 == 0)
            text.pop_back();  // no final line end (or a lone CR)
        const std::string input = encodeText(fromUtf8(text), formats[round % std::size(formats)]);
        const std::uint64_t n = 1 + random() % 12;
        const std::uint64_t header = round % 3 == 0 ? 1 : 0;
        for (const auto& [window, buffer] : windowAndBuffer)
            ASSERT_TRUE(sharesMatch(dir, input, partsOf(n, header, true), buffer, window)) << "round " << round;
    }
}

TEST(OnePart, AQuoteStateTheWindowCannotTellIsReadFromTheStart)
{
    // Every cut stands in a long quoted field without quotes: from the
    // bytes before a cut it may as well stand outside a field.
    const std::string text = "id,text\n1,\"" + std::string(6000, 'x') + "\n" + std::string(6000, 'y') + "\"\n2,z\n";
    TempDir dir;
    std::vector<ShareStart> starts;
    ASSERT_TRUE(sharesMatch(dir, text, partsOf(4, 0, true), 0, 1024, &starts));
    ASSERT_EQ(starts.size(), 4u);
    for (std::size_t k = 1; k < starts.size(); ++k) {
        EXPECT_TRUE(starts[k].scannedFromStart) << "part " << k + 1;
        EXPECT_TRUE(starts[k].readFromStart) << "part " << k + 1;
        EXPECT_GE(starts[k].windowRead, 1024u);
        EXPECT_LE(starts[k].windowRead, 1024u + 4);
    }
    // With a window that reaches the start, it tells.
    starts.clear();
    ASSERT_TRUE(sharesMatch(dir, text, partsOf(4, 0, true), 0, 64 * 1024, &starts));
    for (const ShareStart& start : starts)
        EXPECT_FALSE(start.scannedFromStart);
}

TEST(OnePart, AnOrdinaryCsvIsToldFromAFewBytesBeforeEachCut)
{
    std::mt19937 random(7);
    const std::string text = "a,b,c\n" + randomCsv(random, 3000);
    TempDir dir;
    std::vector<ShareStart> starts;
    ASSERT_TRUE(sharesMatch(dir, text, partsOf(16, 1, true), 0, 0, &starts));
    for (std::size_t k = 1; k < starts.size(); ++k) {
        EXPECT_FALSE(starts[k].scannedFromStart) << "part " << k + 1;
        EXPECT_FALSE(starts[k].readFromStart) << "part " << k + 1;
        EXPECT_LE(starts[k].windowRead, 4096u) << "part " << k + 1;
    }
}

// ---------------------------------------------------------------------------
// What a run of one part refuses, and where it writes.

TEST(OnePart, InputsThatCannotBeEnteredInTheMiddleFail)
{
    TempDir dir;
    dir.write("in/log.txt", "a\nb\n");
    fs::create_directories(dir.path() / "out");
    SplitRequest request = requestFor(dir, partsOf(2));
    request.rule.part = 2;

    request.checksumList = true;
    SplitResult result = splitFile(request);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->step, SplitStep::CheckRule);

    request.checksumList = false;
    request.rule.part = 3;
    result = splitFile(request);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->step, SplitStep::CheckRule);

    // Compressed text cannot be entered in the middle: the reason says so.
    request.rule.part = 2;
    dir.write("in/log.txt", packed(Compression::Gzip, "a\nb\n"));
    result = splitFile(request);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->step, SplitStep::NeedsSize);
    EXPECT_NE(result.failure->description.find("decompress it once, or use -n 2"), std::string::npos)
        << result.failure->description;

    // Standard input cannot be sought in (whatever it is).
    request.inputPath = "-";
    result = splitFile(request);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->step, SplitStep::NeedsSize);
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

}  // namespace
