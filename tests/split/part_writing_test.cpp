// SPDX-License-Identifier: GPL-3.0-or-later
// How parts reach the disk: their names, replacing the parts of an earlier
// run (never writing through what stands at a part's name), failures and
// what they leave behind, protection of the inputs, inputs that change while
// read, stopping, and the callbacks.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "reference_split.h"
#include "split/text/charset.h"
#include "split/base/file_id.h"
#include "split/output/part_sinks.h"
#include "split/split_engine.h"
#include "split_harness.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace lattisaw;
using namespace lattisaw::test;

namespace {

// Builds a request that cuts the input into parts of n lines each, with '/' as the separator.
// Callers may overwrite any field afterwards, as the naming test does with the output folder.
SplitRequest linesRequest(const fs::path& input, const fs::path& outputFolder, std::uint64_t n)
{
    SplitRequest request;
    request.inputPath = input.string();
    // The folder always gets one trailing slash here. Since most tests pass a path without one,
    // the engine is always given a folder that ends in a separator unless a test sets its own
    // spelling.
    request.outputFolder = outputFolder.string() + "/";
    request.rule = everyNLines(n);
    request.separator = '/';
    return request;
}

::testing::AssertionResult failedAt(const SplitResult& result, SplitStep step)
{
    // Presence is checked first, so the later branches may dereference the failure. Returning an
    // AssertionResult lets EXPECT_TRUE print which of the three checks went wrong.
    if (!result.failure)
        return ::testing::AssertionFailure() << "no failure reported (" << result.partsWritten << " parts)";
    // A wrong step is reported with both step numbers and the description, so the real cause is
    // visible without a debugger.
    if (result.failure->step != step)
        return ::testing::AssertionFailure() << "step " << int(result.failure->step) << " instead of " << int(step)
                                             << ": " << result.failure->description;
    // Every failure record must explain itself; an empty description fails the check even when the
    // step is right.
    if (result.failure->description.empty())
        return ::testing::AssertionFailure() << "empty description";
    return ::testing::AssertionSuccess();
}

bool mentions(const SplitResult& result, const std::string& text)
{
    // Gives false when there is no failure record at all, so a run that succeeded never passes a
    // "mentions" check by accident.
    return result.failure && result.failure->description.find(text) != std::string::npos;
}

// ---------------------------------------------------------------------------

TEST(SplitParts, NamedAfterTheInputInTheOutputFolder)
{
    // The base and extension are the two pieces handed to partNamesFor for each input name, taken
    // as listed.
    struct Case {
        const char* input;
        const char* base;
        const char* extension;
    };
    // Examples of the naming: "report.2021.csv" keeps everything up to the last dot as its base,
    // and "trail." loses its trailing dot and has an empty extension.
    const Case names[] = {
        {"log.txt", "log", "txt"},
        {"README", "README", "README"},
        {".hidden", ".hidden", "hidden"},
        {"report.2021.csv", "report.2021", "csv"},
        {"trail.", "trail", ""},
    };
    // The output folder is tried with no trailing slash, one slash and two. All three spellings
    // must put the parts in the same place.
    const char* folderSpellings[] = {"", "/", "//"};

    for (const auto& name : names) {
        for (const char* tail : folderSpellings) {
            // Every input name is combined with every folder spelling, so each name is checked 3
            // times.
            SCOPED_TRACE(std::string(name.input) + ", output folder ending \"" + tail + "\"");
            TempDir dir;
            fs::path input = dir.write(fs::path("in.d") / name.input, "a\nb\n");
            fs::create_directory(dir.path() / "out");
            // The input sits in "in.d", so a part name can only come from the input's file name.
            // The dot in the folder name must not be taken for an extension.
            SplitRequest request = linesRequest(input, dir.path() / "out", 1);
            // Replaces the single slash added by linesRequest with the spelling under test.
            request.outputFolder = (dir.path() / "out").string() + tail;
            std::vector<std::string> created;
            request.onPartDone = [&](const PartInfo& part) { created.push_back(part.path); };

            // Two one-line inputs with one line per part give exactly two parts, "a\n" then "b\n".
            SplitResult result = splitFile(request);
            ASSERT_TRUE(result.ok()) << (result.failure ? result.failure->description : "stopped");
            EXPECT_EQ(result.partsWritten, 2u);

            auto expectedNames = partNamesFor(2, name.base, name.extension);
            ASSERT_EQ(created.size(), 2u);
            for (std::size_t k = 0; k < 2; ++k) {
                fs::path expected = dir.path() / "out" / expectedNames[k];
                EXPECT_TRUE(fs::exists(expected)) << expected;
                // The callback path is checked twice: its file name must be exact, while
                // equivalent() accepts a path spelled with a doubled slash.
                EXPECT_EQ(fs::path(created[k]).filename(), expectedNames[k]);
                std::error_code ec;
                EXPECT_TRUE(fs::equivalent(created[k], expected, ec)) << created[k];
            }
            EXPECT_EQ(readBytes(dir.path() / "out" / expectedNames[0]), "a\n");
            EXPECT_EQ(readBytes(dir.path() / "out" / expectedNames[1]), "b\n");
            // A count of five entries leaves no room for a temporary or extra file beside the two
            // folders, the input and the two parts.
            EXPECT_EQ(snapshot(dir.path()).size(), 5u) << "only the input and two parts";
        }
    }
}

// Checks that parts of an earlier run are replaced whole, and that numbers beyond this run are
// left untouched.
TEST(SplitParts, EarlierPartsAreReplacedAndHigherOnesLeftAlone)
{
    TempDir dir;
    fs::path input = dir.write("in/log.txt", "a\nb\n");
    // The old first part is much longer than the new one. Reading back exactly "a\n" shows the
    // part is replaced rather than overwritten in place, which would leave old trailing bytes.
    dir.write("out/log-0001.txt", "an old first part, much longer than the new one\n");
    dir.write("out/log-0002.txt", "old second part\nwith two lines\n");
    dir.write("out/log-0005.txt", "keep me");

    SplitResult result = splitFile(linesRequest(input, dir.path() / "out", 1));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(readBytes(dir.path() / "out/log-0001.txt"), "a\n");
    EXPECT_EQ(readBytes(dir.path() / "out/log-0002.txt"), "b\n");
    // The run stops after part 2, so no gap-filling part 3 appears.
    EXPECT_FALSE(fs::exists(dir.path() / "out/log-0003.txt"));
    // Part 5 lies beyond this run's parts; it must neither be deleted nor rewritten.
    EXPECT_EQ(readBytes(dir.path() / "out/log-0005.txt"), "keep me");

    // A run with fewer parts leaves the second part of the first run alone.
    result = splitFile(linesRequest(input, dir.path() / "out", 2));
    // With two lines per part, the two-line input gives a single part "a\nb\n".
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.partsWritten, 1u);
    EXPECT_EQ(readBytes(dir.path() / "out/log-0001.txt"), "a\nb\n");
    // Part 2 from the first run is still there. A shorter run removes nothing it did not write.
    EXPECT_EQ(readBytes(dir.path() / "out/log-0002.txt"), "b\n");
    EXPECT_EQ(readBytes(dir.path() / "in/log.txt"), "a\nb\n");
}

