// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed input and compressed parts: every format read under every rule
// as its text would be, streams one after another, damage and inputs cut
// short, -n through a temporary copy, and parts that the formats' reference
// libraries read back as the uncompressed parts.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

#include "packing.h"
#include "reference_split.h"
#include "split/request/compression.h"
#include "split/base/paths.h"
#include "split/input/preview.h"
#include "split/split_engine.h"
#include "split_harness.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace lattisaw;
using namespace lattisaw::test;

namespace {

// Returns compressionName's result as an owned string, so trace messages can be joined with +. The
// failure descriptions are also checked for these same names.
std::string nameOf(Compression c) { return std::string(compressionName(c)); }

/// TMPDIR points at a folder of the test while it lives.
class TemporaryFolderSet {
public:
    // Saves any earlier TMPDIR before replacing it, so the destructor can put it back. It creates
    // the folder first, so a temporary copy made while the object lives has a place to go. Passing
    // 1 to setenv overwrites any existing value.
    explicit TemporaryFolderSet(const fs::path& folder)
    {
        // getenv returns null when TMPDIR is unset. m_old then stays empty, and the destructor
        // removes the variable instead of restoring a value.
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        fs::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    // Puts the environment back as it was. Without this, later tests in the same process would
    // make their temporary copies inside this test's folder.
    ~TemporaryFolderSet()
    {
        if (m_old)
            ::setenv("TMPDIR", m_old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    // TMPDIR's value from before construction, or empty when it was unset.
    std::optional<std::string> m_old;
};

/// Splits data (written as <dir>/in/log.txt) and returns the outcome.
SplitOutcome splitPacked(const TempDir& dir, const std::string& data, const Rule& rule, std::size_t buffer = 0)
{
    // The buffer size goes to splitBytes unchanged. In the loops below, 0 is given next to
    // explicit sizes such as 1 and 7.
    return splitBytes(dir, data, rule, buffer);
}

// True only when the split failed and its description holds text as a substring. A check that uses
// it on a successful result therefore also fails.
bool mentions(const SplitResult& result, const std::string& text)
{
    return result.failure && result.failure->description.find(text) != std::string::npos;
}

// Joins the parts in order, so the written text can be compared with a prefix of the input.
std::string joined(const std::vector<std::string>& parts)
{
    std::string all;
    for (const std::string& p : parts)
        all += p;
    return all;
}

// ---------------------------------------------------------------------------
// The format is known by the first bytes, never by the name.

TEST(CompressionFormats, KnownByTheirFirstBytes)
{
    using namespace std::string_literals;
    // One probe: the leading bytes, the format they must be recognised as, and whether
    // mayBeginMagic should ask for more bytes before deciding.
    struct Case {
        std::string head;
        Compression format;
        bool mayBeMore;  ///< a prefix of some format's magic: more bytes are needed
    } cases[] = {
        {"\x1f\x8b\x08\x00"s, Compression::Gzip, false},
        {"\x1f\x8b"s, Compression::None, true},
        {"\x1f\x8b\x09"s, Compression::None, false},  // not deflate
        {"\x28\xb5\x2f\xfd\x00"s, Compression::Zstd, false},
        {"\x5e\x2a\x4d\x18\x00"s, Compression::Zstd, false},  // a skippable frame
        {"\xfd" "7zXZ\x00\x00"s, Compression::Xz, false},
        {"\xfd" "7zX"s, Compression::None, true},
        {"BZh91AY&SY"s, Compression::Bzip2, false},
        {"BZh9\x17\x72\x45\x38\x50\x90"s, Compression::Bzip2, false},  // an empty stream
        {"BZh5 is how the line begins"s, Compression::None, false},
        {"BZh"s, Compression::None, true},
        {"one\ntw"s, Compression::None, false},
        {""s, Compression::None, true},
    };
    // Every head is checked by both functions. Rows pair a complete magic with a shorter prefix of
    // it: the prefix gives None from compressionFromMagic but true from mayBeginMagic, so a reader
    // must wait instead of treating it as text.
    for (const Case& c : cases) {
        SCOPED_TRACE(showBytes(c.head));
        // Both functions take unsigned bytes. The cast views the string's chars in place, without
        // a copy.
        auto* data = reinterpret_cast<const unsigned char*>(c.head.data());
        EXPECT_EQ(compressionFromMagic(data, c.head.size()), c.format);
        EXPECT_EQ(mayBeginMagic(data, c.head.size()), c.mayBeMore);
    }
}

TEST(CompressionFormats, NamesLevelsAndTheirChecks)
{
    // parseCompression returns true when it refuses, so EXPECT_FALSE marks acceptance. Each
    // accepted name must also set c to its format, and c is reused from row to row.
    Compression c = Compression::None;
    for (auto [text, format] : {std::pair{"gz", Compression::Gzip}, {"gzip", Compression::Gzip},
                                {"zst", Compression::Zstd}, {"zstd", Compression::Zstd}, {"xz", Compression::Xz},
                                {"none", Compression::None}}) {
        EXPECT_FALSE(parseCompression(text, c)) << text;
        EXPECT_EQ(c, format) << text;
    }
    // The refused names include the empty string, an upper-case spelling and bz2. So bzip2 is
    // recognised as input above but cannot be named here.
    for (const char* bad : {"", "bz2", "GZ", "zip", "lzma"})
        EXPECT_TRUE(parseCompression(bad, c)) << bad;

    struct Level {
        Compression format;
        const char* text;
        int expected;  ///< -1: refused
    } levels[] = {
        {Compression::Gzip, "1", 1},  {Compression::Gzip, "9", 9},   {Compression::Gzip, "0", -1},
        {Compression::Gzip, "10", -1}, {Compression::Zstd, " 19 ", 19}, {Compression::Zstd, "20", -1},
        {Compression::Zstd, "0", -1}, {Compression::Xz, "0", 0},      {Compression::Xz, "10", -1},
        {Compression::Xz, "-1", -1},  {Compression::Xz, "x", -1},     {Compression::Xz, "", -1},
        {Compression::None, "3", -1},
    };
    // From these rows: gzip takes 1 and 9 but not 0 or 10. Zstd takes 19, with spaces around it,
    // but not 0 or 20. Xz takes 0 but not 10, -1, letters or empty text. None takes no level at
    // all.
    for (const Level& l : levels) {
        SCOPED_TRACE(nameOf(l.format) + " " + l.text);
        int level = -1;
        // Reason is an optional message. It holds a value exactly when the level text is refused,
        // and only then is level left unchecked.
        Reason reason = parseCompressionLevel(l.text, l.format, level);
        EXPECT_EQ(reason.has_value(), l.expected < 0);
        if (!reason) {
            EXPECT_EQ(level, l.expected);
        }
    }
    // The exact wording is fixed for one refusal: it names the format and the whole range it
    // takes.
    int level = 0;
    EXPECT_EQ(parseCompressionLevel("12", Compression::Gzip, level),
              Reason("The gzip level must be a whole number from 1 to 9."));
}

// ---------------------------------------------------------------------------
// Every format, under every rule, as its text.

TEST(CompressedInput, SplitsAsItsTextWould)
{
    // The text mixes LF and CRLF endings, blank and whitespace-only lines, runs of blank lines,
    // and a last line with no ending, so each rule meets its edge cases.
    const std::u32string text =
        U"alpha\nb one\n\nccc two\r\nb\ndelta\n   \nc echo b\nfoxtrot\n\n\ngolf\nhotel b\nc\nlast";
    // One rule of each kind: line counts, byte sizes, a part count, a text mark, a pattern mark,
    // blank lines, and a header repeated in each part.
    const Rule rules[] = {everyNLines(3),        lineBytes(24),     intoParts(3),
                          atText(U"b"),          atPattern("^c"),   atBlankLines(),
                          withHeader(everyNLines(2), 1)};
    for (Compression format : readableFormats) {
        for (TextFormat textFormat : {TextFormat::Ansi, TextFormat::Utf8, TextFormat::Utf16LE}) {
            const std::string plain = encodeText(text, textFormat);
            // The reference split runs on plain while the engine gets the compressed bytes. The
            // engine must therefore decode before any rule sees text, and it must handle each text
            // encoding afterwards.
            const std::string data = packed(format, plain);
            for (const Rule& rule : rules) {
                // Buffers of 1 and 7 bytes put read boundaries inside characters, CRLF pairs and
                // marks. 0 is run as a further case.
                for (std::size_t buffer : {std::size_t(1), std::size_t(7), std::size_t(0)}) {
                    SCOPED_TRACE(nameOf(format) + ", " + formatName(textFormat) + ", " + describeRule(rule) +
                                 ", buffer " + std::to_string(buffer));
                    TempDir dir;
                    // sameParts compares the engine's names and bytes with what the reference
                    // split makes of the uncompressed text.
                    EXPECT_TRUE(sameParts(splitPacked(dir, data, rule, buffer), referenceSplit(plain, rule)));
                }
            }
        }
    }
}

TEST(CompressedInput, StreamsOneAfterAnotherAndPaddingAreReadAsOne)
{
    const std::string first = numberedLines(300), second = numberedLines(7);
    for (Compression format : readableFormats) {
        for (std::size_t buffer : {std::size_t(1), std::size_t(0)}) {
            SCOPED_TRACE(nameOf(format) + ", buffer " + std::to_string(buffer));
            // Two streams, an empty one between them, zeros after (as tar pads).
            const std::string data =
                packed(format, first) + packed(format, "") + packed(format, second) + std::string(1024, '\0');
            TempDir dir;
            EXPECT_TRUE(sameParts(splitPacked(dir, data, everyNLines(100), buffer),
                                  referenceSplit(first + second, everyNLines(100))));
        }
    }
}

// ---------------------------------------------------------------------------
// Damage: the input fails with the reason and where; the parts written are
// kept, and the last may be short.

TEST(CompressedInput, DamageFailsTheInputAndKeepsWhatWasWritten)
{
    // About 1.6 MiB: several reads and parts, and two bzip2 blocks (the cut
    // one decodes to nothing).
    const std::string plain = numberedLines(150000);
    const Rule rule = everyNLines(20000);
    const std::vector<std::string> expected = referenceSplit(plain, rule);
    // Four kinds of damage: a stream cut at 60 %, one cut to its first 12 bytes, 64 bytes altered
    // in the middle, and text appended after a valid end.
    enum Damage { CutShort, CutInTheHeader, Corrupted, TrailingData };
    for (Compression format : readableFormats) {
        const std::string data = packed(format, plain);
        for (Damage damage : {CutShort, CutInTheHeader, Corrupted, TrailingData}) {
            SCOPED_TRACE(nameOf(format) + ", damage " + std::to_string(damage));
            std::string bad = data;
            switch (damage) {
            // Keeping 60 % of the compressed bytes leaves enough to decode some parts before the
            // end is found missing.
            case CutShort: bad.resize(data.size() * 6 / 10); break;
            case CutInTheHeader: bad.resize(12); break;  // every format's magic, and no more than its header
            case Corrupted:
                // XOR with the nonzero 0x5A changes each of the 64 bytes that starts at the middle
                // of the stream.
                for (std::size_t k = data.size() / 2; k < data.size() / 2 + 64; ++k)
                    bad[k] = char(bad[k] ^ 0x5A);
                break;
            case TrailingData: bad += "text after the end"; break;
            }
            TempDir dir;
            // A 4096-byte buffer spreads reading over many steps, so parts can be written before
            // the damage is reached.
            const SplitOutcome outcome = splitPacked(dir, bad, rule, 4096);
            const SplitResult& r = outcome.result;
            ASSERT_TRUE(r.failure);
            EXPECT_EQ(r.failure->step, SplitStep::DamagedInput) << r.failure->description;
            EXPECT_TRUE(mentions(r, "compressed byte")) << r.failure->description;
            EXPECT_TRUE(mentions(r, nameOf(format))) << r.failure->description;
            // Every file left in out must be a counted part. A failure must not leave a
            // half-written file or one with a temporary name.
            EXPECT_EQ(outcome.parts.size(), r.partsWritten) << "no hidden or half-named part is left";
            if (damage == CutShort || damage == CutInTheHeader) {
                EXPECT_TRUE(mentions(r, "cut short")) << r.failure->description;
            }
            // The description tells the two cases apart: it says no part was written, or it names
            // the last part and warns that it may be incomplete.
            if (r.partsWritten == 0) {
                EXPECT_TRUE(mentions(r, "no part was written")) << r.failure->description;
            } else {
                EXPECT_TRUE(mentions(r, outcome.partNames.back() + ", may be short")) << r.failure->description;
            }
            // What lies before the damage is written, except in bzip2's
            // first block (900 kB of text), which the damage is in.
            const bool nothingBefore =
                damage == CutInTheHeader || (damage == Corrupted && format == Compression::Bzip2);
            // Failing with no parts written holds exactly for the header cut and for bzip2's
            // corruption. Every other damage must yield at least one part.
            EXPECT_EQ(r.partsWritten == 0, nothingBefore);
            if (damage == TrailingData) {
                // The appended text comes after a complete stream. So every expected part is
                // whole, and the failure is reported only after them.
                EXPECT_EQ(outcome.parts, expected) << "everything before the trailing data is written";
            } else if (damage == CutShort) {
                const std::string written = joined(outcome.parts);
                EXPECT_LT(written.size(), plain.size());
                // The decoded output must be a strict prefix of the text: nothing is invented
                // after the cut, and nothing before it is lost or reordered.
                EXPECT_EQ(written, plain.substr(0, written.size())) << "what was decoded is kept, in order";
            }
        }
    }
}

TEST(CompressedInput, AFileThatShrinksWhileReadIsAChangedInput)
{
    TempDir dir;
    const std::string data = packed(Compression::Gzip, numberedLines(60000));
    const fs::path input = dir.write("in/log.txt", data);
    fs::create_directories(dir.path() / "out");
    SplitRequest request = requestFor(dir, everyNLines(1000), 4096);
    bool cut = false;
    // Once more than a third of the compressed bytes are reported done, the file is truncated to
    // half its size. cut makes this happen only once. The split's later reads then find the file
    // shorter than it was when the split began.
    request.onProgress = [&](const SplitProgress& p) {
        if (!cut && p.bytesDone > data.size() / 3) {
            fs::resize_file(input, data.size() / 2);
            cut = true;
        }
    };
    const SplitResult r = splitFile(request);
    ASSERT_TRUE(cut);
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->step, SplitStep::InputChanged) << r.failure->description;
    // The description gives the size the file had when the split began, which is data.size().
    EXPECT_TRUE(mentions(r, "of its " + std::to_string(data.size()) + " bytes")) << r.failure->description;
}

// ---------------------------------------------------------------------------
// A number of parts needs the size: compressed input is copied, decoded, to
// a temporary file first, which is gone afterwards however the split ends.

TEST(CompressedInput, IntoPartsReadsATemporaryCopy)
{
    TempDir dir;
    const fs::path temporary = dir.path() / "tmp";
    TemporaryFolderSet tmpdir(temporary);
    const std::string plain = encodeText(fromUtf8(numberedLines(3000)), TextFormat::Utf8);
    for (Compression format : readableFormats) {
        SCOPED_TRACE(nameOf(format));
        const std::string data = packed(format, plain);
        // The header line is repeated at the top of each of the four parts.
        const Rule rule = withHeader(intoParts(4), 1);
        dir.write("in/log.txt", data);
        fs::remove_all(dir.path() / "out");
        fs::create_directories(dir.path() / "out");
        SplitRequest request = requestFor(dir, rule);
        request.bufferSize = 4096;
        std::vector<SplitProgress> progress;
        request.onProgress = [&](const SplitProgress& p) { progress.push_back(p); };
        SplitOutcome outcome;
        outcome.result = splitFile(request);
        // No splitBytes call is made here, so the outcome is built by hand. partNamesFor(k).back()
        // names the k-th plain part.
        for (int k = 1; k <= int(outcome.result.partsWritten); ++k)
            outcome.parts.push_back(readBytes(dir.path() / "out" / partNamesFor(k).back()));
        outcome.partNames = partNamesFor(outcome.parts.size());
        EXPECT_TRUE(sameParts(outcome, referenceSplit(plain, rule)));
        // Even after a successful split, the temporary folder must be empty again, so the copy was
        // removed.
        EXPECT_TRUE(fs::is_empty(temporary));
        // The copy is the first half of the progress, the split the second.
        ASSERT_FALSE(progress.empty());
        // Progress never goes back when counting passes from the copy to the split.
        for (std::size_t k = 1; k < progress.size(); ++k)
            EXPECT_GE(progress[k].bytesDone, progress[k - 1].bytesDone);
        // Both figures end at the compressed file's size: the progress scale is the input as
        // stored, not the decoded text.
        EXPECT_EQ(progress.back().bytesDone, data.size());
        EXPECT_EQ(progress.back().bytesTotal, data.size());
    }
}

TEST(CompressedInput, ATemporaryCopyThatFailsOrIsStoppedLeavesNothing)
{
    TempDir dir;
    const fs::path temporary = dir.path() / "tmp";
    TemporaryFolderSet tmpdir(temporary);
    const std::string data = packed(Compression::Zstd, numberedLines(100000));
    dir.write("in/log.txt", data);
    fs::create_directories(dir.path() / "out");

    SplitResult r;
    {
        // The limit lasts only for this block, so the stop and reserve splits below run without
        // it.
        FileSizeLimit full(data.size());  // the copy is larger than the compressed file
        r = splitFile(requestFor(dir, intoParts(3)));
    }
    ASSERT_TRUE(r.failure);
    // The failure is reported as NeedsSize and names the folder, which is TMPDIR here. Nothing is
    // left in either folder.
    EXPECT_EQ(r.failure->step, SplitStep::NeedsSize) << r.failure->description;
    EXPECT_TRUE(mentions(r, "temporary file in " + temporary.string())) << r.failure->description;
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
    EXPECT_TRUE(fs::is_empty(temporary));

    // The callback asks for a stop once more than a quarter of the compressed bytes are reported
    // done. The split must then end with no part written.
    std::atomic<bool> stop{false};
    SplitRequest request = requestFor(dir, intoParts(3), 4096);
    request.stopRequested = &stop;
    request.onProgress = [&](const SplitProgress& p) {
        if (p.bytesDone > data.size() / 4)
            stop = true;
    };
    r = splitFile(request);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.partsWritten, 0u);
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
    EXPECT_TRUE(fs::is_empty(temporary));

    // The copy stops before its file system would have less than the
    // reserve free (here more than any has).
    request = requestFor(dir, intoParts(3));
    // 2^62 bytes is 2^42 = 4398046511104 MiB, the figure the description must show. Since no disk
    // has that much free, the copy stops before its first MiB.
    request.temporaryReserve = std::uint64_t(1) << 62;
    r = splitFile(request);
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->step, SplitStep::NeedsSize);
    EXPECT_TRUE(mentions(r, "the copy was stopped after 0 MiB, before it left less than 4398046511104 MiB free"))
        << r.failure->description;
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
    EXPECT_TRUE(fs::is_empty(temporary));
}

TEST(CompressedInput, ADryRunCountsTheTextAndReadsItAgainWithoutACopy)
{
    TempDir dir;
    // A temporary copy would fail: TMPDIR names a file.
    TemporaryFolderSet tmpdir(dir.path() / "tmp");
    // TemporaryFolderSet made the folder. Replacing it with a file makes any temporary copy fail,
    // so the dry run's success shows it makes none.
    fs::remove(dir.path() / "tmp");
    dir.write("tmp", "not a folder");
    const std::string plain = encodeText(fromUtf8(numberedLines(3000)), TextFormat::Utf8);
    const Rule rule = withHeader(intoParts(4), 1);
    const std::vector<std::string> expected = referenceSplit(plain, rule);
    for (Compression format : readableFormats) {
        SCOPED_TRACE(nameOf(format));
        const std::string data = packed(format, plain);
        dir.write("in/log.txt", data);
        SplitRequest request = requestFor(dir, rule, 4096);
        // A dry run reports each part through onPartDone and writes no files.
        request.output = PartOutput::DryRun;
        std::vector<PartInfo> parts;
        request.onPartDone = [&](const PartInfo& part) { parts.push_back(part); };
        std::uint64_t lastDone = 0;
        // Across both readings, progress never falls and never passes the compressed size, so the
        // two readings are not added together.
        request.onProgress = [&](const SplitProgress& p) {
            EXPECT_GE(p.bytesDone, lastDone);
            EXPECT_LE(p.bytesDone, data.size());
            lastDone = p.bytesDone;
        };
        const SplitResult r = splitFile(request);
        ASSERT_FALSE(r.failure) << r.failure->description;
        // bytesRead counts one reading of the compressed file, not the counting pass plus the
        // second reading.
        EXPECT_EQ(r.bytesRead, data.size()) << "the second reading's";
        ASSERT_EQ(parts.size(), expected.size());
        for (std::size_t k = 0; k < parts.size(); ++k) {
            EXPECT_EQ(parts[k].bytes, expected[k].size()) << k;
            // lines must equal the count of '\n' in the expected part.
            EXPECT_EQ(parts[k].lines, std::uint64_t(std::count(expected[k].begin(), expected[k].end(), '\n'))) << k;
        }
        EXPECT_EQ(lastDone, data.size());
    }
}

// ---------------------------------------------------------------------------
// Compressed parts: each a complete file of the format, named with its
// suffix, that the format's reference library reads back as the part.

/// The name of compressed part k of <dir>/in/log.txt.
std::string compressedPartName(std::size_t k, Compression format)
{
    // The format's suffix is added after "txt", so compressed part k has the plain part's name
    // followed by that suffix.
    return partNamesFor(k, "log", "txt" + std::string(compressionSuffix(format))).back();
}

/// The parts of a split with compressed parts, each decoded by the
/// reference library; fails the test on a part that is not valid.
SplitOutcome splitIntoCompressedParts(const TempDir& dir, const std::string& input, const Rule& rule,
                                      Compression format, int level = 0, std::size_t buffer = 0)
{
    // Each call rewrites the input and empties out, so files from an earlier call cannot be taken
    // for this split's parts.
    dir.write("in/log.txt", input);
    fs::remove_all(dir.path() / "out");
    fs::create_directories(dir.path() / "out");
    SplitRequest request = requestFor(dir, rule, buffer);
    request.naming.compression = format;
    request.compressionLevel = level;
    SplitOutcome outcome;
    outcome.result = splitFile(request);
    // Parts are found by probing names from 1 until one is missing. The count follows the files on
    // disk, not partsWritten.
    for (std::size_t k = 1; fs::exists(dir.path() / "out" / compressedPartName(k, format)); ++k) {
        const std::string name = compressedPartName(k, format);
        // The plain name is recorded, so sameParts can compare it with the reference split's
        // uncompressed names.
        outcome.partNames.push_back(partNamesFor(k).back());  // as the uncompressed part is named
        try {
            // unpacked throws when the reference library rejects a part. An empty part is then
            // recorded, so the later parts keep their positions and the comparison also fails.
            outcome.parts.push_back(unpacked(format, readBytes(dir.path() / "out" / name)));
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": " << e.what();
            outcome.parts.push_back({});
        }
    }
    return outcome;
}

TEST(CompressedParts, ReadBackAsTheUncompressedParts)
{
    const std::string small = numberedLines(50);
    // A line of 300 bytes holding the text 30 times: its parts wait for its
    // line end (the smallest buffer forces that).
    std::string longLine;
    // Thirty 10-byte pieces make a 300-byte line. With a 64-byte buffer, the line and each
    // comma-marked part span several reads.
    for (int k = 0; k < 30; ++k)
        longLine += "abcdefghi,";
    const std::string waiting = "start\n" + longLine + "\nend\n";
    struct Case {
        const char* what;
        std::string input;
        Rule rule;
        std::size_t buffer;
    } cases[] = {
        {"lines", small, everyNLines(20), 0},
        {"empty input: one empty part", "", everyNLines(5), 0},
        {"header and a mark", encodeText(fromUtf8(small), TextFormat::Utf16LE), withHeader(lineBytes(200), 2), 0},
        {"parts waiting for their line end", waiting, atText(U","), 64},
    };
    // Every run gets the same 70000 bytes from the fixed seed. The random bytes keep the
    // compressors from shrinking the part much.
    std::string noise(70000, '\0');
    std::mt19937 random(7);
    for (char& c : noise)
        c = char(random());
    for (Compression format : writableFormats) {
        for (const Case& c : cases) {
            SCOPED_TRACE(nameOf(format) + ": " + c.what);
            TempDir dir;
            EXPECT_TRUE(sameParts(splitIntoCompressedParts(dir, c.input, c.rule, format, 0, c.buffer),
                                  referenceSplit(c.input, c.rule)));
        }
        // Every level of the format's range is usable (its ends checked
        // here), on text and on bytes that do not compress.
        for (int level : {levelRange(format).min, levelRange(format).max}) {
            // The cast gives both pointers the same type, so they can share one initializer list.
            for (const std::string* input : {&small, static_cast<const std::string*>(&noise)}) {
                SCOPED_TRACE(nameOf(format) + " level " + std::to_string(level) + (input == &noise ? ", noise" : ""));
                TempDir dir;
                EXPECT_TRUE(sameParts(splitIntoCompressedParts(dir, *input, everyNLines(20), format, level),
                                      referenceSplit(*input, everyNLines(20))));
            }
        }
    }
}

TEST(CompressedParts, LargePartsAreCompressedInPiecesAndKeptInOrder)
{
    // Parts of 2.5 MiB: pieces of 1 MiB (gzip) and 2 MiB (zstd), compressed
    // by as many workers as there are cores.
    const std::string input = numberedLines(500000);  // about 5 MiB
    const Rule rule = lineBytes(2500 * 1024);
    for (Compression format : {Compression::Gzip, Compression::Zstd}) {
        SCOPED_TRACE(nameOf(format));
        TempDir dir;
        EXPECT_TRUE(sameParts(splitIntoCompressedParts(dir, input, rule, format, levelRange(format).min),
                              referenceSplit(input, rule)));
    }
}

TEST(CompressedParts, MeasuredAfterCompressionEachPartIsWithinItsSizeAndNearIt)
{
    // Log lines of random words (they compress some fourfold), a header,
    // and one line of random bytes that alone compresses to more than the
    // size, where it stands alone.
    std::mt19937 random(11);
    const char* const words[] = {"alpha", "beta", "request", "GET", "/index", "200", "user", "ok", "latency"};
    std::string input = "time,level,message\n";
    for (int line = 0; input.size() < 1200 * 1024; ++line) {
        input += std::to_string(line) + ",INFO,";
        for (int w = 0, n = 3 + int(random() % 12); w < n; ++w)
            input += std::string(words[random() % std::size(words)]) + char('a' + random() % 26) + " ";
        input += "\n";
        if (line == 3000) {
            for (int k = 0; k < 70000; ++k)
                input += char('!' + random() % 90);
            input += "\n";
        }
    }
    // 48 KiB is the limit on each part's compressed file, not on its text.
    const std::uint64_t size = 48 * 1024;
    struct Case {
        Compression format;
        int level;
        std::uint64_t maxLines;
    } cases[] = {{Compression::Gzip, 0, 0}, {Compression::Zstd, 0, 0}, {Compression::Xz, 1, 0},
                 {Compression::Gzip, 1, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.format) + ", lines " + std::to_string(c.maxLines));
        Rule rule = withHeader(lineBytes(size, c.maxLines), 1);
        // compressedSize measures the byte limit against the compressed file. The engine must
        // therefore compress as it goes to know where a part ends.
        rule.compressedSize = true;
        TempDir dir;
        dir.write("in/log.txt", input);
        fs::create_directories(dir.path() / "out");
        SplitRequest request = requestFor(dir, rule);
        request.naming.compression = c.format;
        request.compressionLevel = c.level;
        std::vector<PartInfo> told, planned;
        request.onPartDone = [&](const PartInfo& part) { told.push_back(part); };
        const SplitResult result = splitFile(request);
        ASSERT_TRUE(result.ok()) << result.failure->description;
        ASSERT_GT(result.partsWritten, 5u);

        std::string body;
        bool nextAlone = false;  // the part before a line that stands alone ends where it must
        // Parts are walked from last to first, so nextAlone tells whether the following part stood
        // alone. body is rebuilt by inserting each part's text at the front.
        for (std::uint64_t k = result.partsWritten; k >= 1; --k) {
            const fs::path file = dir.path() / "out" / compressedPartName(k, c.format);
            const std::uint64_t bytes = fs::file_size(file);
            const std::string text = unpacked(c.format, readBytes(file));
            // Every part must begin with the 19-byte header line. That line is removed before the
            // bodies are joined.
            ASSERT_EQ(text.rfind("time,level,message\n", 0), 0u) << file;
            body.insert(0, text.substr(19));
            EXPECT_EQ(told[k - 1].compressedBytes, bytes) << file;
            // A part over the limit is allowed only if it holds the header and one line, which
            // here is the random-byte line.
            const bool alone = bytes > size && std::count(text.begin(), text.end(), '\n') == 2;  // header, one line
            if (!alone)
                EXPECT_LE(bytes, size) << file;
            // The 90 % fill is not required of the last part, of the part just before a lone line,
            // or when a line limit can end parts early.
            if (k < result.partsWritten && !alone && !nextAlone && c.maxLines == 0)
                EXPECT_GE(bytes, size * 9 / 10) << file << " is less than 90 % full";
            if (c.maxLines)
                EXPECT_LE(std::count(text.begin(), text.end(), '\n'), std::ptrdiff_t(c.maxLines) + 1) << file;
            nextAlone = alone;
        }
        // The joined bodies must equal the input without its header: no line is lost, repeated or
        // reordered.
        EXPECT_EQ(body, input.substr(19));

        // The dry run compresses to tell the same sizes.
        request.output = PartOutput::DryRun;
        // Replacing onPartDone sends the dry run's sizes to planned, so they can be compared with
        // the real run's, part by part.
        request.onPartDone = [&](const PartInfo& part) { planned.push_back(part); };
        ASSERT_TRUE(splitFile(request).ok());
        ASSERT_EQ(planned.size(), told.size());
        for (std::size_t k = 0; k < told.size(); ++k)
            EXPECT_EQ(planned[k].compressedBytes, told[k].compressedBytes) << "part " << k + 1;
    }
}

