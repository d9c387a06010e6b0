// SPDX-License-Identifier: GPL-3.0-or-later
// Checksum lists: a split writes one beside its parts; checking reads every
// part against it; a join gives the input back byte for byte, and refuses
// (writing nothing) when a part or the list was damaged.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "packing.h"
#include "reference_split.h"
#include "split/checksums/checksum_list.h"
#include "split/base/file_id.h"
#include "split/checksums/join.h"
#include "split/checksums/sha256.h"
#include "split/split_engine.h"
#include "split_harness.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace lattisaw;
using namespace lattisaw::test;

namespace {

/// Hashes streams of any length on the second thread while it lives.
struct HashingThreadAlways {
    // Sets the background hashing threshold to 0 while it lives, so streams of every length are
    // hashed on the second thread; the destructor sets it to 8 MiB (8 * 1024 * 1024 bytes) rather
    // than to whatever it was before.
    HashingThreadAlways() { setBackgroundHashingAfter(0); }
    ~HashingThreadAlways() { setBackgroundHashingAfter(8 * 1024 * 1024); }
};

// All six text formats; the byte-order tests loop over each of them.
const TextFormat allFormats[] = {TextFormat::Ansi,    TextFormat::Utf8,    TextFormat::Utf16LE,
                                 TextFormat::Utf16BE, TextFormat::Utf32LE, TextFormat::Utf32BE};

/// CRLF and LF lines, an empty one, letters outside ASCII and beyond the
/// BMP, a quoted field with a line break (one record, two lines), lines the
/// pattern matches, and a last line without a line end.
const char32_t* const sampleText =
    U"id,name\r\nanna,\u00C5sa\n\nbob,\u00DF\r\n#carl,\U0001F600\n\"dee\n#x\",y\n#eve\nlast";

// What a split with a list leaves behind: its result, the output folder and the path where the
// list is expected.
struct Listed {
    SplitResult result;
    fs::path out;
    fs::path list;
};

/// Splits <dir>/in/log.txt into <dir>/out/ with a checksum list (the
/// request changed by adjust, when given).
Listed splitWithList(const TempDir& dir, std::string_view input, const Rule& rule, std::size_t bufferSize = 0,
                     const std::function<void(SplitRequest&)>& adjust = {})
{
    dir.write("in/log.txt", input);
    Listed listed;
    listed.out = dir.path() / "out";
    // The output folder is emptied and made again, so parts of an earlier split in the same
    // temporary folder cannot be taken for this one's.
    fs::remove_all(listed.out);
    fs::create_directories(listed.out);
    SplitRequest request = requestFor(dir, rule, bufferSize);
    // The list is switched on before adjust runs, so a caller's adjustment applies on top of it.
    request.checksumList = true;
    if (adjust)
        adjust(request);
    listed.result = splitFile(request);
    // The list is expected in the output folder under the input's name plus ".parts.sha256"; with
    // a prefix set the name changes, as the escaping test shows, so this path holds only for the
    // default naming.
    listed.list = listed.out / "log.txt.parts.sha256";
    return listed;
}

CheckRequest checkOf(const fs::path& list, std::size_t bufferSize = 0)
{
    CheckRequest request;
    request.listPath = list.string();
    // A buffer size of 0 asks for the default read size.
    request.bufferSize = bufferSize;
    return request;
}

JoinResult joinTo(const fs::path& list, const fs::path& output, bool replace = false, std::size_t bufferSize = 0)
{
    JoinRequest request;
    // JoinRequest is a CheckRequest with more fields: assigning through the base reference fills
    // in the list path and buffer size, leaving the join's own fields to be set after.
    static_cast<CheckRequest&>(request) = checkOf(list, bufferSize);
    request.output = output.string();
    request.replaceExisting = replace;
    return joinParts(request);
}

/// The part lines of a list: name -> hash.
std::vector<std::pair<std::string, std::string>> entriesOf(const fs::path& list)
{
    // Keeps the part lines, skipping empty lines and head lines that start with '#': the hash is
    // the first 64 characters and the name begins at 66, after the two separator characters.
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream in(readBytes(list));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            entries.emplace_back(line.substr(66), line.substr(0, 64));
    return entries;
}

/// The names in a folder, hidden ones (a temporary file left behind) too.
std::vector<std::string> namesIn(const fs::path& folder)
{
    // Unlike the helper in the samples tests this throws on a missing folder, and it lists hidden
    // names too, so a leftover temporary file shows up.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Names the compression for trace messages, "plain" for none.
std::string nameOf(Compression c) { return c == Compression::None ? "plain" : std::string(compressionName(c)); }

// Turns every LF into CRLF, to write a list with Windows line ends.
std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Replaces the first occurrence only; when the text is absent it records a test failure and
// returns the text unchanged, so the test goes on and fails again where the damage was expected.
std::string replaceLine(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

}  // namespace

// ---------------------------------------------------------------------------
// Every rule that keeps bytes in order, with and without a header, in every
// mark: the list checks as sha256sum checks it, and the join is the input.

TEST(ChecksumList, EveryRuleThatKeepsBytesJoinsBackInEveryMark)
{
    // Four rules, each also with CSV parsing, all of which keep the input's bytes in order in the
    // parts.
    const Rule rules[] = {everyNLines(2),         lineBytes(24),         intoParts(3),         atPattern("^#"),
                          asCsv(everyNLines(2)), asCsv(lineBytes(24)), asCsv(intoParts(3)), asCsv(atPattern("^#"))};
    for (const Rule& base : rules) {
        // Without a header and with one header line, so the header repeated in later parts is also
        // covered.
        for (std::uint64_t header : {0u, 1u}) {
            const Rule rule = withHeader(base, header);
            for (TextFormat format : allFormats) {
                // Tiny reads hashed on the second thread, and the default inline.
                for (std::size_t bufferSize : {std::size_t(3), std::size_t(0)}) {
                    SCOPED_TRACE(describeRule(rule) + (rule.csv ? " --csv, " : ", ") + formatName(format) + ", buffer " +
                                 std::to_string(bufferSize));
                    // The threaded mode is set only for the tiny buffer and ends with the loop's
                    // iteration, when the optional goes out of scope.
                    std::optional<HashingThreadAlways> threaded;
                    if (bufferSize > 0)
                        threaded.emplace();
                    TempDir dir;
                    const std::string input = encodeText(sampleText, format);
                    const Listed listed = splitWithList(dir, input, rule, bufferSize);
                    ASSERT_TRUE(listed.result.ok()) << listed.result.failure->description;
                    // The result names the list where it was written.
                    EXPECT_EQ(listed.result.checksumList, listed.list.string());

                    // What sha256sum -c does: each named file has the listed hash.
                    const auto entries = entriesOf(listed.list);
                    std::vector<std::string> names;
                    // Reads each listed part and compares its SHA-256 with the listed hash, as a
                    // plain sha256sum -c check would.
                    for (const auto& [name, hash] : entries) {
                        const std::string bytes = readBytes(listed.out / name);
                        EXPECT_EQ(hash, sha256Of(bytes.data(), bytes.size())) << name;
                        names.push_back(name);
                    }
                    // The listed names are exactly the parts written, in order.
                    EXPECT_EQ(names, partNamesFor(listed.result.partsWritten));
                    EXPECT_GT(entries.size(), 1u) << "more than one part, so that something is left out";

                    // verifyParts is given the same buffer size, so the check also reads in tiny
                    // pieces on the second thread.
                    const VerifyResult verified = verifyParts(checkOf(listed.list, bufferSize));
                    EXPECT_TRUE(verified.ok()) << verified.listProblem.value_or("") << verified.joinProblem.value_or("");
                    EXPECT_EQ(verified.partsChecked, entries.size());
                    // No file beyond the last listed part is reported.
                    EXPECT_TRUE(verified.notListed.empty());

                    const JoinResult joined = joinTo(listed.list, dir.path() / "joined.txt", false, bufferSize);
                    ASSERT_TRUE(joined.ok()) << joined.failure.value_or("stopped");
                    EXPECT_EQ(readBytes(dir.path() / "joined.txt"), input);
                    // The join reports the number of bytes written, equal to the input's size.
                    EXPECT_EQ(joined.bytes, input.size());
                }
            }
        }
    }
}

// Parts without the mark in each, names from a template with folders, and
// the files of a key rule or of round robin: listed so that sha256sum -c
// checks them in the output folder, checked, and joined where they join;
// in format 2 (which an older reader refuses) only where one would take the
// parts wrongly.
TEST(ChecksumList, MovedMarksFoldersAndFilesByKeyAreListedAsTheyAre)
{
    // open returns a reason on failure and nothing on success, hence the check that it is false.
    const auto headOf = [](const Listed& listed) {
        ChecksumListReader reader;
        EXPECT_FALSE(reader.open(listed.list.string()));
        return reader.head();
    };
    // Counts the listed parts, checking each one's hash against its bytes as sha256sum -c would.
    const auto checkedAsSha256sumDoes = [](const Listed& listed) {
        std::uint64_t n = 0;
        for (const auto& [name, hash] : entriesOf(listed.list)) {
            const std::string bytes = readBytes(listed.out / name);
            EXPECT_EQ(hash, sha256Of(bytes.data(), bytes.size())) << name;
            ++n;
        }
        return n;
    };
    // Three formats, three rules, two mark places and two templates: 36 splits, each with a buffer
    // of 5 bytes.
    for (TextFormat format : {TextFormat::Utf8, TextFormat::Utf16BE, TextFormat::Utf32LE})
        for (const Rule& rule : {everyNLines(2), withHeader(lineBytes(40, 2), 1), asCsv(intoParts(3))})
            for (MarkPlace place : {MarkPlace::First, MarkPlace::None})
                for (const char* nameTemplate : {"", "{n}/{stem}.{ext}"}) {
                    SCOPED_TRACE(describeRule(rule) + ", " + formatName(format) + ", mark place " +
                                 std::to_string(int(place)) + ", template " + nameTemplate);
                    TempDir dir;
                    const std::string input = encodeText(sampleText, format);
                    const Listed listed = splitWithList(dir, input, rule, 5, [&](SplitRequest& r) {
                        r.markPlace = place;
                        r.naming.nameTemplate = nameTemplate;
                    });
                    ASSERT_TRUE(listed.result.ok()) << listed.result.failure->description;
                    // Every combination in this loop is expected to write format 2.
                    EXPECT_EQ(headOf(listed).format, 2);
                    // The count of listed parts whose hash matches must equal the number of parts
                    // written.
                    EXPECT_EQ(checkedAsSha256sumDoes(listed), listed.result.partsWritten);
                    const VerifyResult verified = verifyParts(checkOf(listed.list, 5));
                    EXPECT_TRUE(verified.ok()) << verified.listProblem.value_or("") << verified.joinProblem.value_or("");
                    const JoinResult joined = joinTo(listed.list, dir.path() / "joined.txt", false, 5);
                    ASSERT_TRUE(joined.ok()) << joined.failure.value_or("stopped");
                    EXPECT_EQ(readBytes(dir.path() / "joined.txt"), input);
                }

    // Files that do not join: checked, never joined; numbered ones in
    // format 1 when nothing else asks for 2.
    struct Case {
        Rule rule;
        const char* nameTemplate;
        int format;
        const char* firstName;
    };
    // A CSV split by field 1 with a header and at most one line per part, and a CSV split by field
    // 2 into three buckets.
    Rule capped = withHeader(asCsv(byField(1)), 1);
    capped.maxLines = 1;
    Rule buckets = asCsv(byField(2));
    buckets.buckets = 3;
    // Each case gives the format expected and the first listed name; only round robin with plain
    // numbered names stays in format 1.
    const Case cases[] = {
        {capped, "k={key}/part-{n}.csv", 2, "k=anna/part-0001.csv"},
        {withHeader(asCsv(byField(1)), 1), "", 2, "log-anna.txt"},
        {roundRobin(3), "", 1, "log-0001.txt"},
        {buckets, "b{n}/{stem}.{ext}", 2, "b0001/log.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describeRule(c.rule) + ", template " + c.nameTemplate);
        TempDir dir;
        const Listed listed = splitWithList(dir, encodeText(sampleText, TextFormat::Utf8), c.rule, 0,
                                            [&](SplitRequest& r) { r.naming.nameTemplate = c.nameTemplate; });
        ASSERT_TRUE(listed.result.ok()) << listed.result.failure->description;
        const ChecksumListHead head = headOf(listed);
        EXPECT_EQ(head.format, c.format);
        // The head marks these lists as not joinable, while checking them still succeeds.
        EXPECT_FALSE(head.joinable());
        EXPECT_EQ(checkedAsSha256sumDoes(listed), listed.result.partsWritten);
        EXPECT_EQ(entriesOf(listed.list).front().first, c.firstName);
        const VerifyResult verified = verifyParts(checkOf(listed.list));
        EXPECT_TRUE(verified.ok()) << verified.listProblem.value_or("");
        EXPECT_EQ(verified.partsChecked, listed.result.partsWritten);
        const JoinResult joined = joinTo(listed.list, dir.path() / "joined.txt");
        ASSERT_TRUE(joined.failure);
        // The join refuses with "cannot be joined" and leaves no file at the target.
        EXPECT_NE(joined.failure->find("cannot be joined"), std::string::npos) << *joined.failure;
        EXPECT_FALSE(fs::exists(dir.path() / "joined.txt"));
    }
}

// Compressed parts are listed as the files written, and joined decompressed;
// a compressed input is listed and joined as its text, under its name
// without the suffix, as its parts are named.
TEST(ChecksumList, CompressedInputAndPartsJoinBackAsTheText)
{
    struct Case {
        Compression input, parts;
        Rule rule;
    };
    // Compression on the parts only, on the input only, or on both with different methods; each
    // case runs with a 3-byte buffer and with the default.
    const Case cases[] = {
        {Compression::None, Compression::Gzip, withHeader(everyNLines(2), 1)},
        {Compression::None, Compression::Zstd, asCsv(lineBytes(24))},
        {Compression::None, Compression::Xz, atPattern("^#")},
        {Compression::Gzip, Compression::None, withHeader(everyNLines(2), 1)},
        {Compression::Zstd, Compression::None, intoParts(3)},  // -n reads a temporary copy of the text
        {Compression::Bzip2, Compression::Gzip, withHeader(intoParts(3), 1)},
    };
    for (const Case& c : cases) {
        for (std::size_t bufferSize : {std::size_t(3), std::size_t(0)}) {
            SCOPED_TRACE(nameOf(c.input) + " in, " + nameOf(c.parts) + " parts, " + describeRule(c.rule) +
                         ", buffer " + std::to_string(bufferSize));
            TempDir dir;
            const std::string text = encodeText(sampleText, TextFormat::Utf16LE);
            // The input file carries the suffix of its own compression, yet the list is expected
            // to name it log.txt.
            const std::string inputName = "log.txt" + std::string(compressionSuffix(c.input));
            // A compressed input is written packed; a plain one is written as the UTF-16LE text
            // itself.
            dir.write("in/" + inputName, c.input == Compression::None ? text : packed(c.input, text));
            fs::create_directories(dir.path() / "out");
            SplitRequest request = requestFor(dir, c.rule, bufferSize);
            // The input is given explicitly, since the file written carries the compression
            // suffix.
            request.inputPath = (dir.path() / "in" / inputName).string();
            request.naming.compression = c.parts;
            request.checksumList = true;
            const SplitResult result = splitFile(request);
            ASSERT_TRUE(result.ok()) << result.failure->description;
            const fs::path list = dir.path() / "out" / "log.txt.parts.sha256";
            EXPECT_EQ(result.checksumList, list.string());

            const std::string head = readBytes(list);
            // The head gives the input's name, the size of its decompressed text, and a compress
            // line only when the parts are compressed.
            EXPECT_NE(head.find("# input: log.txt\n"), std::string::npos) << head;
            EXPECT_NE(head.find("# size: " + std::to_string(text.size()) + "\n"), std::string::npos) << head;
            EXPECT_EQ(head.find("# compress: ") != std::string::npos, c.parts != Compression::None) << head;
            const auto entries = entriesOf(list);
            ASSERT_GT(entries.size(), 1u);
            for (const auto& [name, hash] : entries) {
                // Every listed name ends with the parts' compression suffix, and its hash is of
                // the compressed bytes as stored.
                EXPECT_EQ(name.substr(name.size() - compressionSuffix(c.parts).size()), compressionSuffix(c.parts));
                const std::string bytes = readBytes(dir.path() / "out" / name);  // as sha256sum -c reads them
                EXPECT_EQ(hash, sha256Of(bytes.data(), bytes.size())) << name;
            }

            const VerifyResult verified = verifyParts(checkOf(list, bufferSize));
            EXPECT_TRUE(verified.ok()) << verified.listProblem.value_or("") << verified.joinProblem.value_or("");
            const JoinResult joined = joinTo(list, dir.path() / "back", false, bufferSize);
            ASSERT_TRUE(joined.ok()) << joined.failure.value_or("stopped");
            // The join decompresses the parts and gives back the text, not the packed input.
            EXPECT_EQ(readBytes(dir.path() / "back"), text);
        }
    }
}

TEST(ChecksumList, ADamagedCompressedPartIsNamedAndNothingIsJoined)
{
    TempDir dir;
    // Four thousand lines in parts of a thousand make four gzip parts; the second is damaged
    // below.
    dir.write("in/log.txt", numberedLines(4000));
    fs::create_directories(dir.path() / "out");
    SplitRequest request = requestFor(dir, everyNLines(1000));
    request.naming.compression = Compression::Gzip;
    request.checksumList = true;
    ASSERT_TRUE(splitFile(request).ok());
    const fs::path list = dir.path() / "out" / "log.txt.parts.sha256";
    const fs::path part = dir.path() / "out" / "log-0002.txt.gz";
    const std::string whole = readBytes(part);

    // Changed in transit: its digest is not the list's.
    std::string changed = whole;
    // Flipping one bit in the middle byte changes the file's digest, so the join names the part as
    // changed and writes nothing.
    changed[changed.size() / 2] ^= 0x20;
    dir.write("out/log-0002.txt.gz", changed);
    JoinResult joined = joinTo(list, dir.path() / "back");
    ASSERT_FALSE(joined.ok());
    ASSERT_TRUE(joined.badPart);
    EXPECT_EQ(joined.badPart->state, PartState::Changed);
    EXPECT_NE(joined.failure->find("log-0002.txt.gz"), std::string::npos) << *joined.failure;
    EXPECT_FALSE(fs::exists(dir.path() / "back"));

    // Cut short, with the list edited to match: the digest holds, the data
    // does not decompress.
    const std::string cut = whole.substr(0, whole.size() / 2);
    dir.write("out/log-0002.txt.gz", cut);
    const std::string oldHash = sha256Of(whole.data(), whole.size());
    // The list's hash for the part is replaced by the hash of the cut file, so the digest matches
    // and only decompression can find the damage.
    dir.write("out/log.txt.parts.sha256", replaceLine(readBytes(list), oldHash, sha256Of(cut.data(), cut.size())));
    const VerifyResult verified = verifyParts(checkOf(list));
    EXPECT_FALSE(verified.ok());
    // Checking counts one bad part; the join names it unreadable, with "cannot be decompressed" in
    // its failure.
    EXPECT_EQ(verified.badParts, 1u);
    joined = joinTo(list, dir.path() / "back");
    ASSERT_TRUE(joined.badPart);
    EXPECT_EQ(joined.badPart->state, PartState::Unreadable);
    EXPECT_NE(joined.failure->find("cannot be decompressed"), std::string::npos) << *joined.failure;
    EXPECT_FALSE(fs::exists(dir.path() / "back"));
}

TEST(ChecksumList, HeadSaysWhatAJoinNeeds)
{
    TempDir dir;
    // A UTF-8 byte-order mark, a header line "id\r\n" of 4 bytes, and three data lines; every 2
    // lines with one header line gives two parts.
    const std::string input = "\xEF\xBB\xBFid\r\n1\n2\n3\n";
    const Listed listed = splitWithList(dir, input, withHeader(everyNLines(2), 1));
    ASSERT_TRUE(listed.result.ok());
    const std::string part1 = readBytes(listed.out / "log-0001.txt");
    const std::string part2 = readBytes(listed.out / "log-0002.txt");
    // The second part repeats the mark and the header before its one data line.
    EXPECT_EQ(part2, "\xEF\xBB\xBFid\r\n3\n");
    // The exact list text: the head lines in this order, then one sha256sum line per part with two
    // spaces before the name.
    EXPECT_EQ(readBytes(listed.list), "# lattisaw-split checksum list, format 1\n"
                                      "# input: log.txt\n"
                                      "# size: " + std::to_string(input.size()) + "\n"
                                      "# sha256: " + sha256Of(input.data(), input.size()) + "\n"
                                      "# rule: -l 2 --header 1\n"
                                      "# mark: EF BB BF\n"
                                      "# header-bytes: 4\n"
                                      "# digits: 4\n"
                                      "# start: 1\n"
                                      "# join: yes\n"
                                      "# parts: 2\n" +
                                          sha256Of(part1.data(), part1.size()) + "  log-0001.txt\n" +
                                          sha256Of(part2.data(), part2.size()) + "  log-0002.txt\n");

    ChecksumListReader reader;
    ASSERT_EQ(reader.open(listed.list.string()), std::nullopt);
    // The bytes each later part adds are the 3-byte mark plus the 4 header bytes: 3 + 4 = 7.
    EXPECT_EQ(reader.head().partOverhead(), 3u + 4u);
    EXPECT_EQ(reader.head().rule, "-l 2 --header 1");
    EXPECT_TRUE(reader.head().joinable());
}

TEST(ChecksumList, NamesAndPrefixesAreEscapedAndReadBack)
{
    TempDir dir;
    // A name holding a backslash and a line break, which a sha256sum line must escape.
    const std::string odd = "a\\b\nc.txt";
    dir.write("in/" + odd, "x\ny\n");
    fs::create_directories(dir.path() / "out");
    SplitRequest request = requestFor(dir, everyNLines(1));
    request.inputPath = (dir.path() / "in" / odd).string();
    request.checksumList = true;
    SplitResult result = splitFile(request);
    ASSERT_TRUE(result.ok()) << result.failure->description;
    const fs::path list = dir.path() / "out" / (odd + ".parts.sha256");
    const std::string text = readBytes(list);
    // In the list the backslash is doubled and the line break written as \n, both in the input
    // line and in part names.
    EXPECT_NE(text.find("# input: a\\\\b\\nc.txt\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  a\\\\b\\nc-0002.txt\n"), std::string::npos) << text;
    // As sha256sum does, a line with an escaped name starts with a backslash, right after the
    // previous line's end.
    EXPECT_NE(text.find("\n\\"), std::string::npos) << "a line with an escaped name begins with a backslash";

    // Joining into a folder writes the input's name inside it; here that is the output folder
    // itself, beside the parts.
    const JoinResult joined = joinTo(list, dir.path() / "out");
    ASSERT_TRUE(joined.ok()) << joined.failure.value_or("stopped");
    EXPECT_EQ(joined.outputPath, (dir.path() / "out" / odd).string()) << "into the folder, under the input's name";
    EXPECT_EQ(readBytes(dir.path() / "out" / odd), "x\ny\n");

    request.inputPath = (dir.path() / "in" / odd).string();
    // With prefix "piece", 2 digits and start 7, the list is named after the prefix, and it still
    // checks and joins.
    request.naming.prefix = "piece";
    request.naming.digits = 2;
    request.naming.start = 7;
    result = splitFile(request);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.checksumList, (dir.path() / "out" / "piece.parts.sha256").string());
    EXPECT_TRUE(verifyParts(checkOf(result.checksumList)).ok());
    EXPECT_TRUE(joinTo(result.checksumList, dir.path() / "again.txt").ok());
    EXPECT_EQ(readBytes(dir.path() / "again.txt"), "x\ny\n");
}

// ---------------------------------------------------------------------------
// Rules whose parts do not give the input back: the list says why, checking
// still works, a join refuses.

TEST(ChecksumList, PartsThatDoNotJoinBackAreCheckedButNotJoined)
{
    struct Case {
        const char* what;
        Rule rule;
        bool filter;
        const char* reason;
    } cases[] = {
        {"-s adds line ends", atText(U"x"), false, "-s"},
        {"-p leaves out blank lines", atBlankLines(), false, "-p"},
        {"--filter writes no part files", everyNLines(1), true, "--filter"},
    };
    // A read of 2 bytes puts the occurrence in a line longer than a read:
    // the parts after it wait for the line's end, and are hashed as made.
    for (const Case& c : cases) {
        for (std::size_t bufferSize : {std::size_t(2), std::size_t(0)}) {
            SCOPED_TRACE(std::string(c.what) + ", buffer " + std::to_string(bufferSize));
            TempDir dir;
            // "axbxx\n\nc\n" holds the split text x three times in its first line and has a blank
            // line, so -s and -p both change what the parts hold.
            dir.write("in/log.txt", "axbxx\n\nc\n");
            fs::create_directories(dir.path() / "out");
            SplitRequest request = requestFor(dir, c.rule, bufferSize);
            request.checksumList = true;
            if (c.filter) {
                request.output = PartOutput::Filter;
                // The filter command writes each part to the file named by FILE, so the list has
                // something to hash.
                request.filterCommand = "cat > \"$FILE\"";
            }
            const SplitResult result = splitFile(request);
            ASSERT_TRUE(result.ok()) << result.failure->description;
            const fs::path list = result.checksumList;
            const std::string text = readBytes(list);
            // The head says "# join: no: " followed by the reason.
            const std::size_t join = text.find("# join: no: ");
            ASSERT_NE(join, std::string::npos) << text;
            // The reason must appear before that line's end, not only somewhere later in the list.
            EXPECT_LT(text.find(c.reason, join), text.find('\n', join)) << text;

            const VerifyResult verified = verifyParts(checkOf(list));
            EXPECT_TRUE(verified.ok()) << verified.listProblem.value_or("");
            // Checking still succeeds and covers every part written.
            EXPECT_EQ(verified.partsChecked, result.partsWritten);

            const JoinResult joined = joinTo(list, dir.path() / "joined.txt");
            ASSERT_TRUE(joined.failure);
            // The join's failure gives the same reason and leaves no file.
            EXPECT_NE(joined.failure->find(c.reason), std::string::npos) << *joined.failure;
            EXPECT_FALSE(fs::exists(dir.path() / "joined.txt"));
        }
    }
}

// ---------------------------------------------------------------------------
// Damage: each is named, checking fails, a join writes nothing.

TEST(ChecksumList, DamageIsNamedAndAJoinWritesNothing)
{
    using Damage = void (*)(const fs::path& out, const fs::path& list);
    // Each case damages either a part or the list after a clean split, and names the text expected
    // in the findings and in the join's failure.
    struct Case {
        const char* what;
        Damage damage;
        const char* named;  ///< in the check's finding and the join's failure
        bool partDamage;    ///< a part is bad (else the list is)
    } cases[] = {
        {"a part missing", [](const fs::path& out, const fs::path&) { fs::remove(out / "log-0002.txt"); },
         "log-0002.txt: missing", true},
        {"a byte changed",
         [](const fs::path& out, const fs::path&) {
             std::string bytes = readBytes(out / "log-0002.txt");
             // Flips the lowest bit of the second byte of part 2.
             bytes[1] ^= 1;
             writeBytes(out / "log-0002.txt", bytes);
         },
         "log-0002.txt: changed", true},
        {"a part cut short",
         [](const fs::path& out, const fs::path&) { fs::resize_file(out / "log-0002.txt", 2); },
         "log-0002.txt: changed", true},
        {"a byte added",
         [](const fs::path& out, const fs::path&) { writeBytes(out / "log-0003.txt", readBytes(out / "log-0003.txt") + "\n"); },
         "log-0003.txt: changed", true},
        {"two parts changed: the first is named",
         [](const fs::path& out, const fs::path&) {
             // Part 3 is changed before part 2, yet part 2, the first in list order, is the one
             // named.
             writeBytes(out / "log-0003.txt", "x");
             writeBytes(out / "log-0002.txt", "y");
         },
         "log-0002.txt: changed", true},
        {"a folder at a part's name",
         [](const fs::path& out, const fs::path&) {
             fs::remove(out / "log-0002.txt");
             // A folder at the part's name gives "cannot be read" rather than "missing".
             fs::create_directory(out / "log-0002.txt");
         },
         "log-0002.txt: cannot be read", true},
        {"a part's hash edited in the list",
         [](const fs::path&, const fs::path& list) {
             const auto entries = entriesOf(list);
             std::string edited = entries[1].second;
             // Flips the first hex digit between '0' and '1', so the edited hash differs from the
             // real one.
             edited[0] = edited[0] == '0' ? '1' : '0';
             writeBytes(list, replaceLine(readBytes(list), entries[1].second, edited));
         },
         "log-0002.txt: changed", true},
        {"a part's line removed from the list",
         [](const fs::path&, const fs::path& list) {
             const auto entries = entriesOf(list);
             // Removes part 2's whole line, so part 3's line takes its place.
             writeBytes(list, replaceLine(readBytes(list), entries[1].second + "  log-0002.txt\n", ""));
         },
         "names log-0003.txt where part 2 of the split, log-0002.txt, belongs", false},
        {"a part listed twice",
         [](const fs::path&, const fs::path& list) {
             const auto entries = entriesOf(list);
             const std::string line = entries[0].second + "  log-0001.txt\n";
             // Doubles part 1's line, so part 1 is named again where part 2 belongs.
             writeBytes(list, replaceLine(readBytes(list), line, line + line));
         },
         "names log-0001.txt where part 2", false},
        {"a line added at the end",
         [](const fs::path& out, const fs::path& list) {
             writeBytes(out / "log-0004.txt", "more\n");
             // A fourth part and its correct line are added, so the only fault is a count that
             // disagrees with the head's "parts" line.
             writeBytes(list, readBytes(list) + sha256Of("more\n", 5) + "  log-0004.txt\n");
         },
         "names 4 part(s), and its head says 3", false},
        {"the input's size edited",
         [](const fs::path&, const fs::path& list) {
             // The six lines "a\nb\nc\nd\ne\nf\n" are 12 bytes, and the list's size line is edited
             // to 13.
             writeBytes(list, replaceLine(readBytes(list), "# size: 12\n", "# size: 13\n"));
         },
         "and the list says 13 bytes", false},
        {"the input's hash edited",
         [](const fs::path&, const fs::path& list) {
             writeBytes(list, replaceLine(readBytes(list), "# sha256: " + sha256Of("a\nb\nc\nd\ne\nf\n", 12),
                                          "# sha256: " + std::string(64, '0')));
         },
         "the list was changed", false},
        {"the header's size edited",
         [](const fs::path&, const fs::path& list) {
             writeBytes(list, replaceLine(readBytes(list), "# header-bytes: 0\n", "# header-bytes: 1\n"));
         },
         "the list was changed", false},
        {"the head made unreadable",
         [](const fs::path&, const fs::path& list) {
             // A value that is not a number makes the head unreadable, and the finding names the
             // "digits" line.
             writeBytes(list, replaceLine(readBytes(list), "# digits: 4\n", "# digits: many\n"));
         },
         "\"digits\" line", false},
    };
    // The second thread hashes every stream for the whole test.
    const HashingThreadAlways threaded;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Six lines of two bytes, every two lines: three parts of 4 bytes each, log-0001.txt to
        // log-0003.txt.
        const Listed listed = splitWithList(dir, "a\nb\nc\nd\ne\nf\n", everyNLines(2));
        ASSERT_TRUE(listed.result.ok());
        c.damage(listed.out, listed.list);

        std::vector<std::string> found;
        CheckRequest check = checkOf(listed.list);
        // Only parts found not intact are described and collected.
        check.onPart = [&](const PartCheck& part) {
            if (part.state != PartState::Intact)
                found.push_back(describePart(part));
        };
        const VerifyResult verified = verifyParts(check);
        EXPECT_FALSE(verified.ok());
        // The named text may sit in the list's problem, the join problem, or a part's description,
        // so all are searched together.
        std::string findings = verified.listProblem.value_or("") + verified.joinProblem.value_or("");
        for (const std::string& f : found)
            findings += f + "\n";
        EXPECT_NE(findings.find(c.named), std::string::npos) << findings;
        // A damaged part makes the bad-part count positive; damage to the list alone leaves it at
        // zero.
        EXPECT_EQ(verified.badParts > 0, c.partDamage);

        // The target's folder holds nothing else, so any file left by a refused join, temporary or
        // not, would show up.
        const fs::path target = dir.path() / "joined" / "log.txt";
        fs::create_directories(target.parent_path());
        const JoinResult joined = joinTo(listed.list, target);
        ASSERT_TRUE(joined.failure) << "joined although damaged";
        EXPECT_NE(joined.failure->find(c.named), std::string::npos) << *joined.failure;
        // A bad part is reported only for part damage.
        EXPECT_EQ(joined.badPart.has_value(), c.partDamage);
        EXPECT_TRUE(namesIn(target.parent_path()).empty()) << "nothing under the name, no temporary file left";
    }
}

TEST(ChecksumList, LaterPartsBeyondTheListAreNamedButDoNotFailTheCheck)
{
    TempDir dir;
    // Three lines, one per part: log-0001.txt to log-0003.txt.
    const Listed listed = splitWithList(dir, "a\nb\nc\n", everyNLines(1));
    ASSERT_TRUE(listed.result.ok());
    // log-0004.txt follows the last listed part and is reported as not listed; log-0006.txt, after
    // the gap at 0005, is not.
    writeBytes(listed.out / "log-0004.txt", "stale\n");
    writeBytes(listed.out / "log-0006.txt", "after a gap: not taken for a part\n");
    const VerifyResult verified = verifyParts(checkOf(listed.list));
    // A file beyond the list is reported but does not fail the check, and the join still gives the
    // three lines.
    EXPECT_TRUE(verified.ok());
    EXPECT_EQ(verified.notListed, std::vector<std::string>{(listed.out / "log-0004.txt").string()});
    const JoinResult joined = joinTo(listed.list, dir.path() / "joined.txt");
    ASSERT_TRUE(joined.ok()) << *joined.failure;
    EXPECT_EQ(readBytes(dir.path() / "joined.txt"), "a\nb\nc\n");
}

// A part far longer than the list allows (a sparse file, a decompression
// bomb) is read no further than a buffer past what the list's size allows,
// by a check as by a join, and named as changed; the parts after it are
// still checked as they are.
TEST(ChecksumList, APartIsReadNoFurtherThanTheListAllows)
{
    // The read size is fixed so the bound below can be computed.
    constexpr std::size_t bufferSize = 4096;
    struct Case {
        const char* what;
        Compression compression;
        std::uint64_t bad;  ///< the part replaced
        std::string (*replacement)();
    } cases[] = {
        {"a sparse first part", Compression::None, 1, [] { return std::string(); }},
        {"a sparse last part", Compression::None, 3, [] { return std::string(); }},
        {"a gzip bomb", Compression::Gzip, 2, [] { return packed(Compression::Gzip, std::string(8u << 20, 'a')); }},
        {"a zstd bomb", Compression::Zstd, 1, [] { return packed(Compression::Zstd, std::string(8u << 20, '\n')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The header line "id\n" and six data lines, split every two lines with one header line:
        // three parts, the second and third starting with the 3-byte header.
        dir.write("in/log.txt", "id\n1\n2\n3\n4\n5\n6\n");
        fs::create_directories(dir.path() / "out");
        SplitRequest request = requestFor(dir, withHeader(everyNLines(2), 1));
        request.naming.compression = c.compression;
        request.checksumList = true;
        ASSERT_TRUE(splitFile(request).ok());
        const fs::path list = dir.path() / "out" / "log.txt.parts.sha256";
        // The replaced part's name, with the compression suffix when there is one.
        const std::string name = partFileName("log.txt", c.bad, request.naming);
        const fs::path part = dir.path() / "out" / name;
        if (c.compression == Compression::None) {
            // Truncating to 0 and extending to 64 MiB leaves a file of zeros that is mostly holes,
            // far longer than the list allows.
            fs::resize_file(part, 0);
            fs::resize_file(part, 64u << 20);  // holes
        } else {
            writeBytes(part, c.replacement());
        }

        // At most the input's 16 bytes and a header of 3 for each part after
        // the first, and a buffer more.
        const std::uint64_t allowed = 16 + 2 * 3 + 2 * bufferSize;
        std::vector<PartCheck> found;
        // mostRead keeps the largest bytesDone any progress report gives; it is compared with
        // allowed, which is 16 + 2 * 3 + 2 * 4096 = 8214 with this buffer.
        std::uint64_t mostRead = 0;
        CheckRequest check = checkOf(list, bufferSize);
        check.onPart = [&](const PartCheck& p) { found.push_back(p); };
        check.onProgress = [&](const CheckProgress& p) { mostRead = std::max(mostRead, p.bytesDone); };
        const VerifyResult verified = verifyParts(check);
        EXPECT_EQ(verified.badParts, 1u);
        // All three parts are reported: the oversized one does not stop the check, and the others
        // stay intact.
        ASSERT_EQ(found.size(), 3u);
        for (const PartCheck& p : found) {
            EXPECT_EQ(p.state, p.index == c.bad ? PartState::Changed : PartState::Intact) << p.name;
            EXPECT_LE(p.bytes, allowed) << p.name;
        }
        // Part indexes start at 1, hence the minus one into found.
        EXPECT_NE(describePart(found[c.bad - 1]).find(name + ": changed (it holds more than the list allows)"),
                  std::string::npos)
            << describePart(found[c.bad - 1]);
        EXPECT_LE(mostRead, allowed);

        JoinRequest join;
        // The join reads with the same buffer size and is held to the same bound.
        static_cast<CheckRequest&>(join) = checkOf(list, bufferSize);
        join.output = (dir.path() / "joined.txt").string();
        mostRead = 0;
        join.onProgress = [&](const CheckProgress& p) { mostRead = std::max(mostRead, p.bytesDone); };
        const JoinResult joined = joinParts(join);
        ASSERT_TRUE(joined.badPart);
        // The join stops at the replaced part, names it changed, and writes no output.
        EXPECT_EQ(joined.badPart->index, c.bad);
        EXPECT_EQ(joined.badPart->state, PartState::Changed);
        EXPECT_LE(mostRead, allowed);
        EXPECT_FALSE(fs::exists(dir.path() / "joined.txt"));
    }
}

// ---------------------------------------------------------------------------
// Where the join goes.

TEST(ChecksumList, AJoinReplacesOnlyWhenAskedAndNeverAPartOrTheList)
{
    TempDir dir;
    const Listed listed = splitWithList(dir, "a\nb\nc\n", everyNLines(2));
    ASSERT_TRUE(listed.result.ok());
    const fs::path target = dir.path() / "log.txt";
    writeBytes(target, "precious");

    // Without replaceExisting an existing target is refused and kept; the result reports that the
    // output exists.
    JoinResult joined = joinTo(listed.list, target);
    ASSERT_TRUE(joined.failure);
    EXPECT_TRUE(joined.outputExists);
    EXPECT_EQ(readBytes(target), "precious");

    // Asked to replace, the join overwrites the target.
    joined = joinTo(listed.list, target, true);
    ASSERT_TRUE(joined.ok()) << *joined.failure;
    EXPECT_EQ(readBytes(target), "a\nb\nc\n");

    const std::string part1 = readBytes(listed.out / "log-0001.txt");
    // Naming a part or the list itself as the target is refused even with replace on, and
    // afterwards the parts still check.
    for (const fs::path& own : {listed.out / "log-0001.txt", listed.list}) {
        SCOPED_TRACE(own.string());
        joined = joinTo(listed.list, own, true);
        ASSERT_TRUE(joined.failure);
        EXPECT_NE(joined.failure->find("was not written"), std::string::npos) << *joined.failure;
        EXPECT_EQ(readBytes(listed.out / "log-0001.txt"), part1);
        EXPECT_TRUE(verifyParts(checkOf(listed.list)).ok());
    }

    // A target in a folder that does not exist fails with "cannot create".
    joined = joinTo(listed.list, dir.path() / "missing" / "log.txt");
    ASSERT_TRUE(joined.failure);
    EXPECT_NE(joined.failure->find("cannot create"), std::string::npos) << *joined.failure;

    ChecksumListHead head;
    head.input = "log.txt";
    // With no output given the target is the input's name; an input of "-" becomes "stdin", placed
    // inside a folder when the output is one, while a file name given is used as it is.
    EXPECT_EQ(joinTarget(head, ""), "log.txt");
    head.input = "-";
    EXPECT_EQ(joinTarget(head, ""), "stdin");
    EXPECT_EQ(joinTarget(head, dir.path().string()), (dir.path() / "stdin").string());
    EXPECT_EQ(joinTarget(head, "new.txt"), "new.txt");
}

// The join holds what it writes: two joins of one list into two files do
// not stop each other; two into one file do, the later naming the earlier.
TEST(ChecksumList, JoinsOfOneListMeetOnlyAtOneTarget)
{
    TempDir dir;
    const Listed listed = splitWithList(dir, "a\nb\nc\n", everyNLines(1));
    ASSERT_TRUE(listed.result.ok());
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, release = false;
    JoinRequest first;
    first.listPath = listed.list.string();
    first.output = (dir.path() / "first.txt").string();
    // The first join's onPart blocks after its first part until release is set, keeping it in the
    // middle of writing first.txt.
    first.onPart = [&](const PartCheck&) {
        std::unique_lock lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    };
    JoinResult firstResult;
    // The first join runs on its own thread; firstResult is read only after that thread is joined.
    std::thread running([&] { firstResult = joinParts(first); });
    {
        std::unique_lock lock(mutex);
        // Waits until the first join is held, so the two joins below run while it is writing.
        changed.wait(lock, [&] { return holding; });
    }
    // A second join of the same list to another file is not stopped by the first.
    const JoinResult other = joinTo(listed.list, dir.path() / "second.txt");
    EXPECT_TRUE(other.ok()) << other.failure.value_or("stopped");
    // A join to the same file is refused, and its failure names the file the first join is
    // writing.
    const JoinResult same = joinTo(listed.list, dir.path() / "first.txt");
    ASSERT_TRUE(same.failure);
    EXPECT_NE(same.failure->find("is writing " + first.output), std::string::npos) << *same.failure;
    {
        std::lock_guard lock(mutex);
        // release is set under the mutex and then all waiters are woken, so the held join can
        // finish.
        release = true;
    }
    changed.notify_all();
    running.join();
    EXPECT_TRUE(firstResult.ok()) << firstResult.failure.value_or("stopped");
    EXPECT_EQ(readBytes(dir.path() / "first.txt"), "a\nb\nc\n");
    EXPECT_EQ(readBytes(dir.path() / "second.txt"), "a\nb\nc\n");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"first.txt", "in", "out", "second.txt"}))
        << "no lock or temporary file left";
}

TEST(ChecksumList, AStoppedJoinWritesNothing)
{
    TempDir dir;
    std::string input;
    // Two thousand lines in parts of 100 give 20 parts, so stopping after 3 leaves most unread.
    for (int i = 0; i < 2000; ++i)
        input += "line " + std::to_string(i) + "\n";
    const Listed listed = splitWithList(dir, input, everyNLines(100));
    ASSERT_TRUE(listed.result.ok());
    fs::create_directories(dir.path() / "joined");
    std::atomic<bool> stop{false};
    JoinRequest request;
    request.listPath = listed.list.string();
    request.output = (dir.path() / "joined").string();
    // The join watches this flag; onProgress sets it once 3 parts are done.
    request.stopRequested = &stop;
    // A 64-byte read gives many progress reports, so the stop is seen soon after the third part.
    request.bufferSize = 64;
    request.onProgress = [&](const CheckProgress& p) {
        if (p.partsDone == 3)
            stop = true;
    };
    const JoinResult joined = joinParts(request);
    EXPECT_TRUE(joined.stopped);
    // The stopped join reports stopped and the output folder stays empty.
    EXPECT_TRUE(namesIn(dir.path() / "joined").empty());
}

// ---------------------------------------------------------------------------
// The list as a file.

TEST(ChecksumList, ListsThatCannotBeReadAreRefusedWithTheReason)
{
    const std::string hash(64, 'a');
    const std::string head = "# lattisaw-split checksum list, format 1\n# input: log.txt\n# size: 0\n# sha256: " +
                             hash + "\n# mark: none\n# header-bytes: 0\n# digits: 4\n# start: 1\n# join: yes\n";
    // Cases: unknown head keys are passed over, sha256sum's " *" binary mark and CRLF line ends
    // are read, a plain sha256sum list and a later format are refused, and a part line with a
    // single space is not a part line.
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  ///< empty: the list is read
    } cases[] = {
        {"a list of ours", head + "# parts: 1\n# a key of a later format: passed over\n" + hash + "  log-0001.txt\n", ""},
        {"sha256sum's binary mark", head + "# parts: 1\n" + hash + " *log-0001.txt\n", ""},
        {"a plain sha256sum list", hash + "  log-0001.txt\n", "not a checksum list written by lattisaw-split"},
        {"empty", "", "not a checksum list"},
        {"a later format", "# lattisaw-split checksum list, format 3\n", "newer version"},
        {"a key missing", head, "lacks its \"parts\" line"},
        {"a wrong hash", replaceLine(head, hash, "xyz") + "# parts: 0\n", "\"sha256\" line"},
        {"a wrong mark", replaceLine(head, "mark: none", "mark: EFBB") + "# parts: 0\n", "\"mark\" line"},
        {"an input with a folder", replaceLine(head, "input: log.txt", "input: ../log.txt") + "# parts: 0\n",
         "\"input\" line"},
        {"a part in another folder", head + "# parts: 1\n" + hash + "  ../log-0001.txt\n", "outside the list's folder"},
        {"a broken part line", head + "# parts: 1\n" + hash + " log-0001.txt\n", "line 11: not a line"},
        {"a broken escape", head + "# parts: 1\n\\" + hash + "  log\\x.txt\n", "wrong escape"},
        {"a head line among the parts", head + "# parts: 1\n" + hash + "  log-0001.txt\n# more\n", "line 12"},
        {"CRLF line ends, as sha256sum reads them", crlf(head + "# parts: 1\n" + hash + "  log-0001.txt\n"), ""},
        {"a NUL in the input's name", replaceLine(head, "input: log.txt", std::string("input: log\0.txt", 15)) +
                                          "# parts: 0\n",
         "\"input\" line"},
        {"a line longer than any list needs", head + "# later: " + std::string(64 * 1024, 'x') + "\n# parts: 0\n",
         "line 10: the line is too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path list = dir.write("log.txt.parts.sha256", c.text);
        ChecksumListReader reader;
        Reason problem = reader.open(list.string());
        ListedPart part;
        // Reads part after part until next returns false; a problem found while reading is then
        // taken from problem().
        while (!problem && reader.next(part)) {
        }
        if (!problem)
            problem = reader.problem();
        // An empty expected reason means the list must read without a problem, its last part named
        // log-0001.txt.
        if (*c.reason == '\0') {
            EXPECT_EQ(problem, std::nullopt) << *problem;
            EXPECT_EQ(part.name, "log-0001.txt");
        } else {
            ASSERT_TRUE(problem);
            EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
            // rfind from position 0 returns 0 only when the problem starts with the list's path.
            EXPECT_EQ(problem->rfind(list.string(), 0), 0u) << "names the list first: " << *problem;
        }
    }
}

TEST(ChecksumList, AListThatCannotBeWrittenFailsTheInputAndKeepsTheParts)
{
    TempDir dir;
    // A folder where the list would go makes writing it fail.
    fs::create_directories(dir.path() / "out" / "log.txt.parts.sha256");
    dir.write("in/log.txt", "a\nb\n");
    SplitRequest request = requestFor(dir, everyNLines(1));
    request.checksumList = true;
    SplitResult result = splitFile(request);
    ASSERT_TRUE(result.failure);
    // The failure is at the list-writing step, the result names no list, and the parts already
    // written stay.
    EXPECT_EQ(result.failure->step, SplitStep::WriteList);
    EXPECT_NE(result.failure->description.find("log.txt.parts.sha256"), std::string::npos);
    EXPECT_TRUE(result.checksumList.empty());
    EXPECT_EQ(readBytes(dir.path() / "out/log-0002.txt"), "b\n");

    // A list never replaces an input, which is known before any part.
    fs::remove_all(dir.path() / "out");
    const fs::path other = dir.write("out/log.txt.parts.sha256", "another input");
    // The file at the list's name is given as a protected file by its file id, so the split stops
    // at the name clash before writing any part.
    FileIdSet inputs{*fileIdOf(other.string())};
    request.protectedFiles = &inputs;
    result = splitFile(request);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->step, SplitStep::NameClash);
    EXPECT_EQ(readBytes(other), "another input");
    // Only the protected file remains in the output folder, unchanged.
    EXPECT_EQ(namesIn(dir.path() / "out"), std::vector<std::string>{"log.txt.parts.sha256"});

    // A dry run writes no list.
    fs::remove(other);
    // A dry run succeeds, names no list and writes none; the protected file was removed first so
    // its absence shows that.
    request.protectedFiles = nullptr;
    request.output = PartOutput::DryRun;
    result = splitFile(request);
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(result.checksumList.empty());
    EXPECT_FALSE(fs::exists(other));
}
