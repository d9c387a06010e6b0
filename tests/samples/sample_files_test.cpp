// The scrambling of the sample record, the record itself and the choice of
// files to load.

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

namespace fs = std::filesystem;
using namespace lattisaw;

namespace {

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
    ProgramFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "lattisaw-samples-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~ProgramFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string sample(const std::string& name) const { return m_path + "/Samples/" + name; }
    void addSample(const std::string& name) const
    {
        fs::create_directories(m_path + "/Samples");
        std::ofstream out(sample(name));
        out << "text\n";
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + name);
    }

private:
    std::string m_path;
};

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
        EXPECT_EQ(scrambleText(c.text, c.key).size(), c.text.size()) << c.what;
    }
    // NUL does not survive the round trip: it comes back as 255.
    EXPECT_EQ(unscrambleText(scrambleText(bytes({0}), "q"), "q"), bytes({255}));
}

TEST(Scramble, EveryCodeFrom1To255RoundTrips)
{
    std::string all;
    for (int c = 1; c <= 255; ++c)
        all += static_cast<char>(c);
    for (const std::string& key : {std::string(sampleRecordKey), std::string("\x01"), std::string("\xff\x80Z")}) {
        std::string text = all + all;  // every code under every key position
        std::string scrambled = scrambleText(text, key);
        EXPECT_EQ(scrambled.find('\0'), std::string::npos);
        EXPECT_EQ(unscrambleText(scrambled, key), text);
    }
}

TEST(Scramble, Limits)
{
    const std::string longest(maxScrambleLength, 'x');
    EXPECT_EQ(unscrambleText(scrambleText(longest, "k"), "k"), longest);
    const std::string tooLong(maxScrambleLength + 1, 'x');
    EXPECT_THROW(scrambleText(tooLong, "k"), std::overflow_error);
    EXPECT_THROW(unscrambleText(tooLong, "k"), std::overflow_error);
    EXPECT_THROW(scrambleText("x", ""), std::invalid_argument);
}

TEST(SampleRecord, RecordsTheFilesOfTheSamplesFolder)
{
    ProgramFolder program;
    for (auto name : {"one.txt", "two.csv", "three.log"})
        program.addSample(name);
    fs::create_directories(program.path() + "/Samples/notAFile");

    const std::string snapshot = makeSnapshot(program.path(), AnsiCharset{});
    const std::string record = unscrambleText(snapshot, sampleRecordKey);
    EXPECT_EQ(snapshot.size(), record.size());
    EXPECT_NE(snapshot, record);
    const auto paths = splitAtBars(record);
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()),
              (std::set<std::string>{program.sample("one.txt"), program.sample("two.csv"),
                                     program.sample("three.log")}));
    EXPECT_EQ(paths.size(), 3u);

    // Loaded into an empty list: every recorded file, in record order.
    EXPECT_EQ(samplesToLoad(snapshot, {}), paths);
}

TEST(SampleRecord, NoSamplesFolderOrAnEmptyOneRecordsNothing)
{
    ProgramFolder program;
    EXPECT_EQ(makeSnapshot(program.path(), AnsiCharset{}), "");
    fs::create_directories(program.path() + "/Samples");
    EXPECT_EQ(makeSnapshot(program.path(), AnsiCharset{}), "");
}

TEST(SampleRecord, ChoosingTheFilesToLoad)
{
    ProgramFolder program;
    for (auto name : {"a.txt", "b.txt", "c.txt"})
        program.addSample(name);
    const std::string a = program.sample("a.txt"), b = program.sample("b.txt"),
                      c = program.sample("c.txt"), gone = program.sample("gone.txt");
    const auto record = [](const std::vector<std::string>& paths) {
        std::string text;
        for (const auto& p : paths)
            text += (text.empty() ? "" : "|") + p;
        return scrambleText(text, sampleRecordKey);
    };
    std::string upperA = a;
    std::transform(upperA.begin(), upperA.end(), upperA.begin(), ::toupper);

    struct Case {
        const char* what;
        std::string snapshot;
        std::vector<std::string> listed;
        std::vector<std::string> expected;
    };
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
