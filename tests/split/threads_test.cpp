// SPDX-License-Identifier: GPL-3.0-or-later
// The threads beside the split change nothing but the time: compressed
// parts (every format, a few levels, in pieces small enough that a part has
// many of them in flight), files by key compressed through few open files,
// the checksum list (its digests taken on another thread from the first
// byte) and parts of compressed input (decoded ahead, sound or damaged) are
// the same bytes with 1, 2 and 4 threads, and a failure while pieces are in
// flight leaves nothing behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "packing.h"
#include "reference_split.h"
#include "split/checksums/sha256.h"
#include "split/output/encoder_pool.h"
#include "split/request/compression.h"
#include "split/split_engine.h"
#include "split_harness.h"
#include "test_support.h"

using namespace lattisaw;
using namespace lattisaw::test;
namespace fs = std::filesystem;

namespace {

/// Pieces of a few KiB while it lives.
struct SmallPieces {
    explicit SmallPieces(std::size_t bytes) { setPieceSize(bytes); }
    ~SmallPieces() { setPieceSize(0); }
};

/// Digests taken on their own thread from the first byte while it lives.
struct HashingOnAThread {
    HashingOnAThread() { setBackgroundHashingAfter(0); }
    ~HashingOnAThread() { setBackgroundHashingAfter(8 * 1024 * 1024); }
};

using Files = std::map<std::string, std::string>;  // name -> bytes

/// Splits <dir>/in/log.txt as asked, with `threads` threads, into an
/// emptied <dir>/out; every file left there.
Files splitWithThreads(const TempDir& dir, SplitRequest request, unsigned threads, SplitResult& result)
{
    const fs::path out = dir.path() / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    request.threads = threads;
    result = splitFile(request);
    Files files;
    for (const auto& entry : fs::directory_iterator(out))
        files[entry.path().filename().string()] = readBytes(entry.path());
    return files;
}

std::string decodedParts(const Files& files, Compression format)
{
    std::string all;
    for (const auto& [name, bytes] : files)
        if (name.find(".parts.sha256") == std::string::npos)
            all += unpacked(format, bytes);
    return all;
}

struct Level {
    Compression format;
    int level;
};
const Level levels[] = {{Compression::Gzip, 1}, {Compression::Gzip, 6}, {Compression::Zstd, 3},
                        {Compression::Zstd, 19}, {Compression::Xz, 0},  {Compression::Xz, 6}};

std::string nameOf(const Level& l) { return std::string(compressionName(l.format)) + " -" + std::to_string(l.level); }

std::string joined(const std::vector<std::string>& parts)
{
    std::string all;
    for (const std::string& p : parts)
        all += p;
    return all;
}

TEST(Threads, CompressedPartsAndTheirListAreTheSameWhateverTheNumber)
{
    SmallPieces small(4096);
    HashingOnAThread hashing;
    const std::string input = numberedLines(6000);  // about 60 KB: parts of a dozen pieces
    const Rule rule = withHeader(lineBytes(50000), 1);
    TempDir dir;
    dir.write("in/log.txt", input);
    for (const Level& l : levels) {
        SCOPED_TRACE(nameOf(l));
        SplitRequest request = requestFor(dir, rule, 4096);
        request.naming.compression = l.format;
        request.compressionLevel = l.level;
        request.checksumList = true;
        SplitResult result;
        const Files one = splitWithThreads(dir, request, 1, result);
        ASSERT_FALSE(result.failure) << result.failure->description;
        ASSERT_EQ(one.size(), 3u) << "two parts and their list";
        EXPECT_EQ(decodedParts(one, l.format), joined(referenceSplit(input, rule)));
        for (unsigned threads : {2u, 4u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            EXPECT_EQ(splitWithThreads(dir, request, threads, result), one);
            EXPECT_FALSE(result.failure);
        }
    }
}

TEST(Threads, PartsMeasuredAfterCompressionAreTheSameWhateverTheNumber)
{
    // Where a part ends is decided on the bytes written, never on what the
    // workers have compressed by then, nor on how many pieces they hold:
    // parts of many pieces, a few of them in flight.
    SmallPieces small(1024);
    const std::string input = numberedLines(6000);
    Rule rule = lineBytes(4000);
    rule.compressedSize = true;
    TempDir dir;
    dir.write("in/log.txt", input);
    for (const Level& l : levels) {
        SCOPED_TRACE(nameOf(l));
        SplitRequest request = requestFor(dir, rule, 4096);
        request.naming.compression = l.format;
        request.compressionLevel = l.level;
        SplitResult result;
        const Files one = splitWithThreads(dir, request, 1, result);
        ASSERT_FALSE(result.failure) << result.failure->description;
        ASSERT_GT(one.size(), 2u);
        for (const auto& [name, bytes] : one)
            EXPECT_LE(bytes.size(), 4000u) << name;
        EXPECT_EQ(decodedParts(one, l.format), input);
        for (unsigned threads : {2u, 4u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            EXPECT_EQ(splitWithThreads(dir, request, threads, result), one);
            EXPECT_FALSE(result.failure);
        }
    }
}

TEST(Threads, CompressedFilesByKeyAreTheSameWhateverTheNumber)
{
    // Pieces of many files in flight at once, written out through three
    // open files from a small pool: files are closed and opened again as
    // their pieces come back.
    SmallPieces small(2048);
    std::string input = "id,key,text\n";
    for (int line = 0; line < 3000; ++line)
        input += std::to_string(line) + ",k" + std::to_string(line * 7 % 23) + ",some words to compress\n";
    const Rule rule = withHeader(byField(2), 1);
    TempDir dir;
    dir.write("in/log.txt", input);
    for (const Level& l : levels) {
        SCOPED_TRACE(nameOf(l));
        SplitRequest request = requestFor(dir, rule, 4096);
        request.naming.compression = l.format;
        request.compressionLevel = l.level;
        request.keyOpenFiles = 3;
        request.keyBufferBytes = 8192;
        SplitResult result;
        const Files one = splitWithThreads(dir, request, 1, result);
        ASSERT_FALSE(result.failure) << result.failure->description;
        const auto expected = referenceKeySplit(input, rule);
        ASSERT_EQ(one.size(), expected.size());
        for (const auto& [key, bytes] : expected) {
            const auto file = one.find(keyFileName("log.txt", key, request.naming, '/'));
            ASSERT_NE(file, one.end()) << key;
            EXPECT_EQ(unpacked(l.format, file->second), bytes) << key;
        }
        for (unsigned threads : {2u, 4u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            EXPECT_EQ(splitWithThreads(dir, request, threads, result), one);
            EXPECT_FALSE(result.failure);
        }
    }
}

TEST(Threads, ListsOfManyPartsAreTheSameWhateverTheNumber)
{
    // More parts than the hashing thread takes in one block, some of them
    // longer than a block (a header repeated in each), the input hashed
    // beside them.
    HashingOnAThread hashing;
    std::string input = "header\n" + numberedLines(30000);
    input += std::string(3 << 20, 'x') + "\n" + numberedLines(500);
    TempDir dir;
    dir.write("in/log.txt", input);
    const Rule rule = withHeader(everyNLines(40), 1);
    SplitRequest request = requestFor(dir, rule, 4096);
    request.checksumList = true;
    SplitResult result;
    const Files one = splitWithThreads(dir, request, 1, result);
    ASSERT_FALSE(result.failure) << result.failure->description;
    const auto expected = referenceSplit(input, rule);
    ASSERT_EQ(one.size(), expected.size() + 1);
    std::string list;
    for (const auto& [name, bytes] : one)
        if (name.ends_with(".sha256"))
            list = bytes;
    for (std::size_t k = 0; k < expected.size(); k += 97)
        EXPECT_NE(list.find(sha256Of(expected[k].data(), expected[k].size())), std::string::npos) << k;
    for (unsigned threads : {2u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_EQ(splitWithThreads(dir, request, threads, result), one);
        EXPECT_FALSE(result.failure);
    }
}

TEST(Threads, CompressedInputDecodedAheadGivesTheSameParts)
{
    // Reads of 4 KiB: many chunks decoded ahead. Damaged input fails the
    // same way, after the same parts, whoever decodes it.
    std::string plain = "id,key\n";
    for (int line = 0; line < 20000; ++line)
        plain += std::to_string(line) + ",k" + std::to_string(line % 17) + "\n";
    for (Compression format : readableFormats) {
        const std::string data = packed(format, plain);
        const std::string cut = data.substr(0, data.size() * 6 / 10);
        for (const Rule& rule : {everyNLines(3000), withHeader(byField(2), 1)}) {
            for (const std::string* input : {&data, &cut}) {
                SCOPED_TRACE(std::string(compressionName(format)) + (input == &cut ? ", cut short" : ", whole") +
                             (rule.kind == SplitRule::ByField ? ", by key" : ", lines"));
                TempDir dir;
                dir.write("in/log.txt", *input);
                const SplitRequest request = requestFor(dir, rule, 4096);
                SplitResult first;
                const Files one = splitWithThreads(dir, request, 1, first);
                ASSERT_TRUE(input == &cut || !one.empty());
                ASSERT_EQ(bool(first.failure), input == &cut);
                for (unsigned threads : {2u, 4u}) {
                    SplitResult result;
                    EXPECT_EQ(splitWithThreads(dir, request, threads, result), one) << threads;
                    ASSERT_EQ(bool(result.failure), bool(first.failure));
                    if (first.failure) {
                        EXPECT_EQ(result.failure->description, first.failure->description);
                    }
                }
            }
        }
    }
}

TEST(Threads, AFailedWriteWithPiecesInFlightLeavesNothing)
{
    SmallPieces small(1024);
    std::string input;
    for (int line = 0; line < 20000; ++line)
        input += std::to_string(line) + ",k" + std::to_string(line % 5) + ",some words\n";
    TempDir dir;
    dir.write("in/log.txt", input);
    for (const Rule& rule : {everyNLines(5000), byField(2)}) {
        SplitRequest request = requestFor(dir, rule, 4096);
        request.naming.compression = Compression::Zstd;
        SplitResult result;
        Files files;
        {
            FileSizeLimit full(2000);  // a few pieces fit
            files = splitWithThreads(dir, request, 4, result);
        }
        ASSERT_TRUE(result.failure);
        EXPECT_TRUE(files.empty()) << files.begin()->first;
    }
}

}  // namespace