TEST(CompressedParts, AFailedWriteLeavesNothingAndAStopKeepsEachPartWhole)
{
    const std::string input = numberedLines(200000);
    const Rule rule = everyNLines(50000);
    for (Compression format : writableFormats) {
        SCOPED_TRACE(nameOf(format));
        TempDir dir;
        dir.write("in/log.txt", input);
        fs::create_directories(dir.path() / "out");
        SplitRequest request = requestFor(dir, rule, 4096);
        request.naming.compression = format;
        SplitResult r;
        {
            // With a 1024-byte limit, no part fits. The failure must remove whatever was partly
            // written.
            FileSizeLimit full(1024);  // no compressed part fits
            r = splitFile(request);
        }
        ASSERT_TRUE(r.failure);
        EXPECT_TRUE(mentions(r, "left out")) << r.failure->description;
        EXPECT_TRUE(fs::is_empty(dir.path() / "out")) << "no part and no temporary file";

        // A stop keeps the part in hand as a complete compressed file.
        std::atomic<bool> stop{false};
        request.stopRequested = &stop;
        // The callback asks for a stop once more than a third of the input bytes are reported
        // done.
        request.onProgress = [&](const SplitProgress& p) {
            if (p.bytesDone > input.size() / 3)
                stop = true;
        };
        r = splitFile(request);
        ASSERT_TRUE(r.stopped);
        ASSERT_GE(r.partsWritten, 2u);
        // lastPart holds the compressed file's full path, including its suffix.
        EXPECT_EQ(r.lastPart, (dir.path() / "out" / compressedPartName(r.partsWritten, format)).string());
        std::string all;
        for (std::uint64_t k = 1; k <= r.partsWritten; ++k)
            all += unpacked(format, readBytes(dir.path() / "out" / compressedPartName(k, format)));
        // Every kept part must decode, and together they form a prefix of the input. So the part
        // in hand at the stop was finished as a valid stream.
        EXPECT_EQ(all, input.substr(0, all.size()));
    }
}

}  // namespace
