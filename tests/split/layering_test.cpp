// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's folders follow its pipeline, and a file includes only the
// folders before its own (and its own): data flows from the reader to the
// sink, so no stage may reach for a later one. The order is written here
// once; a new folder must be given its place in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// The stages, earliest first. "" is the top: the engine and the plan of a run.
const std::vector<std::string> stages = {"base",   "text",  "request",   "input", "scan",
                                         "output", "rules", "checksums", ""};

const fs::path engineFolder = fs::path(LATTISAW_SOURCE_DIR) / "src" / "split";

/// The stage of a path below src/split ("base/sys_io.h" is in "base";
/// "split_engine.h" is at the top).
std::string stageOf(const fs::path& relative)
{
    const fs::path parent = relative.parent_path();
    return parent.empty() ? std::string() : parent.begin()->string();
}

std::ptrdiff_t rank(const std::string& stage)
{
    const auto it = std::find(stages.begin(), stages.end(), stage);
    return it == stages.end() ? -1 : it - stages.begin();
}

struct Include {
    std::string file;    ///< the including file, relative to src/split
    std::string target;  ///< what it includes, as written
    int line = 0;
};

std::vector<Include> engineIncludes()
{
    std::vector<Include> found;
    const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(engineFolder)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".inc"))
            continue;
        std::ifstream in(entry.path());
        std::string text;
        for (int n = 1; std::getline(in, text); ++n) {
            std::smatch m;
            if (std::regex_search(text, m, include))
                found.push_back({fs::relative(entry.path(), engineFolder).generic_string(),
                                 (m[1] == "<" ? "<" : "") + m[2].str(), n});
        }
    }
    return found;
}

TEST(Layering, EveryEngineFolderHasItsPlaceInThePipeline)
{
    ASSERT_TRUE(fs::is_directory(engineFolder)) << engineFolder;
    for (const fs::directory_entry& entry : fs::directory_iterator(engineFolder))
        if (entry.is_directory()) {
            EXPECT_GE(rank(entry.path().filename().string()), 0)
                << entry.path().filename() << " is not in the order of stages written in this test";
        }
}

TEST(Layering, NoFileIncludesALaterStageOrTheFrontEnds)
{
    const std::vector<Include> includes = engineIncludes();
    ASSERT_FALSE(includes.empty());
    for (const Include& inc : includes) {
        const std::string where = inc.file + ":" + std::to_string(inc.line) + " includes " + inc.target;
        if (inc.target.front() == '<') {
            // The engine has no GUI dependency.
            EXPECT_NE(inc.target.rfind("<Q", 0), 0u) << where;
            continue;
        }
        // Written from src/, so that a reader (and this test) sees the stage.
        ASSERT_EQ(inc.target.rfind("split/", 0), 0u) << where << ": name it from src/ (split/STAGE/NAME)";
        const fs::path target = fs::path(inc.target).lexically_relative("split");
        const std::string from = stageOf(inc.file), to = stageOf(target);
        ASSERT_GE(rank(to), 0) << where << ": no such stage";
        EXPECT_LE(rank(to), rank(from)) << where << ": " << (to.empty() ? "the top" : to) << " comes after "
                                        << (from.empty() ? "the top" : from);
        EXPECT_TRUE(fs::exists(engineFolder / target)) << where << ": no such file";
    }
}

}  // namespace
