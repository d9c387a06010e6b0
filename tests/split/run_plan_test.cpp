// SPDX-License-Identifier: GPL-3.0-or-later
// The plan of a run of several inputs: where each one's parts go, inputs
// that cannot be split for a reason known beforehand, and the parts an
// earlier run left.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "packing.h"
#include "split/run_plan.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace lattisaw;
using namespace lattisaw::test;

namespace {

TEST(RunPlan, InputsWhosePartsShareNamesInOneFolderAreRefusedAfterTheFirst)
{
    TempDir dir;
    const std::string root = dir.path().string();
    for (const char* name : {"a/log.txt", "b/log.txt", "a/log.csv", "a/.hidden", "a/.hidden.hidden", "a/x.log.gz",
                             "b/x.log"})
        dir.write(name, "x\n");
    // This c/x.log.gz holds real gzip data, while a/x.log.gz holds plain text under the same name,
    // so only the packed one yields parts named like b/x.log's in the shared out folder.
    dir.write("c/x.log.gz", packed(Compression::Gzip, "x\n"));
    fs::create_directories(dir.path() / "out");
    // The link gives the out folder a second spelling, used at the end to show that folders are
    // compared as the filesystem resolves them, not as strings.
    fs::create_symlink(dir.path() / "out", dir.path() / "link-to-out");

    struct Case {
        const char* what;
        std::vector<std::string> inputs;
        std::string folder;  ///< empty: beside each input
        std::vector<bool> refused;
    } cases[] = {
        {"same name, one folder", {root + "/a/log.txt", root + "/b/log.txt"}, root + "/out", {false, true}},
        {"same name, beside each", {root + "/a/log.txt", root + "/b/log.txt"}, "", {false, false}},
        {"another extension", {root + "/a/log.txt", root + "/a/log.csv"}, root + "/out", {false, false}},
        {"the same input twice", {root + "/a/log.txt", root + "/a/./log.txt"}, "", {false, true}},
        {"names that give the same parts", {root + "/a/.hidden", root + "/a/.hidden.hidden"}, "", {false, true}},
        // x.log.gz's parts are x.log-0001.gz, ... when it holds text.
        {"text named like a compressed file", {root + "/a/x.log.gz", root + "/b/x.log"}, root + "/out", {false, false}},
        {"a compressed file and its text", {root + "/c/x.log.gz", root + "/b/x.log"}, root + "/out", {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // '/' is the path separator; default PartNaming{} names parts like log-0001.txt. A later
        // input whose part paths meet an earlier one's must be refused with NameClash, and its
        // description must name the first input of the case. This holds even for a/./log.txt,
        // which is a/log.txt reached through a dot segment.
        const auto plan = planRun(c.inputs, c.folder, PartNaming{}, '/');
        ASSERT_EQ(plan.size(), c.inputs.size());
        for (std::size_t k = 0; k < plan.size(); ++k) {
            EXPECT_EQ(plan[k].refusal.has_value(), c.refused[k]) << k;
            if (plan[k].refusal) {
                EXPECT_EQ(plan[k].refusal->step, SplitStep::NameClash);
                EXPECT_NE(plan[k].refusal->description.find(c.inputs[0]), std::string::npos)
                    << "names the earlier input: " << plan[k].refusal->description;
            }
        }
    }

    // One folder under two spellings is one folder.
    std::vector<PlannedInput> plan = planRun({root + "/a/log.txt"}, root + "/out", PartNaming{}, '/');
    // Planned in separate runs, the two spellings never meet, so neither is refused; planned
    // together in one run, the second input clashes.
    std::vector<PlannedInput> other = planRun({root + "/b/log.txt"}, root + "/link-to-out/", PartNaming{}, '/');
    EXPECT_FALSE(plan[0].refusal || other[0].refusal);
    plan = planRun({root + "/a/log.txt", root + "/b/log.txt"}, root + "/link-to-out/", PartNaming{}, '/');
    EXPECT_TRUE(plan[1].refusal.has_value());
}

TEST(RunPlan, StreamInputsPutTheirPartsInTheCurrentFolder)
{
    TempDir dir;
    const std::string file = dir.write("in/log.txt", "x\n").string();
    ASSERT_EQ(::mkfifo((dir.path() / "in/fifo").c_str(), 0600), 0);
    // Only the regular file gets its own parent folder. Standard input ("-"), a device and a named
    // pipe have no folder to write beside, so their parts go to ".".
    const auto plan = planRun({file, "-", "/dev/null", (dir.path() / "in/fifo").string()}, "", PartNaming{}, '/');
    EXPECT_EQ(plan[0].outputFolder, (dir.path() / "in").string());
    EXPECT_EQ(plan[1].outputFolder, ".");
    EXPECT_EQ(plan[2].outputFolder, ".");
    EXPECT_EQ(plan[3].outputFolder, ".");
    EXPECT_TRUE(isStreamInput("-"));
    EXPECT_FALSE(isStreamInput(file));
    // A missing path is not taken as a stream, so isStreamInput does not treat every non-regular
    // path as one.
    EXPECT_FALSE(isStreamInput((dir.path() / "missing").string()));
}

// Passing 2 means part 2 is the last one the new run writes, so the leftovers start at
// log-0003.txt; with 4 nothing follows, and with 0 (below the default start of 1) all four
// contiguous parts from log-0001.txt are listed.
TEST(RunPlan, PartsAfterListsTheContiguousEarlierPartsOnly)
{
    TempDir dir;
    const std::string input = dir.write("log.txt", "x\n").string();
    const std::string folder = dir.path().string();
    // log-0005.txt is never written, so the existing parts break after log-0004.txt.
    for (const char* name : {"log-0001.txt", "log-0002.txt", "log-0003.txt", "log-0004.txt", "log-0006.txt"})
        dir.write(name, "old\n");
    const FileIdSet none;

    auto names = [](const std::vector<std::string>& paths) {
        std::vector<std::string> out;
        for (const auto& p : paths)
            out.push_back(fs::path(p).filename().string());
        return out;
    };
    EXPECT_EQ(names(partsAfter(input, folder, PartNaming{}, 2, none, '/')),
              (std::vector<std::string>{"log-0003.txt", "log-0004.txt"}))
        << "a gap ends them: log-0006.txt may be anything";
    EXPECT_TRUE(partsAfter(input, folder, PartNaming{}, 4, none, '/').empty());
    EXPECT_EQ(partsAfter(input, folder, PartNaming{}, 0, none, '/').size(), 4u);

    // An input of the run or a folder at a part's name ends them too.
    FileIdSet inputs{*fileIdOf(folder + "/log-0003.txt")};
    EXPECT_EQ(names(partsAfter(input, folder, PartNaming{}, 1, inputs, '/')),
              std::vector<std::string>{"log-0002.txt"});
    fs::remove(dir.path() / "log-0002.txt");
    // A directory now sits at log-0002.txt, the first name after part 1, so nothing is listed even
    // though log-0003.txt and log-0004.txt still exist past it.
    fs::create_directory(dir.path() / "log-0002.txt");
    EXPECT_TRUE(partsAfter(input, folder, PartNaming{}, 1, none, '/').empty());

    // Other naming: another prefix, width and start.
    PartNaming naming;
    naming.prefix = "p";
    naming.digits = 2;
    naming.start = 0;
    dir.write("p-00.txt", "");
    dir.write("p-01.txt", "");
    // The prefix replaces the stem log. With two digits and start 0, part 0 is p-00.txt, so asking
    // for parts after 0 gives only p-01.txt.
    EXPECT_EQ(names(partsAfter(input, folder, naming, 0, none, '/')), std::vector<std::string>{"p-01.txt"});

    // never-there does not exist and appears in none of the lists. So removed is 2, with kept and
    // failed both empty.
    const PartRemoval removal =
        removeParts({folder + "/log-0003.txt", folder + "/log-0004.txt", folder + "/never-there"}, none, nullptr);
    EXPECT_EQ(removal.removed, 2u);
    EXPECT_TRUE(removal.kept.empty() && removal.failed.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "log-0003.txt"));
}

TEST(RunPlan, InputsThatCannotBeReadAreRefusedWithTheSplitsOwnReason)
{
    TempDir dir;
    const std::string file = dir.write("in/log.txt", "x\n").string();
    ASSERT_EQ(::mkfifo((dir.path() / "in/fifo").c_str(), 0600), 0);
    // Even root cannot read this one: its permissions come from the kernel.
    const std::string writeOnly = "/proc/sys/vm/drop_caches";

    struct Case {
        const char* what;
        std::string path;
        bool regularOnly;
        const char* reason;  ///< empty: split
    } cases[] = {
        {"a file", file, true, ""},
        {"missing", (dir.path() / "in/gone.txt").string(), false, ": cannot open for reading: No such file or directory"},
        {"a folder", (dir.path() / "in").string(), false, ": cannot open for reading: Is a directory"},
        {"a pipe, streams allowed", (dir.path() / "in/fifo").string(), false, ""},
        {"a pipe, files only", (dir.path() / "in/fifo").string(), true, ": not a regular file"},
        {"a device, files only", "/dev/null", true, ": not a regular file"},
        {"standard input, files only", "-", true, ": not a regular file"},
        {"standard input", "-", false, ""},
        {"unreadable", writeOnly, false, ": cannot open for reading: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Hosts without this procfs file skip the case instead of failing it.
        if (c.path == writeOnly && !fs::exists(writeOnly))
            continue;
        PlanOptions options;
        options.checkInputs = true;
        options.regularFilesOnly = c.regularOnly;
        // This overload takes path and base pairs (no base here) plus PlanOptions. With
        // checkInputs set, planning tries each input beforehand, and a failure is refused at step
        // OpenInput.
        const auto plan = planRun({{c.path, {}}}, options);
        ASSERT_EQ(plan.size(), 1u);
        // An empty reason marks a case that must plan without any refusal.
        if (!*c.reason) {
            EXPECT_FALSE(plan[0].refusal) << plan[0].refusal->description;
            continue;
        }
        ASSERT_TRUE(plan[0].refusal);
        EXPECT_EQ(plan[0].refusal->step, SplitStep::OpenInput);
        // rfind at position 0 checks that the description begins with the path followed by the
        // reason, e.g. ".../in/gone.txt: cannot open for reading: No such file or directory".
        // Further text may follow.
        EXPECT_EQ(plan[0].refusal->description.rfind(c.path + c.reason, 0), 0u) << plan[0].refusal->description;
    }
    PlanOptions checked;
    checked.checkInputs = true;
    // A checked input also reports its size: log.txt holds "x\n", two bytes.
    EXPECT_EQ(planRun({{file, {}}}, checked)[0].size, 2u);
}

TEST(RunPlan, AnInputWhosePartNamesIncludeAnotherInputIsRefused)
{
    TempDir dir;
    const std::string root = dir.path().string();
    const std::string a = dir.write("a.txt", "1\n2\n").string();
    const std::string a2 = dir.write("a-0002.txt", "x\n").string();
    const std::string a7 = dir.write("a-7.txt", "x\n").string();
    const std::string b = dir.write("b", "x\n").string();
    const std::string b1 = dir.write("b-0001.b", "x\n").string();
    fs::create_directories(dir.path() / "out");
    // Builds a PartNaming from prefix, digit count and first number, in that field order.
    const auto naming = [](std::string prefix, int digits, std::uint64_t start) {
        return PartNaming{std::move(prefix), digits, start};
    };

    struct Case {
        const char* what;
        std::vector<std::string> inputs;
        std::string folder;
        PartNaming naming;
        std::vector<bool> refused;
    } cases[] = {
        {"a part name beside it", {a, a2}, "", {}, {true, false}},
        {"in either order", {a2, a}, "", {}, {false, true}},
        {"parts go elsewhere", {a, a2}, root + "/out", {}, {false, false}},
        {"fewer digits than the name", {a, a2}, "", naming("", 2, 1), {false, false}},
        {"more digits than the name", {a, a2}, "", naming("", 5, 1), {false, false}},
        {"numbers start after it", {a, a2}, "", naming("", 4, 3), {false, false}},
        {"one digit", {a, a7}, "", naming("", 1, 1), {true, false}},
        {"a prefix that makes it a part name", {a2, a7}, "", naming("a", 1, 1), {true, true}},
        {"a name without an extension", {b, b1}, "", {}, {true, false}},
    };
    // Default naming gives a.txt the parts a-0001.txt, a-0002.txt, …, so a-0002.txt beside it is
    // one of a's part names. The input whose parts would cover the other is refused, in either
    // order. With 2 or 5 digits, or numbering from 3, a-0002.txt is never produced, so nothing
    // clashes. With one digit, a-7.txt is a's part 7. Under prefix a, a-7.txt's own part 7 is
    // a-7.txt itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plan = planRun(c.inputs, c.folder, c.naming, '/');
        for (std::size_t k = 0; k < plan.size(); ++k) {
            EXPECT_EQ(plan[k].refusal.has_value(), c.refused[k]) << k;
            if (plan[k].refusal) {
                EXPECT_EQ(plan[k].refusal->step, SplitStep::NameClash);
                EXPECT_NE(plan[k].refusal->description.find("one of its part names is the input "),
                          std::string::npos)
                    << plan[k].refusal->description;
            }
        }
    }
}

TEST(RunPlan, ATreeKeepsItsSubfoldersBelowTheOutputFolder)
{
    TempDir dir;
    const std::string root = dir.path().string();
    const std::string top = dir.write("tree/top.txt", "x\n").string();
    const std::string deep = dir.write("tree/d1/sub/log.txt", "x\n").string();
    const std::string other = dir.write("tree/d2/sub/log.txt", "x\n").string();
    const std::string outside = dir.write("elsewhere/log.txt", "x\n").string();

    PlanOptions options;
    options.outputFolder = root + "/out";
    options.separator = '/';
    // Each input is paired with a base folder, and its path below the base is rebuilt under the
    // output folder. So d1/sub and d2/sub stay apart and their log.txt parts do not clash. The
    // base may carry a trailing slash or a dot segment.
    const auto plan = planRun({{top, root + "/tree"},
                               {deep, root + "/tree/"},
                               {other, root + "/./tree"},
                               {outside, root + "/tree"},
                               {outside, ""}},
                              options);
    EXPECT_EQ(plan[0].outputFolder, root + "/out");
    EXPECT_EQ(plan[1].outputFolder, root + "/out/d1/sub");
    EXPECT_EQ(plan[2].outputFolder, root + "/out/d2/sub");
    EXPECT_FALSE(plan[0].refusal || plan[1].refusal || plan[2].refusal) << "the same names, other folders";
    ASSERT_TRUE(plan[3].refusal);
    // elsewhere/log.txt does not lie below tree, so it is refused rather than placed anywhere.
    EXPECT_EQ(plan[3].refusal->step, SplitStep::NotBelowBase);
    EXPECT_EQ(plan[4].outputFolder, root + "/out") << "no base: straight into the output folder";

    // Beside each input a base changes nothing.
    options.outputFolder.clear();
    EXPECT_EQ(planRun({{deep, root + "/tree"}}, options)[0].outputFolder, root + "/tree/d1/sub");

    // The result is the file's folder relative to the base. rel/a/b.txt gives "a" under rel and ""
    // under rel/a. It gives nullopt under rel/a/b, which is not one of its folders. Under "/",
    // /x/y.txt gives "x".
    EXPECT_EQ(subfolderBelow("rel/a/b.txt", "rel"), "a");
    EXPECT_EQ(subfolderBelow("rel/a/b.txt", "./rel/a/"), "");
    EXPECT_EQ(subfolderBelow("rel/a/b.txt", "rel/a/b"), std::nullopt);
    EXPECT_EQ(subfolderBelow("/x/y.txt", "/"), "x");
}

TEST(RunPlan, WhetherPartsCanBeCreatedInAFolderAndMakingIt)
{
    TempDir dir;
    const std::string root = dir.path().string();
    const std::string file = dir.write("file.txt", "x\n").string();
    // The result is 0 or an errno value. A folder not there yet counts as creatable. A regular
    // file anywhere along the path gives ENOTDIR.
    EXPECT_EQ(partsCanBeCreatedIn(root), 0);
    EXPECT_EQ(partsCanBeCreatedIn(root + "/not/yet/there"), 0);
    EXPECT_EQ(partsCanBeCreatedIn(file), ENOTDIR);
    EXPECT_EQ(partsCanBeCreatedIn(file + "/below"), ENOTDIR);
    // Only file.txt remains, so probing left no folders or files behind.
    EXPECT_EQ(snapshot(dir.path()).size(), 1u) << "the tries leave nothing behind";
    // On Linux, /proc/self is a procfs directory that does not take new files, so a nonzero error
    // is expected there.
    if (fs::is_directory("/proc/self")) {
        EXPECT_NE(partsCanBeCreatedIn("/proc/self"), 0);
    }

    // Every missing level of the path is created. A file standing in the path gives ENOTDIR
    // instead.
    EXPECT_EQ(makeFolders(root + "/made/below"), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "made/below"));
    EXPECT_EQ(makeFolders(file + "/below"), ENOTDIR);
}

}  // namespace
