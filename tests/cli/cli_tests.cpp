// lattisaw-split as a user runs it: arguments, exit codes, messages, files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("lattisaw-cli-" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    Outcome run(const std::vector<std::string>& args)
    {
        std::string cmd = "cd " + quote(dir.string()) + " && " + quote(LATTISAW_SPLIT_BIN);
        for (const auto& a : args)
            cmd += " " + quote(a);
        cmd += " >" + quote((dir / ".out").string()) + " 2>" + quote((dir / ".err").string()) + " </dev/null";
        int status = std::system(cmd.c_str());
        Outcome r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readFile(dir / ".out");
        r.err = readFile(dir / ".err");
        fs::remove(dir / ".out");
        fs::remove(dir / ".err");
        return r;
    }

    std::vector<std::string> filesIn(const fs::path& d) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d))
            if (e.path().filename().string()[0] != '.')
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

TEST_F(Cli, UsageErrorsExitTwoWithOneLineAndWriteNothing)
{
    writeFile(dir / "in.txt", "a\nb\n");
    struct Case {
        std::vector<std::string> args;
        std::string reasonPart;
    } cases[] = {
        {{"in.txt"}, "choose a rule"},
        {{"-l", "2", "-p", "in.txt"}, "only one rule"},
        {{"-l", "2", "-s", "x", "in.txt"}, "only one rule"},
        {{"-l", "0", "in.txt"}, "whole number"},
        {{"-l", "-3", "in.txt"}, ""},
        {{"-l", "2.5", "in.txt"}, "whole number"},
        {{"-l", "abc", "in.txt"}, "whole number"},
        {{"-s", "", "in.txt"}, "empty"},
        {{"-s", "a\nb", "in.txt"}, "line end"},
        {{"-s", "a\rb", "in.txt"}, "line end"},
        {{"-p"}, "no file"},
        {{"-p", "-o", "missing-folder", "in.txt"}, "does not exist"},
        {{"-p", "-o", "in.txt", "in.txt"}, "does not exist"},
        {{"--bogus", "-p", "in.txt"}, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        Outcome r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.rfind("lattisaw-split: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reasonPart), std::string::npos) << r.err;
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"in.txt"});
    }
}

TEST_F(Cli, HelpAndVersionExitZero)
{
    Outcome help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* flag : {"--lines", "--string", "--blank-lines", "--output", "--verbose", "--quiet"})
        EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
    Outcome version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("lattisaw-split"), std::string::npos);
}

TEST_F(Cli, EachRuleSplitsBesideTheInputOrIntoTheFolder)
{
    fs::create_directories(dir / "out");
    writeFile(dir / "log.txt", "a\r\nb\r\n\r\nc\r\nd");
    struct Case {
        std::vector<std::string> args;
        fs::path where;
        std::vector<std::string> parts;
    } cases[] = {
        {{"-l", "2", "log.txt"}, dir, {"a\r\nb\r\n", "\r\nc\r\n", "d"}},
        {{"--lines=4", "-o", "out", "log.txt"}, dir / "out", {"a\r\nb\r\n\r\nc\r\n", "d"}},
        {{"-l", "99999999999999999999", "-o", "out", "log.txt"}, dir / "out", {"a\r\nb\r\n\r\nc\r\nd"}},
        {{"-p", "-o", "out/", "log.txt"}, dir / "out", {"a\r\nb\r\n", "c\r\nd"}},
        {{"-s", "B", "-o", (dir / "out").string(), "log.txt"}, dir / "out", {"a\r\nb\r\n", "\r\nc\r\nd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        for (const auto& name : filesIn(dir / "out"))
            fs::remove(dir / "out" / name);
        Outcome r = run(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (std::size_t k = 0; k < c.parts.size(); ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "log-%04zu.txt", k + 1);
            EXPECT_EQ(readFile(c.where / name), c.parts[k]) << name;
        }
        char next[32];
        std::snprintf(next, sizeof next, "log-%04zu.txt", c.parts.size() + 1);
        EXPECT_FALSE(fs::exists(c.where / next));
        fs::remove(dir / "log-0001.txt");
        fs::remove(dir / "log-0002.txt");
        fs::remove(dir / "log-0003.txt");
    }
}

TEST_F(Cli, VerbosePrintsEachPartOnStdout)
{
    writeFile(dir / "notes", "1\n2\n3\n");
    Outcome r = run({"-v", "-q", "-l", "1", "notes"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "./notes-0001.notes\n./notes-0002.notes\n./notes-0003.notes\n");
    Outcome quiet = run({"-l", "1", "notes"});
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");  // no progress line when stderr is not a terminal
}

TEST_F(Cli, AFailedFileIsReportedAndTheOthersAreStillSplit)
{
    writeFile(dir / "good.txt", "x\ny\n");
    fs::create_directories(dir / "folder.txt");
    Outcome r = run({"-l", "1", "missing.txt", "folder.txt", "good.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(readFile(dir / "good-0002.txt"), "y\n");
    std::istringstream lines(r.err);
    std::string line;
    std::vector<std::string> errs;
    while (std::getline(lines, line))
        errs.push_back(line);
    ASSERT_EQ(errs.size(), 2u) << r.err;
    EXPECT_EQ(errs[0].rfind("lattisaw-split: missing.txt: ", 0), 0u) << errs[0];
    EXPECT_NE(errs[0].find("No such file"), std::string::npos);
    EXPECT_EQ(errs[1].rfind("lattisaw-split: folder.txt: ", 0), 0u) << errs[1];
    EXPECT_FALSE(fs::exists(dir / "missing-0001.txt"));
}

TEST_F(Cli, APartThatWouldBeAnotherInputIsNotWritten)
{
    // a.txt's first part is named a-0001.txt, which is also an input here,
    // reached once by its name and once through a symbolic link.
    writeFile(dir / "a.txt", "new\n");
    writeFile(dir / "a-0001.txt", "precious\n");
    fs::create_directories(dir / "other");
    fs::create_symlink(dir / "a-0001.txt", dir / "other" / "link.txt");
    for (const char* input : {"a-0001.txt", "other/link.txt"}) {
        SCOPED_TRACE(input);
        Outcome r = run({"-l", "5", "a.txt", input});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(readFile(dir / "a-0001.txt"), "precious\n");
        EXPECT_NE(r.err.find("a.txt: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("input"), std::string::npos) << r.err;
    }
    EXPECT_EQ(readFile(dir / "a-0001-0001.txt"), "precious\n");
}

TEST_F(Cli, StringRuleReadsTheTextInTheLocaleAndTheFileInItsMark)
{
    // UTF-16LE with its mark: "Ωmega\r\nxΩy" split at "ω" (another case).
    std::string in = "\xFF\xFE";
    for (char16_t c : std::u16string(u"\u03A9mega\r\nx\u03A9y")) {
        in += char(c & 0xFF);
        in += char(c >> 8);
    }
    writeFile(dir / "u.txt", in);
    Outcome r = run({"-s", "\xCF\x89", "u.txt"});  // ω in UTF-8
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto utf16 = [](std::u16string s) {
        std::string b = "\xFF\xFE";
        for (char16_t c : s) {
            b += char(c & 0xFF);
            b += char(c >> 8);
        }
        return b;
    };
    EXPECT_EQ(readFile(dir / "u-0001.txt"), utf16(u"\u03A9\r\n"));
    EXPECT_EQ(readFile(dir / "u-0002.txt"), utf16(u"mega\r\nx\u03A9\r\n"));
    EXPECT_EQ(readFile(dir / "u-0003.txt"), utf16(u"y"));
}

}  // namespace
