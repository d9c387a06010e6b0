// SPDX-License-Identifier: GPL-3.0-or-later
// The scrambling of the sample record, the record itself, the user's copies
// of the shipped files and the choice of files to load.

#include "samples/sample_files.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace lattisaw;

namespace {

// Builds a string from a list of byte codes, so the cases can spell out NUL and codes above 127
// exactly, with no escapes.
std::string bytes(std::initializer_list<int> codes)
{
    std::string s;
    for (int c : codes)
        s += static_cast<char>(c);
    return s;
}

/// A program folder in a fresh temporary folder, removed afterwards.
class ProgramFolder {
public:
    std::string path() const { return m_dir.path().string(); }
    // Shipped samples live in Samples right under the temporary folder and copies under
    // home/Samples, so a path written relative to path() can point inside, beside or below either
    // folder.
    std::string shipped() const { return path() + "/Samples"; }
    /// Where the user's copies go (not made by the fixture).
    std::string copies() const { return path() + "/home/Samples"; }
    std::string sample(const std::string& name) const { return shipped() + "/" + name; }
    std::string copy(const std::string& name) const { return copies() + "/" + name; }
    // Most cases only need a shipped file to exist, hence the short default text; the file is
    // written relative to the temporary folder.
    void addSample(const std::string& name, const std::string& bytes = "text\n") const
    {
        m_dir.write(fs::path("Samples") / name, bytes);
    }
    // Writes anywhere by full path, for what lies outside Samples: copies that exist beforehand,
    // or a plain file standing where a folder is expected.
    static void writeFile(const std::string& path, const std::string& bytes) { test::writeBytes(path, bytes); }

private:
    test::TempDir m_dir;
};

// Reads in binary so CRLF line ends and a byte-order mark come back byte for byte; a file that
// cannot be opened yields a marker that no expected content equals, so the comparison fails
// instead of throwing.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// The names in a folder, sorted; none when it does not exist.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // The error_code overload turns a missing folder into an empty list rather than an exception;
    // the names are sorted so comparisons do not depend on directory order.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// A "Snapshot" value recording paths.
std::string record(const std::vector<std::string>& paths)
{
    // Joins the paths with '|' between them, none leading or trailing, then scrambles with the
    // record key; for {"/x", "/y"} the text is "/x|/y". Tests that need a snapshot with chosen
    // paths build it here instead of through makeSnapshot.
    std::string text;
    for (const auto& p : paths)
        text += (text.empty() ? "" : "|") + p;
    return scrambleText(text, sampleRecordKey);
}

// The last piece is always pushed, so "a|b" gives "a" and "b", "a|" gives "a" and an empty piece,
// and an empty text gives one empty piece.
std::vector<std::string> splitAtBars(const std::string& text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
        pieces.push_back(text.substr(start, bar - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

TEST(Scramble, KnownResults)
{
    struct Case {
        const char* what;
        std::string text, key, scrambled;
    };
    // Each scrambled byte is the text's byte plus the key's byte at the same place, the key
    // starting over when it runs out: "aaaaa" with "ab" gives 97+97=194, 97+98=195, and so on. A
    // sum above 255 loses 255: 143+113=256 gives 1 and 255+113=368 gives 113, so every result
    // stays within 1..255.
    const Case cases[] = {
        {"empty text", "", "quorvent", ""},
        {"with the record key", "/a", std::string(sampleRecordKey), bytes({47 + 113, 97 + 117})},
        {"key repeats from its start", "aaaaa", "ab", bytes({194, 195, 194, 195, 194})},
        {"sum 256 wraps to 1", bytes({143}), "q", bytes({1})},
        {"code 255 wraps", bytes({255, 255}), bytes({1, 113}), bytes({1, 113})},
        {"NUL becomes the key's code", bytes({0}), "q", bytes({113})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scrambleText(c.text, c.key), c.scrambled) << c.what;
        // Scrambling never changes the length, so a snapshot and its plain record always have the
        // same size.
        EXPECT_EQ(scrambleText(c.text, c.key).size(), c.text.size()) << c.what;
    }
    // NUL does not survive the round trip: it comes back as 255.
    EXPECT_EQ(unscrambleText(scrambleText(bytes({0}), "q"), "q"), bytes({255}));
}

TEST(Scramble, EveryCodeFrom1To255RoundTrips)
{
    std::string all;
    // Code 0 is left out, since the previous test shows it comes back as 255.
    for (int c = 1; c <= 255; ++c)
        all += static_cast<char>(c);
    // The record key, a one-byte key of code 1, and a three-byte key with codes above 127, so both
    // a key byte that barely moves a code and key bytes that make it wrap are covered.
    for (const std::string& key : {std::string(sampleRecordKey), std::string("\x01"), std::string("\xff\x80Z")}) {
        std::string text = all + all;  // every code under every key position
        std::string scrambled = scrambleText(text, key);
        // No scrambled byte is NUL, matching the 1..255 range of the results.
        EXPECT_EQ(scrambled.find('\0'), std::string::npos);
        EXPECT_EQ(unscrambleText(scrambled, key), text);
    }
}

TEST(Scramble, Limits)
{
    // Text of exactly the maximum length still round-trips; one byte more makes both directions
    // throw, and an empty key is refused since there would be nothing to add.
    const std::string longest(maxScrambleLength, 'x');
    EXPECT_EQ(unscrambleText(scrambleText(longest, "k"), "k"), longest);
    const std::string tooLong(maxScrambleLength + 1, 'x');
    EXPECT_THROW(scrambleText(tooLong, "k"), std::overflow_error);
    EXPECT_THROW(unscrambleText(tooLong, "k"), std::overflow_error);
    EXPECT_THROW(scrambleText("x", ""), std::invalid_argument);
}

TEST(SampleRecord, RecordsTheShippedFilesAsTheirCopies)
{
    ProgramFolder program;
    for (auto name : {"one.txt", "two.csv", "three.log"})
        program.addSample(name);
    // A folder inside Samples must not be recorded; only the three files are expected.
    fs::create_directories(program.shipped() + "/notAFile");

    const std::string snapshot = makeSnapshot(program.shipped(), program.copies(), AnsiCharset{});
    // The snapshot is scrambled text of the same length as the plain record, and differs from it.
    const std::string record = unscrambleText(snapshot, sampleRecordKey);
    EXPECT_EQ(snapshot.size(), record.size());
    EXPECT_NE(snapshot, record);
    const auto paths = splitAtBars(record);
    // Compared as a set since the record order follows the directory listing; the size check below
    // catches a path recorded twice, which the set would hide.
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()),
              (std::set<std::string>{program.copy("one.txt"), program.copy("two.csv"),
                                     program.copy("three.log")}));
    EXPECT_EQ(paths.size(), 3u);

    // Nothing is copied by recording; once the copies are made, every
    // recorded file is loaded into an empty list, in record order.
    EXPECT_FALSE(fs::exists(program.copies()));
    // Before any copy exists nothing is chosen, since samplesToLoad passes over recorded paths
    // that are not there.
    EXPECT_EQ(samplesToLoad(snapshot, {}), std::vector<std::string>{});
    // The count returned is the number of copies made.
    EXPECT_EQ(copyRecordedSamples(snapshot, program.shipped(), program.copies()), 3);
    EXPECT_EQ(samplesToLoad(snapshot, {}), paths);
}

TEST(SampleRecord, NoSamplesFolderOrAnEmptyOneRecordsNothing)
{
    ProgramFolder program;
    // With no Samples folder the snapshot is the empty string; an existing but empty folder gives
    // the same.
    EXPECT_EQ(makeSnapshot(program.shipped(), program.copies(), AnsiCharset{}), "");
    fs::create_directories(program.shipped());
    EXPECT_EQ(makeSnapshot(program.shipped(), program.copies(), AnsiCharset{}), "");
}

TEST(SampleCopies, MadeWhereMissingAndNeverReplaced)
{
    struct Case {
        const char* what;
        std::vector<std::string> recorded;  // names of copies, or "/..." paths under the fixture
        std::vector<std::string> before;    // copies that exist already (holding "mine")
        int made;
        std::vector<std::string> copiesAfter;  // names in the copies folder; "-" for no folder
    };
    // A recorded entry starting with '/' is a path below the temporary folder; any other is a name
    // in the copies folder. Each existing copy holds "mine", and "-" stands for a copies folder
    // never made.
    const Case cases[] = {
        {"every missing copy", {"a.txt", "b.csv", "c.txt"}, {}, 3, {"a.txt", "b.csv", "c.txt"}},
        {"an existing copy is kept", {"a.txt", "b.csv"}, {"a.txt"}, 1, {"a.txt", "b.csv"}},
        {"a name not shipped stays missing, no folder made", {"gone.txt"}, {}, 0, {"-"}},
        {"a path outside the copies folder is left alone", {"/Samples/a.txt", "/elsewhere/b.csv"}, {}, 0, {"-"}},
        {"a path below the copies folder is left alone", {"/home/Samples/sub/a.txt"}, {}, 0, {"-"}},
        {"a recorded folder name is left alone", {".."}, {}, 0, {"-"}},
        {"only recorded files are copied", {"b.csv"}, {}, 1, {"b.csv"}},
    };
    for (const auto& k : cases) {
        ProgramFolder program;
        // Line ends, marks and a read-only file come over unchanged.
        const std::string a = "one\r\ntwo\r\n", b = "\xEF\xBB\xBFx;y\nlast", c = "read only\n";
        program.addSample("a.txt", a);
        program.addSample("b.csv", b);
        program.addSample("c.txt", c);
        // The source of c.txt is read-only; the owner_write check further down expects its copy to
        // be writable all the same.
        fs::permissions(program.sample("c.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        for (const auto& name : k.before) {
            // The copies folder is made only for cases that have copies beforehand, so the other
            // cases show whether copyRecordedSamples makes it.
            fs::create_directories(program.copies());
            ProgramFolder::writeFile(program.copy(name), "mine");
        }
        std::vector<std::string> paths;
        for (const auto& r : k.recorded)
            paths.push_back(r[0] == '/' ? program.path() + r : program.copy(r));

        EXPECT_EQ(copyRecordedSamples(record(paths), program.shipped(), program.copies()), k.made) << k.what;

        // "-" tells a copies folder that was never made apart from one left empty.
        const std::vector<std::string> after = fs::exists(program.copies()) ? namesIn(program.copies())
                                                                             : std::vector<std::string>{"-"};
        EXPECT_EQ(after, k.copiesAfter) << k.what;  // no temporary file left either
        // Each copy that exists is either the user's own, kept as "mine", or the shipped bytes
        // unchanged, CRLF and byte-order mark included.
        for (const auto& [name, bytes] : {std::pair{"a.txt", a}, {"b.csv", b}, {"c.txt", c}}) {
            if (!fs::exists(program.copy(name)))
                continue;
            const bool kept = std::find(k.before.begin(), k.before.end(), name) != k.before.end();
            EXPECT_EQ(readFile(program.copy(name)), kept ? "mine" : bytes) << k.what << ": " << name;
            const auto perms = fs::status(program.copy(name)).permissions();
            EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none) << k.what << ": " << name;
        }
        // The shipped folder is untouched: nothing moved out of it or removed.
        EXPECT_EQ(namesIn(program.shipped()), (std::vector<std::string>{"a.txt", "b.csv", "c.txt"})) << k.what;
        // The recorded path under elsewhere must not lead to a folder being made there.
        EXPECT_FALSE(fs::exists(program.path() + "/elsewhere")) << k.what;
    }
}

TEST(SampleCopies, AFolderThatCannotBeMadeIsReported)
{
    ProgramFolder program;
    program.addSample("a.txt");
    // The home folder exists, so only the file at home/Samples keeps the copies folder from being
    // made.
    fs::create_directories(program.path() + "/home");
    ProgramFolder::writeFile(program.copies(), "a file where the folder should be");

    // The failure surfaces as std::system_error, and the file in the way is neither replaced nor
    // removed.
    EXPECT_THROW(copyRecordedSamples(record({program.copy("a.txt")}), program.shipped(), program.copies()),
                 std::system_error);
    EXPECT_EQ(readFile(program.copies()), "a file where the folder should be");
}

TEST(SampleRecord, NamesOnlyMissingFiles)
{
    ProgramFolder program;
    program.addSample("a.txt");
    const std::string a = program.sample("a.txt"), gone = program.sample("gone.txt");
    struct Case {
        const char* what;
        std::string snapshot;
        bool stale;
    };
    // True only when every recorded path is gone: one surviving file makes it false, and an empty
    // record names nothing, so it is false too.
    const Case cases[] = {
        {"every file gone", record({gone, program.path() + "/old/b.txt"}), true},
        {"one file left", record({gone, a}), false},
        {"every file there", record({a}), false},
        {"an empty record names nothing", "", false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(namesOnlyMissingFiles(k.snapshot), k.stale) << k.what;
}

TEST(SampleRecord, ChoosingTheFilesToLoad)
{
    ProgramFolder program;
    for (auto name : {"a.txt", "b.txt", "c.txt"})
        program.addSample(name);
    const std::string a = program.sample("a.txt"), b = program.sample("b.txt"),
                      c = program.sample("c.txt"), gone = program.sample("gone.txt");
    std::string upperA = a;
    // An upper-cased copy of a's path, to show that matching against the listed paths is by exact
    // text, case included.
    std::transform(upperA.begin(), upperA.end(), upperA.begin(), ::toupper);

    struct Case {
        const char* what;
        std::string snapshot;
        std::vector<std::string> listed;
        std::vector<std::string> expected;
    };
    // Expected: record order kept, missing files and paths already listed dropped, a duplicate
    // added once; an empty record or the text "False" chooses nothing. "x" among the listed paths
    // matches no record entry and changes nothing.
    const Case cases[] = {
        {"record order kept", record({c, a, b}), {}, {c, a, b}},
        {"a deleted file is skipped", record({a, gone, c}), {}, {a, c}},
        {"a listed path is skipped", record({a, b, c}), {"x", b}, {a, c}},
        {"a row differing in case does not count", record({a}), {upperA}, {a}},
        {"a path recorded twice is added once", record({a, a}), {}, {a}},
        {"a second click adds nothing", record({a, b, c}), {a, b, c}, {}},
        {"empty record", "", {}, {}},
        {"absent setting read as False", "False", {}, {}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(samplesToLoad(k.snapshot, k.listed), k.expected) << k.what;
}
