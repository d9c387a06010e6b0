// SPDX-License-Identifier: GPL-3.0-or-later
// The plan of a run of several inputs: where each one's parts go, inputs
// whose parts would have the same names, and the parts an earlier run left.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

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
    for (const char* name : {"a/log.txt", "b/log.txt", "a/log.csv", "a/.hidden", "a/.hidden.hidden"})
        dir.write(name, "x\n");
    fs::create_directories(dir.path() / "out");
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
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
    const auto plan = planRun({file, "-", "/dev/null", (dir.path() / "in/fifo").string()}, "", PartNaming{}, '/');
    EXPECT_EQ(plan[0].outputFolder, (dir.path() / "in").string());
    EXPECT_EQ(plan[1].outputFolder, ".");
    EXPECT_EQ(plan[2].outputFolder, ".");
    EXPECT_EQ(plan[3].outputFolder, ".");
    EXPECT_TRUE(isStreamInput("-"));
    EXPECT_FALSE(isStreamInput(file));
    EXPECT_FALSE(isStreamInput((dir.path() / "missing").string()));
}

TEST(RunPlan, PartsAfterListsTheContiguousEarlierPartsOnly)
{
    TempDir dir;
    const std::string input = dir.write("log.txt", "x\n").string();
    const std::string folder = dir.path().string();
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
    fs::create_directory(dir.path() / "log-0002.txt");
    EXPECT_TRUE(partsAfter(input, folder, PartNaming{}, 1, none, '/').empty());

    // Other naming: another prefix, width and start.
    PartNaming naming;
    naming.prefix = "p";
    naming.digits = 2;
    naming.start = 0;
    dir.write("p-00.txt", "");
    dir.write("p-01.txt", "");
    EXPECT_EQ(names(partsAfter(input, folder, naming, 0, none, '/')), std::vector<std::string>{"p-01.txt"});

    const PartRemoval removal =
        removeParts({folder + "/log-0003.txt", folder + "/log-0004.txt", folder + "/never-there"}, none, nullptr);
    EXPECT_EQ(removal.removed, 2u);
    EXPECT_TRUE(removal.kept.empty() && removal.failed.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "log-0003.txt"));
}

}  // namespace