// The output folder is the input's own folder. Three lines at two per part give "a\nb\n" and
// "c\n", and the input beside them must stay intact.
TEST(SplitParts, PartsBesideTheInput)
{
    TempDir dir;
    fs::path input = dir.write("log.txt", "a\nb\nc\n");
    SplitResult result = splitFile(linesRequest(input, dir.path(), 2));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(readBytes(dir.path() / "log-0001.txt"), "a\nb\n");
    EXPECT_EQ(readBytes(dir.path() / "log-0002.txt"), "c\n");
    EXPECT_EQ(readBytes(input), "a\nb\nc\n");
}

// With 10001 one-line parts, numbers are padded to four digits up to 9999 and then simply grow.
// Part 10000 is "log-10000.txt", not a truncated or wrapped name.
TEST(SplitParts, NumbersGrowPastFourDigits)
{
    TempDir dir;
    std::string input;
    for (int k = 1; k <= 10001; ++k)
        input += std::to_string(k) + "\n";
    fs::path inputPath = dir.write("in/log.txt", input);
    fs::create_directories(dir.path() / "out");
    SplitResult result = splitFile(linesRequest(inputPath, dir.path() / "out", 1));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.partsWritten, 10001u);
    EXPECT_EQ(readBytes(dir.path() / "out/log-0001.txt"), "1\n");
    EXPECT_EQ(readBytes(dir.path() / "out/log-9999.txt"), "9999\n");
    EXPECT_EQ(readBytes(dir.path() / "out/log-10000.txt"), "10000\n");
    EXPECT_EQ(readBytes(dir.path() / "out/log-10001.txt"), "10001\n");
}

/// Runs a test body in another working folder and goes back afterwards.
class WorkingFolder {
public:
    // The previous folder is read before the change, so the destructor can always go back to it.
    explicit WorkingFolder(const fs::path& folder) : m_previous(fs::current_path()) { fs::current_path(folder); }
    // This runs even when an ASSERT returns early from the test body. The working folder is
    // process-wide, so later tests would otherwise start in a removed temporary folder.
    ~WorkingFolder() { fs::current_path(m_previous); }

private:
    // The folder that was current before construction, restored on destruction.
    fs::path m_previous;
};

// Relative inputs and output folders are resolved against the working folder, in several spellings
// of "here".
TEST(SplitParts, RelativePaths)
{
    struct Case {
        const char* input;
        const char* outputFolder;
        const char* firstPart;
    };
    // The expected first part is given relative to the temporary folder. For example,
    // "sub/log.txt" into "sub" puts "log-0001.txt" next to that input.
    const Case cases[] = {
        {"log.txt", ".", "log-0001.txt"},
        {"log.txt", "./", "log-0001.txt"},
        {"log.txt", "out", "out/log-0001.txt"},
        {"./log.txt", "out/", "out/log-0001.txt"},
        {"sub/log.txt", "sub", "sub/log-0001.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " into " + c.outputFolder);
        TempDir dir;
        dir.write("log.txt", "a\nb\n");
        dir.write("sub/log.txt", "a\nb\n");
        fs::create_directories(dir.path() / "out");
        // Declared after dir, so it is destroyed first. The old working folder is back in place
        // before the temporary folder is removed.
        WorkingFolder working(dir.path());

        SplitRequest request;
        request.inputPath = c.input;
        request.outputFolder = c.outputFolder;
        // Each case writes two one-line parts; only the first is checked.
        request.rule = everyNLines(1);
        request.separator = '/';
        SplitResult result = splitFile(request);
        ASSERT_TRUE(result.ok()) << (result.failure ? result.failure->description : "stopped");
        EXPECT_EQ(readBytes(dir.path() / c.firstPart), "a\n");
        EXPECT_EQ(readBytes(dir.path() / c.input), "a\nb\n");
    }
}

// ---------------------------------------------------------------------------
// Failures: one record naming the step; nothing else changes, and no
// temporary file is left behind.

TEST(SplitFailures, InputThatCannotBeOpened)
{
    // prepare is a plain function pointer, which works because the case lambdas capture nothing
    // and so convert to one.
    struct Case {
        const char* what;
        bool needsPermissions;
        void (*prepare)(const TempDir&);
    };
    // Three ways the input can fail to open: it does not exist, it is a folder, or it has no
    // permissions at all.
    const Case cases[] = {
        {"missing", false, [](const TempDir&) {}},
        {"a folder", false, [](const TempDir& d) { fs::create_directories(d.path() / "in/log.txt"); }},
        {"unreadable", true,
         [](const TempDir& d) {
             d.write("in/log.txt", "a\n");
             fs::permissions(d.path() / "in/log.txt", fs::perms::none);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Permission cases are skipped under root, which would read the file anyway and so make
        // the case succeed.
        if (c.needsPermissions && runningAsRoot())
            continue;  // root reads anything
        TempDir dir;
        fs::create_directories(dir.path() / "in");
        fs::create_directories(dir.path() / "out");
        c.prepare(dir);
        // The tree is recorded after preparation, so the comparison at the end catches any file or
        // folder the failed run created.
        auto before = snapshot(dir.path());

        SplitRequest request = linesRequest(dir.path() / "in/log.txt", dir.path() / "out", 1);
        int created = 0;
        request.onPartDone = [&](const PartInfo&) { ++created; };
        SplitResult result = splitFile(request);

        EXPECT_TRUE(failedAt(result, SplitStep::OpenInput));
        // The description must name the input path exactly as it was requested.
        EXPECT_TRUE(mentions(result, request.inputPath)) << (result.failure ? result.failure->description : "");
        EXPECT_EQ(result.partsWritten, 0u);
        // No part callback may fire when the input never opened.
        EXPECT_EQ(created, 0);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

TEST(SplitFailures, FirstPartThatCannotBeCreated)
{
    struct Case {
        const char* what;
        bool needsPermissions;
        const char* outputFolder;
        void (*prepare)(const TempDir&);
    };
    // Five ways the first part cannot be made. A missing output folder, a file used as the folder,
    // and a folder standing at the part's name need no permissions; the last two depend on file
    // modes.
    const Case cases[] = {
        {"output folder missing", false, "missing", [](const TempDir&) {}},
        {"output folder is a file", false, "file.txt", [](const TempDir& d) { d.write("file.txt", "x"); }},
        {"part is a folder", false, "out", [](const TempDir& d) { fs::create_directories(d.path() / "out/log-0001.txt"); }},
        {"output folder read-only", true, "out",
         [](const TempDir& d) {
             // Read and search without write: the folder can be entered but no entry can be added
             // to it.
             fs::permissions(d.path() / "out", fs::perms::owner_read | fs::perms::owner_exec);
         }},
        {"existing part read-only", true, "out",
         [](const TempDir& d) {
             // An existing part that is only readable is not replaced. The run fails and "old"
             // stays, as the snapshot comparison shows.
             d.write("out/log-0001.txt", "old");
             fs::permissions(d.path() / "out/log-0001.txt", fs::perms::owner_read);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsPermissions && runningAsRoot())
            continue;  // root writes anywhere
        TempDir dir;
        fs::path input = dir.write("in/log.txt", "a\nb\n");
        fs::create_directories(dir.path() / "out");
        c.prepare(dir);
        auto before = snapshot(dir.path());

        SplitRequest request = linesRequest(input, dir.path() / c.outputFolder, 1);
        SplitResult result = splitFile(request);

        EXPECT_TRUE(failedAt(result, SplitStep::CreateFirstPart));
        // Whatever the cause, the description names the part that could not be made.
        EXPECT_TRUE(mentions(result, "log-0001.txt")) << (result.failure ? result.failure->description : "");
        EXPECT_EQ(result.partsWritten, 0u);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// A folder stands at the second part's name. Part 1 is written, part 2 fails, and the run ends
// there instead of skipping to part 3.
TEST(SplitFailures, LaterPartThatCannotBeCreatedKeepsEarlierParts)
{
    TempDir dir;
    fs::path input = dir.write("in/log.txt", "a\nb\nc\n");
    fs::create_directories(dir.path() / "out/log-0002.txt");

    SplitResult result = splitFile(linesRequest(input, dir.path() / "out", 1));
    EXPECT_TRUE(failedAt(result, SplitStep::CreateNextPart));
    EXPECT_TRUE(mentions(result, "log-0002.txt"));
    // The description also tells the user that the part already written is kept.
    EXPECT_TRUE(mentions(result, "earlier part is kept"));
    EXPECT_EQ(result.partsWritten, 1u);
    EXPECT_EQ(readBytes(dir.path() / "out/log-0001.txt"), "a\n");
    EXPECT_TRUE(fs::is_directory(dir.path() / "out/log-0002.txt"));
    // The blocking folder is neither removed nor filled.
    EXPECT_TRUE(fs::is_empty(dir.path() / "out/log-0002.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "out/log-0003.txt"));
    EXPECT_EQ(readBytes(input), "a\nb\nc\n");
}

TEST(SplitFailures, FailedWriteLeavesThePartOutAndKeepsTheEarlierOnes)
{
    TempDir dir;
    std::string input;
    // 2000 short lines make the first two parts of 1000 lines each; the long line after them
    // becomes the third part on its own.
    for (int k = 0; k < 2000; ++k)
        input += "a line of text number " + std::to_string(k) + "\n";
    input += std::string(100000, 'x') + "\n";  // the third part, far larger than the others
    fs::path inputPath = dir.write("in/log.txt", input);
    fs::create_directories(dir.path() / "out");
    // The parts the run should produce, computed independently of the engine.
    const auto expected = referenceSplit(input, everyNLines(1000));

    SplitResult result;
    {
        // The limit is 100 bytes above the larger of the first two parts. The third part carries a
        // line of 100001 bytes, so only its writing runs past the limit. The braces confine the
        // limit object to this one split.
        FileSizeLimit full(std::max(expected[0].size(), expected[1].size()) + 100);
        SplitRequest request = linesRequest(inputPath, dir.path() / "out", 1000);
        // A 4096-byte buffer makes the third part arrive in many writes, so the failure happens
        // after part of it is already on disk.
        request.bufferSize = 4096;
        result = splitFile(request);
    }
    ASSERT_TRUE(failedAt(result, SplitStep::WritePart));
    EXPECT_TRUE(mentions(result, "log-0003.txt")) << result.failure->description;
    EXPECT_TRUE(mentions(result, "left out")) << result.failure->description;
    // The wording gives both the count of kept parts and the fact that the failed part is left
    // out.
    EXPECT_TRUE(mentions(result, "2 earlier parts are kept")) << result.failure->description;
    EXPECT_EQ(result.partsWritten, 2u);
    EXPECT_EQ(readBytes(dir.path() / "out/log-0001.txt"), expected[0]);
    EXPECT_EQ(readBytes(dir.path() / "out/log-0002.txt"), expected[1]);
    // Exactly two entries: the partly written third part has been removed, together with any
    // temporary file.
    EXPECT_EQ(snapshot(dir.path() / "out").size(), 2u) << "the part left out is not there, nor a temporary file";
    EXPECT_EQ(readBytes(inputPath), input);
}

TEST(SplitFailures, RunningOutOfMemoryFailsTheInput)
{
    TempDir dir;
    fs::path input = dir.write("in/log.txt", "a\nb\n");
    fs::create_directories(dir.path() / "out");
    SplitRequest request = linesRequest(input, dir.path() / "out", 1);
    // 2^60 bytes, about 1.15e18. The request fails at allocation, before any part exists.
    request.bufferSize = std::size_t(1) << 60;  // no allocation can give this
    SplitResult result = splitFile(request);
    EXPECT_TRUE(failedAt(result, SplitStep::OutOfMemory));
    EXPECT_TRUE(mentions(result, "memory"));
    // Memory is the first thing to fail, so the output folder stays empty.
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

// ---------------------------------------------------------------------------
// Inputs are never written: not through a link, not as another input of the run.

struct ProtectionCase {
    // Also used as the test name, so it must contain only letters, digits and underscores.
    const char* what;
    bool hardLink;
    bool otherInput;     ///< the link leads to another input, passed as protected
    const char* linked;  ///< the part that is a link
    // The step at which the run must stop. Links at the first part fail when the first part is
    // created, links at the second part when the next part is.
    SplitStep step;
};

// Lets gtest print a case by its name instead of by its raw bytes.
void PrintTo(const ProtectionCase& c, std::ostream* os) { *os << c.what; }

class SplitProtection : public ::testing::TestWithParam<ProtectionCase> {};

// A part name is made to lead to an input, either this run's input or another one listed as
// protected. The run must refuse that part and touch no input.
TEST_P(SplitProtection, PartThatIsAnInputIsNotWritten)
{
    const ProtectionCase& c = GetParam();
    TempDir dir;
    const std::string inputBytes = "a\nb\nc\n";
    const std::string otherBytes = "the other input\n";
    fs::path input = dir.write("in/log.txt", inputBytes);
    fs::path other = dir.write("in/other.txt", otherBytes);
    fs::create_directories(dir.path() / "out");
    // The other input is not this run's input, so only its entry in protectedFiles can save it.
    fs::path target = c.otherInput ? other : input;
    fs::path link = dir.path() / "out" / c.linked;
    if (c.hardLink)
        fs::create_hard_link(target, link);
    else
        fs::create_symlink(target, link);

    FileIdSet protectedFiles;
    if (c.otherInput)
        protectedFiles.insert(*fileIdOf(other.string()));
    SplitRequest request = linesRequest(input, dir.path() / "out", 1);
    request.protectedFiles = &protectedFiles;
    SplitResult result = splitFile(request);

    EXPECT_TRUE(failedAt(result, c.step));
    // Both inputs keep their bytes, so nothing was written through either kind of link.
    EXPECT_EQ(readBytes(input), inputBytes);
    EXPECT_EQ(readBytes(other), otherBytes);
    // The link itself stays as it was: a symbolic link is not replaced by a regular file, and a
    // hard link stays a hard link.
    EXPECT_EQ(fs::is_symlink(link), !c.hardLink);
    // When the link stands at part 2, the one-line first part is written before the run stops.
    if (c.step == SplitStep::CreateNextPart) {
        EXPECT_EQ(result.partsWritten, 1u);
        EXPECT_EQ(readBytes(dir.path() / "out/log-0001.txt"), "a\n");
    } else {
        EXPECT_EQ(result.partsWritten, 0u);
    }
    // Every case stops before part 3, whether the refusal came at part 1 or at part 2.
    EXPECT_FALSE(fs::exists(dir.path() / "out/log-0003.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Links, SplitProtection,
    ::testing::Values(ProtectionCase{"SymlinkToInput", false, false, "log-0001.txt", SplitStep::CreateFirstPart},
                      ProtectionCase{"HardLinkToInput", true, false, "log-0001.txt", SplitStep::CreateFirstPart},
                      ProtectionCase{"HardLinkToInputLaterPart", true, false, "log-0002.txt",
                                     SplitStep::CreateNextPart},
                      ProtectionCase{"SymlinkToOtherInput", false, true, "log-0001.txt", SplitStep::CreateFirstPart},
                      ProtectionCase{"HardLinkToOtherInputLaterPart", true, true, "log-0002.txt",
                                     SplitStep::CreateNextPart}),
    [](const ::testing::TestParamInfo<ProtectionCase>& info) { return std::string(info.param.what); });

// A protected file that no part name leads to must not change the outcome. The two one-line parts
// are written as usual.
TEST(SplitProtection, UnrelatedProtectedFilesChangeNothing)
{
    TempDir dir;
    fs::path input = dir.write("in/log.txt", "a\nb\n");
    fs::path other = dir.write("in/other.txt", "x\n");
    FileIdSet protectedFiles{*fileIdOf(other.string())};
    SplitRequest request = linesRequest(input, dir.path() / "out", 1);
    // The folder is made after the request is built; the request only holds path strings, so the
    // order does not matter.
    fs::create_directories(dir.path() / "out");
    request.protectedFiles = &protectedFiles;
    SplitResult result = splitFile(request);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(readBytes(dir.path() / "out/log-0002.txt"), "b\n");
}

// Identity follows the file and not its name or its bytes: a hard link, a symbolic link and a path
// with "." all give a.txt's identity.
TEST(FileIdentity, LinksShareTheIdentity)
{
    TempDir dir;
    fs::path a = dir.write("a.txt", "a");
    fs::path b = dir.write("b.txt", "a");
    fs::create_hard_link(a, dir.path() / "hard.txt");
    fs::create_symlink(a, dir.path() / "soft.txt");

    auto idA = fileIdOf(a.string());
    ASSERT_TRUE(idA.has_value());
    EXPECT_EQ(fileIdOf((dir.path() / "hard.txt").string()), idA);
    EXPECT_EQ(fileIdOf((dir.path() / "soft.txt").string()), idA);
    EXPECT_EQ(fileIdOf((dir.path() / "." / "a.txt").string()), idA);
    // b.txt has the same single byte as a.txt but is a different file, so its identity differs.
    EXPECT_NE(fileIdOf(b.string()), idA);
    // A path that names nothing gives no identity rather than a failure.
    EXPECT_FALSE(fileIdOf((dir.path() / "missing").string()).has_value());
}

// ---------------------------------------------------------------------------
// Progress, the part callback and stopping.

TEST(SplitCallbacks, ProgressReachesTheWholeFile)
{
    // Checks that progress reports never go backwards and end at the whole file, and that the part
    // callback comes once per part, in order.
    TempDir dir;
    std::u32string text;
    for (int k = 0; k < 50; ++k)
        text += U"line \u00E9 " + std::u32string(1, char32_t(U'0' + k % 10)) + U"\r\n";
    const std::string input = encodeText(text, TextFormat::Utf16LE);
    fs::path inputPath = dir.write("in/log.txt", input);
    fs::create_directories(dir.path() / "out");

    // 50 lines at 7 per part give 8 parts: seven full ones of 7 lines (49 lines) and a last one of
    // 1 line.
    SplitRequest request = linesRequest(inputPath, dir.path() / "out", 7);
    // Reads of 7 bytes split UTF-16 code units and CRLF pairs across buffers, since an odd size
    // cannot align with 2-byte units.
    request.bufferSize = 7;
    std::vector<SplitProgress> reports;
    std::vector<std::string> created;
    // Line counts are requested, so linesDone can be checked against the 50 lines.
    request.countLines = true;
    request.onProgress = [&](const SplitProgress& p) { reports.push_back(p); };
    request.onPartDone = [&](const PartInfo& part) { created.push_back(part.path); };
    SplitResult result = splitFile(request);

    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.partsWritten, 8u);
    ASSERT_FALSE(reports.empty());
    for (std::size_t k = 1; k < reports.size(); ++k) {
        EXPECT_GE(reports[k].bytesDone, reports[k - 1].bytesDone);
        EXPECT_GE(reports[k].linesDone, reports[k - 1].linesDone);
        EXPECT_LE(reports[k].bytesDone, input.size());
    }
    // The final report covers every byte, and its total equals the input size.
    EXPECT_EQ(reports.back().bytesDone, input.size());
    EXPECT_EQ(reports.back().bytesTotal, input.size());
    EXPECT_EQ(reports.back().linesDone, 50u);

    // The default names for 8 parts; the callback paths must end with them in order.
    auto names = partNamesFor(8);
    ASSERT_EQ(created.size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k)
        EXPECT_EQ(fs::path(created[k]).filename(), names[k]);
}

// A stop requested at the first progress report keeps every part written so far. Only the last one
// may be short, and the input is untouched.
TEST(SplitCallbacks, StopKeepsWhatWasWritten)
{
    TempDir dir;
    std::string input;
    for (int k = 0; k < 100000; ++k)
        input += "line " + std::to_string(k) + "\n";
    fs::path inputPath = dir.write("in/log.txt", input);
    fs::create_directories(dir.path() / "out");

    std::atomic<bool> stop{false};
    SplitRequest request = linesRequest(inputPath, dir.path() / "out", 1000);
    request.bufferSize = 4096;
    // The engine watches this flag; the progress callback raises it at its first call.
    request.stopRequested = &stop;
    request.onProgress = [&](const SplitProgress&) { stop = true; };
    SplitResult result = splitFile(request);

    EXPECT_TRUE(result.stopped);
    // A stop is not a failure: no failure record is set, yet ok() is false because the run did not
    // finish.
    EXPECT_FALSE(result.failure.has_value());
    EXPECT_FALSE(result.ok());

    const auto expected = referenceSplit(input, everyNLines(1000));
    std::size_t existing = 0;
    // Counts parts by probing consecutive names from part 1 until one is missing.
    while (fs::exists(dir.path() / "out" / partNamesFor(existing + 1).back()))
        ++existing;
    EXPECT_GE(existing, 1u);
    // Fewer parts than the full split proves the stop took effect before the end.
    EXPECT_LT(existing, expected.size()) << "the split ran to the end";
    EXPECT_EQ(result.partsWritten, existing);
    for (std::size_t k = 0; k < existing; ++k) {
        std::string part = readBytes(dir.path() / "out" / partNamesFor(k + 1).back());
        // Parts before the last hold their whole share; the last may end early because the stop
        // can land inside it.
        if (k + 1 < existing)
            EXPECT_EQ(part, expected[k]) << "part " << k + 1;
        else
            EXPECT_EQ(part, expected[k].substr(0, part.size())) << "the last part is not a prefix of its share";
    }
    EXPECT_EQ(readBytes(inputPath), input);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Inputs that change while they are read.

bool hasHiddenFiles(const fs::path& folder)
{
    // Looks only at the folder's own entries, not below. The tests call this after runs that must
    // not leave a temporary file behind.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string()[0] == '.')
            return true;
    return false;
}

// The input is cut to 60000 bytes once reading has passed 50000. The run must fail as changed,
// keep only whole parts written before the change, and leave no partial or temporary file.
TEST(SplitChangingInput, AnInputThatShrinksFailsAndLeavesNoHalfPart)
{
    TempDir dir;
    const std::string input = numberedLines(20000);
    fs::path inputPath = dir.write("in/log.txt", input);
    fs::create_directories(dir.path() / "out");
    SplitRequest request = linesRequest(inputPath, dir.path() / "out", 1000);
    request.bufferSize = 4096;
    bool truncated = false;
    request.onProgress = [&](const SplitProgress& p) {
        // The flag makes the truncation happen once; later reports see it already done.
        if (!truncated && p.bytesDone > 50000) {
            fs::resize_file(inputPath, 60000);
            truncated = true;
        }
    };
    SplitResult result = splitFile(request);
    // If the run finished before passing 50000 bytes, the test would prove nothing, so it stops
    // here.
    ASSERT_TRUE(truncated);
    EXPECT_TRUE(failedAt(result, SplitStep::InputChanged));
    EXPECT_TRUE(mentions(result, "changed while being read")) << result.failure->description;
    EXPECT_FALSE(hasHiddenFiles(dir.path() / "out"));
    const auto expected = referenceSplit(input, everyNLines(1000));
    EXPECT_GE(result.partsWritten, 1u);
    EXPECT_LT(result.partsWritten, expected.size());
    // Each kept part equals its full share; the part in progress when the change was seen is not
    // among them.
    for (std::size_t k = 0; k < result.partsWritten; ++k)
        EXPECT_EQ(readBytes(dir.path() / "out" / partNamesFor(k + 1).back()), expected[k]);
}

// Lines appended during the run are read too: the parts must match a split of the original and
// appended text together.
TEST(SplitChangingInput, AnInputThatGrowsIsReadToItsNewEnd)
{
    TempDir dir;
    const std::string first = numberedLines(3000), more = numberedLines(500);
    fs::path inputPath = dir.write("in/log.txt", first);
    fs::create_directories(dir.path() / "out");
    SplitRequest request = linesRequest(inputPath, dir.path() / "out", 1000);
    request.bufferSize = 4096;
    bool grown = false;
    request.onProgress = [&](const SplitProgress&) {
        // Grows the input once, at the first progress report, while most of it is still unread.
        if (!grown) {
            std::ofstream(inputPath, std::ios::app | std::ios::binary) << more;
            grown = true;
        }
    };
    SplitResult result = splitFile(request);
    // Growth is not a change that fails the run, unlike shrinking.
    ASSERT_TRUE(result.ok()) << (result.failure ? result.failure->description : "stopped");
    const auto expected = referenceSplit(first + more, everyNLines(1000));
    ASSERT_EQ(result.partsWritten, expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(readBytes(dir.path() / "out" / partNamesFor(k + 1).back()), expected[k]);
}

TEST(SplitCallbacks, AStopCompletesThePartInHandAndSaysWhetherItEndsMidLine)
{
    struct Case {
        const char* what;
        std::size_t buffer;
        LastPartEnd end;
    } cases[] = {
        {"stop after a buffer that ends mid-line", 4005, LastPartEnd::CutMidLine},  // lines are 10 bytes long
        {"stop after a buffer that ends at a line end", 4000, LastPartEnd::CutAtLineEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string input;
        for (int k = 0; k < 10000; ++k)
            input += "line " + std::string(4, char('a' + k % 26)) + "\n";  // 10 bytes a line
        fs::path inputPath = dir.write("in/log.txt", input);
        fs::create_directories(dir.path() / "out");
        std::atomic<bool> stop{false};
        SplitRequest request = linesRequest(inputPath, dir.path() / "out", 1000);
        request.bufferSize = c.buffer;
        request.stopRequested = &stop;
        // The stop is raised at the first report, so only one buffer is consumed.
        request.onProgress = [&](const SplitProgress&) { stop = true; };
        SplitResult result = splitFile(request);
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(result.partsWritten, 1u);
        EXPECT_EQ(fs::path(result.lastPart).filename(), "log-0001.txt");
        EXPECT_EQ(result.lastPartEnd, c.end);
        // Part 1 holds exactly the bytes read, even when that cuts a line in two.
        EXPECT_EQ(readBytes(dir.path() / "out/log-0001.txt"), input.substr(0, c.buffer));
        EXPECT_EQ(result.bytesRead, c.buffer);
        // The part in hand is completed under its real name, with no temporary file left.
        EXPECT_FALSE(hasHiddenFiles(dir.path() / "out"));
    }
}

// With finishLineOnStop set, a stop reads on to the end of the line in hand. Every part on disk
// then ends with a line end under each kind of rule, and in UTF-16 as well.
TEST(SplitCallbacks, AStopThatFinishesItsLineLeavesNoPartWithinALine)
{
    // Lines of 10 bytes (20 in UTF-16) and reads that end within one: the
    // stop reads on to the end of the line in hand, under every kind of rule.
    const struct {
        const char* what;
        Rule rule;
        TextFormat format;
    } cases[] = {
        {"every 1000 lines", everyNLines(1000), TextFormat::Ansi},
        {"at a text within the lines", atText(U"e b"), TextFormat::Ansi},
        {"a file for each key", byField(2, U' '), TextFormat::Ansi},
        {"UTF-16, every 1000 lines", everyNLines(1000), TextFormat::Utf16LE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::u32string text;
        for (int k = 0; k < 10000; ++k)
            text += U"line " + std::u32string(4, char32_t('a' + k % 3)) + U"\n";
        const std::string input = encodeText(text, c.format);
        const std::string lineEnd = encodeText(U"\n", c.format).substr(c.format == TextFormat::Ansi ? 0 : 2);
        fs::path inputPath = dir.write("in/log.txt", input);
        fs::create_directories(dir.path() / "out");
        std::atomic<bool> stop{false}, finishLine{true};
        SplitRequest request = linesRequest(inputPath, dir.path() / "out", 1000);
        request.rule = c.rule;
        // 4005 bytes ends inside a line in both formats; in UTF-16 it even splits a code unit.
        request.bufferSize = 4005;
        request.stopRequested = &stop;
        request.finishLineOnStop = &finishLine;
        request.onProgress = [&](const SplitProgress&) { stop = true; };
        const SplitResult result = splitFile(request);
        EXPECT_TRUE(result.stopped);
        // Neither a cut inside a line nor the other line-end kind is accepted once the line has
        // been finished.
        EXPECT_NE(result.lastPartEnd, LastPartEnd::CutMidLine);
        EXPECT_NE(result.lastPartEnd, LastPartEnd::LineEndGiven);
        std::uint64_t files = 0, bytes = 0;
        for (const auto& entry : fs::directory_iterator(dir.path() / "out")) {
            const std::string part = readBytes(entry.path());
            // Every file in the folder counts, including each key's file, and each must end with a
            // full line end.
            EXPECT_TRUE(part.size() >= lineEnd.size() && part.ends_with(lineEnd)) << entry.path();
            ++files;
            bytes += part.size();
        }
        EXPECT_EQ(files, result.partsWritten);
        // Finishing a line must not turn into reading the whole input.
        EXPECT_LT(bytes, input.size()) << "the stop waited for the end of the input";
    }
}

// The stop flag is raised in the part callback for part 3. The run must end with three complete
// parts and never open part 4.
TEST(SplitCallbacks, AStopSeenAsTheNextPartWouldOpenEndsAtTheLastCompletePart)
{
    TempDir dir;
    const std::string input = numberedLines(5000);
    fs::path inputPath = dir.write("in/log.txt", input);
    fs::create_directories(dir.path() / "out");
    std::atomic<bool> stop{false};
    SplitRequest request = linesRequest(inputPath, dir.path() / "out", 100);
    request.stopRequested = &stop;
    // The assignment also lowers the flag after parts 1 and 2, so only part 3's completion stops
    // the run.
    request.onPartDone = [&](const PartInfo& part) { stop = part.number == 3; };
    SplitResult result = splitFile(request);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.partsWritten, 3u);
    EXPECT_EQ(result.lastNumber, 3u);
    EXPECT_EQ(result.lastPartEnd, LastPartEnd::Complete);
    // The reader may already be past the end of part 3, so bytes read can exceed bytes written but
    // never fall short of them.
    EXPECT_GE(result.bytesRead, result.bytesWritten) << "what was read covers what was written";
    EXPECT_FALSE(fs::exists(dir.path() / "out/log-0004.txt"));
    const auto expected = referenceSplit(input, everyNLines(100));
    EXPECT_EQ(readBytes(dir.path() / "out/log-0003.txt"), expected[2]);
}

// ---------------------------------------------------------------------------
// The destinations agree: a dry run counts what files hold, a filter gets it.

struct DestinationCase {
    // Names the case in the trace; only the rule is passed on.
    const char* what;
    Rule rule;
};

// Splits one input three ways: to files, as a dry run that only counts, and through a filter. All
// three must agree with the reference split, part by part.
TEST(SplitDestinations, DryRunAndFilterAgreeWithTheFiles)
{
    // Long lines and a small buffer: occurrences of the text leave parts
    // waiting for their line end, which every destination must handle.
    const std::string input = encodeText(
        fromUtf8("x,y,z and a line much longer than the buffer, with commas, here\r\n\nb\r\nlast, line"),
        TextFormat::Utf16LE);
    // Each rule here is used for all three destinations, so a disagreement shows up as one rule
    // failing.
    const DestinationCase cases[] = {
        {"text", atText(U",")},
        {"lines", everyNLines(1)},
        {"blank", atBlankLines()},
        {"size", withHeader(lineBytes(40), 1)},
        {"pattern", atPattern("^b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::path inputPath = dir.write("in/log.txt", input);
        for (const char* folder : {"files", "dry", "filtered"})
            fs::create_directories(dir.path() / folder);

        auto request = [&](const char* folder) {
            SplitRequest r;
            r.inputPath = inputPath.string();
            r.outputFolder = (dir.path() / folder).string();
            r.rule = c.rule;
            r.separator = '/';
            // 6 bytes is three UTF-16 code units per read, far shorter than the long first line.
            r.bufferSize = 6;
            return r;
        };
        SplitRequest files = request("files");
        ASSERT_TRUE(splitFile(files).ok());

        std::vector<PartInfo> counted;
        SplitRequest dry = request("dry");
        dry.output = PartOutput::DryRun;
        dry.onPartDone = [&](const PartInfo& part) { counted.push_back(part); };
        ASSERT_TRUE(splitFile(dry).ok());
        // A dry run reports parts but creates nothing.
        EXPECT_TRUE(fs::is_empty(dir.path() / "dry"));

        SplitRequest filtered = request("filtered");
        filtered.output = PartOutput::Filter;
        // The shell command copies its standard input to the path in FILE. The filtered folder
        // matches the files only if each part arrives on the filter's input with FILE naming that
        // part.
        filtered.filterCommand = "cat > \"$FILE\"";
        ASSERT_TRUE(splitFile(filtered).ok());

        const auto expected = referenceSplit(input, c.rule);
        // The dry run must report as many parts as the reference split has.
        ASSERT_EQ(counted.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const std::string name = partNamesFor(k + 1).back();
            EXPECT_EQ(readBytes(dir.path() / "files" / name), expected[k]) << name;
            EXPECT_EQ(readBytes(dir.path() / "filtered" / name), expected[k]) << name;
            EXPECT_EQ(fs::path(counted[k].path).filename(), name);
            EXPECT_EQ(counted[k].bytes, expected[k].size()) << name;
            // Each expected part is decoded after its first two bytes, so the line count below
            // sees only text.
            const std::u32string text = decodeText(expected[k].substr(2), TextFormat::Utf16LE, AnsiCharset{});
            const auto lineEnds = std::count(text.begin(), text.end(), U'\n');
            const bool unfinished = !text.empty() && text.back() != U'\n';
            // A line counts if it ends in "\n", plus one more for an unfinished tail. For example,
            // "b\r\n" gives 1 and "last, line" gives 0 + 1 = 1.
            EXPECT_EQ(counted[k].lines, std::uint64_t(lineEnds + (unfinished ? 1 : 0))) << name;
        }
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Every way of making part files (by descriptor, through /proc, under a
// temporary name) gives the same parts and protects the same names.

class PartFileMethods : public ::testing::TestWithParam<PartFileMethod> {
protected:
    // The method is a process-wide setting, so each parameter selects it before the test body
    // runs.
    void SetUp() override { setPartFileMethod(GetParam()); }
    // Puts back Best so that later tests do not run with the method chosen here.
    void TearDown() override { setPartFileMethod(PartFileMethod::Best); }
};

// Parts held back until their line end arrives must come out whole with every way of making files,
// both with a 3-byte buffer and with a buffer size of 0.
TEST_P(PartFileMethods, PartsWaitingForTheirLineEndComeOutWhole)
{
    TempDir dir;
    const std::string input = "a line, long enough, with commas, to outrun, the buffer\r\nand, more\nlast,";
    for (std::size_t buffer : {std::size_t(3), std::size_t(0)})
        EXPECT_TRUE(sameParts(splitBytes(dir, input, atText(U","), buffer), referenceSplit(input, atText(U","))))
            << "buffer " << buffer;
    EXPECT_FALSE(hasHiddenFiles(dir.path() / "out"));
}

// Parts 1 to 4 stand on a symbolic link, a hard link, a dangling link and a FIFO; each must be
// replaced by a regular file, not written through. Part 5 is a hard link to the input and must be
// refused.
TEST_P(PartFileMethods, WhatStandsAtAPartsNameIsReplacedUnlessItMustNotBe)
{
    TempDir dir;
    fs::path input = dir.write("in/log.txt", "1\n2\n3\n4\n5\n");
    fs::path precious = dir.write("precious.txt", "keep\n");
    fs::create_directories(dir.path() / "out");
    fs::create_symlink(precious, dir.path() / "out/log-0001.txt");
    fs::create_hard_link(precious, dir.path() / "out/log-0002.txt");
    fs::create_symlink("gone", dir.path() / "out/log-0003.txt");
    // Opening a FIFO for writing blocks until a reader appears, so writing through this name
    // instead of replacing it would hang the run.
    ASSERT_EQ(::mkfifo((dir.path() / "out/log-0004.txt").c_str(), 0600), 0);
    fs::create_hard_link(input, dir.path() / "out/log-0005.txt");

    SplitResult result = splitFile(linesRequest(input, dir.path() / "out", 1));
    EXPECT_TRUE(failedAt(result, SplitStep::CreateNextPart));
    EXPECT_TRUE(mentions(result, "log-0005.txt"));
    // Four parts are replaced before part 5 stops the run at CreateNextPart.
    EXPECT_EQ(result.partsWritten, 4u);
    // precious.txt is reached by both part 1 and part 2, so its unchanged bytes show neither link
    // was written through.
    EXPECT_EQ(readBytes(precious), "keep\n");
    EXPECT_EQ(readBytes(input), "1\n2\n3\n4\n5\n");
    for (int k = 1; k <= 4; ++k) {
        const fs::path part = dir.path() / "out" / partNamesFor(std::size_t(k)).back();
        // symlink_status looks at the name itself, so a link left in place would fail even if it
        // led to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(part))) << part;
        EXPECT_EQ(readBytes(part), std::to_string(k) + "\n") << part;
    }
    // Two names, the input and the link at part 5, show that the refused name was not removed
    // either.
    EXPECT_EQ(fs::hard_link_count(dir.path() / "out/log-0005.txt"), 2u) << "the input's other name stays";
    EXPECT_FALSE(hasHiddenFiles(dir.path() / "out"));
}

INSTANTIATE_TEST_SUITE_P(EveryWay, PartFileMethods,
                         ::testing::Values(PartFileMethod::Best, PartFileMethod::ProcLink,
                                           PartFileMethod::NamedTemporary),
                         [](const ::testing::TestParamInfo<PartFileMethod>& info) {
                             // Gives each method a readable test name.
                             switch (info.param) {
                             case PartFileMethod::Best: return std::string("Best");
                             case PartFileMethod::ProcLink: return std::string("ProcLink");
                             case PartFileMethod::NamedTemporary: return std::string("NamedTemporary");
                             }
                             // Reached only for a value outside the listed methods.
                             return std::string("?");
                         });

}  // namespace
