// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "split/base/paths.h"
#include "split/request/naming.h"
#include "test_support.h"

using namespace lattisaw;

namespace {

/// The cases are written with '\'; withSeparator gives the same case for '/'.
std::string withSeparator(std::string text, char sep)
{
    // Every backslash in the case becomes sep, so with '\\' the text comes back unchanged and with
    // '/' the same case is checked in POSIX form.
    std::replace(text.begin(), text.end(), '\\', sep);
    return text;
}

// Each table-driven test below that takes a separator runs its whole table once per entry here, so
// one set of cases covers both separator styles.
const char separators[] = {'\\', '/'};

struct TextCase {
    const char* input;
    const char* expected;
};

TEST(PathHelpers, FolderPartIsTheTextBeforeTheLastSeparator)
{
    // The cases show folderPart cutting at the last separator and dropping it. A trailing
    // separator gives the folder itself ("C:\Data\" gives "C:\Data"), a drive root gives just
    // "C:", a network path keeps its two leading separators, and dots in folder names play no
    // part.
    const TextCase cases[] = {
        {"C:\\Data\\log.txt", "C:\\Data"},
        {"C:\\log.txt", "C:"},
        {"\\\\server\\share\\a.txt", "\\\\server\\share"},
        {"C:\\Data\\", "C:\\Data"},
        {"C:\\My.Files\\report.2021.csv", "C:\\My.Files"},
    };
    for (char sep : separators) {
        for (const auto& c : cases) {
            SCOPED_TRACE(withSeparator(c.input, sep));
            EXPECT_EQ(folderPart(withSeparator(c.input, sep), sep), withSeparator(c.expected, sep));
        }
        // The trace names the separator here, because the two throw checks below use inputs that
        // are the same for both separators.
        SCOPED_TRACE(std::string("separator ") + sep);
        // A name with no separator, and the empty string, have no folder part: folderPart throws
        // std::invalid_argument rather than returning an empty folder.
        EXPECT_THROW(folderPart("log.txt", sep), std::invalid_argument);
        EXPECT_THROW(folderPart("", sep), std::invalid_argument);
    }
    // Only the given separator counts.
    EXPECT_THROW(folderPart("C:\\Data\\log.txt", '/'), std::invalid_argument);
    // The slash is ordinary text when the separator is '\\', so the cut falls only at the
    // backslash and the folder is "a/b".
    EXPECT_EQ(folderPart("a/b\\c.txt", '\\'), "a/b");
}

TEST(PathHelpers, FileNamePartIsTheTextAfterTheLastSeparator)
{
    // fileNamePart keeps the text after the last separator. With no separator the whole input is
    // the name, and a trailing separator or an empty input gives "". Unlike folderPart it never
    // throws in these cases.
    const TextCase cases[] = {
        {"C:\\Data\\log.txt", "log.txt"},
        {"log.txt", "log.txt"},
        {"C:\\Data\\", ""},
        {"\\\\server\\share\\a.txt", "a.txt"},
        {"", ""},
    };
    for (char sep : separators) {
        for (const auto& c : cases) {
            SCOPED_TRACE(withSeparator(c.input, sep));
            EXPECT_EQ(fileNamePart(withSeparator(c.input, sep), sep), withSeparator(c.expected, sep));
        }
    }
    // In the same mixed path the other character is ordinary text: '\\' gives "c.txt" but '/'
    // gives "b\\c.txt".
    EXPECT_EQ(fileNamePart("a/b\\c.txt", '\\'), "c.txt");
    EXPECT_EQ(fileNamePart("a/b\\c.txt", '/'), "b\\c.txt");
}

TEST(PathHelpers, RemoveExtensionAndExtensionOf)
{
    struct Case {
        const char* name;
        const char* base;
        const char* extension;
    };
    // The two functions do not mirror each other. removeExtension cuts at the last dot unless that
    // dot is the first character (".config" stays whole; "..x" gives "."). extensionOf gives the
    // text after the last dot, so ".config" gives "config" and "file." gives "". With no dot at
    // all it gives the whole name ("README"), and "" gives "".
    const Case cases[] = {
        {"log.txt", "log", "txt"},
        {"a.b.txt", "a.b", "txt"},
        {".config", ".config", "config"},
        {"README", "README", "README"},
        {"file.", "file", ""},
        {"", "", ""},
        {"..x", ".", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(removeExtension(c.name), c.base);
        EXPECT_EQ(extensionOf(c.name), c.extension);
    }
}

TEST(PathHelpers, PadWithZeros)
{
    struct Case {
        std::int64_t number;
        int width;
        const char* expected;
    };
    // padWithZeros pads on the left up to width and never cuts digits: 12345 at width 4 stays
    // "12345", and widths 0 and 1 both leave "7" as it is.
    const Case cases[] = {
        {1, 4, "0001"}, {57, 4, "0057"}, {9999, 4, "9999"}, {12345, 4, "12345"},
        {0, 4, "0000"}, {7, 1, "7"},     {7, 0, "7"},       {3, 6, "000003"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " width " + std::to_string(c.width));
        EXPECT_EQ(padWithZeros(c.number, c.width), c.expected);
    }
}

TEST(PathHelpers, MakePartFileName)
{
    struct Case {
        const char* input;
        std::int64_t part;
        const char* expected;
    };
    // makePartFileName puts "-" and the part number padded to four digits before the extension:
    // "log.txt", part 1, gives "log-0001.txt", and part 10000 keeps all five digits. Where
    // extensionOf gives the whole name, that name is used as the extension, so "README" gives
    // "README-0003.README". A dot in a folder name ("Release.2") is never read as an extension,
    // and a trailing dot gives "trail-0001.".
    const Case cases[] = {
        {"C:\\Data\\log.txt", 1, "C:\\Data\\log-0001.txt"},
        {"C:\\Data\\log.txt", 10000, "C:\\Data\\log-10000.txt"},
        {"C:\\Release.2\\notes", 2, "C:\\Release.2\\notes-0002.notes"},
        {"C:\\Data\\.hidden", 1, "C:\\Data\\.hidden-0001.hidden"},
        {"C:\\Data\\trail.", 1, "C:\\Data\\trail-0001."},
        {"C:\\My.Files\\report.2021.csv", 12, "C:\\My.Files\\report.2021-0012.csv"},
        {"C:\\Data\\README", 3, "C:\\Data\\README-0003.README"},
    };
    for (char sep : separators) {
        for (const auto& c : cases) {
            SCOPED_TRACE(withSeparator(c.input, sep) + " part " + std::to_string(c.part));
            EXPECT_EQ(makePartFileName(withSeparator(c.input, sep), c.part, sep),
                      withSeparator(c.expected, sep));
        }
    }
}

TEST(PathHelpers, CollapseSeparatorsKeepsTwoLeadingBackslashes)
{
    // With '\\', a run inside the path shrinks pair by pair: two backslashes become one, three or
    // four become two ("a\\\\b" with four gives "a\\b"). A run at the start becomes exactly two,
    // so "\\\\srv" with four gives "\\srv", and a single leading backslash is doubled. Slashes are
    // left alone.
    const TextCase cases[] = {
        {"C:\\\\a\\\\\\b", "C:\\a\\\\b"},
        {"\\\\\\\\srv\\x", "\\\\srv\\x"},
        {"\\\\server\\share\\\\a.txt", "\\\\server\\share\\a.txt"},
        {"\\folder\\a.txt", "\\\\folder\\a.txt"},
        {"C:\\Out\\\\log-0001.txt", "C:\\Out\\log-0001.txt"},
        {"a\\\\\\\\b", "a\\\\b"},
        {"\\\\\\", "\\\\"},
        {"\\", "\\\\"},
        {"", ""},
        {"C:\\Data\\log.txt", "C:\\Data\\log.txt"},
        {"a//b", "a//b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(collapseSeparators(c.input, '\\'), c.expected);
    }
}

TEST(PathHelpers, CollapseSeparatorsKeepsOneLeadingSlash)
{
    const TextCase cases[] = {
        {"C://a///b", "C:/a//b"},
        {"////srv/x", "/srv/x"},
        {"//server/share//a.txt", "/server/share/a.txt"},
        {"/folder/a.txt", "/folder/a.txt"},
        {"///a//b", "/a/b"},
        {"/Out//log-0001.txt", "/Out/log-0001.txt"},
        {"a////b", "a//b"},
        {"///", "/"},
        {"/", "/"},
        {"", ""},
        {"a\\\\b", "a\\\\b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(collapseSeparators(c.input, '/'), c.expected);
    }
}

TEST(PathHelpers, PartPath)
{
    struct Case {
        const char* input;
        const char* folder;
        std::int64_t part;
        const char* expected;
    };
    // partPath drops the input's own folder and joins the given folder to the part name. The
    // folder's trailing separators are collapsed, so "D:\Out\", "D:\Out\\" and "D:\Out" all give
    // "D:\Out\log-0001.txt". A relative input ("log.txt") works as well.
    const Case common[] = {
        {"C:\\Data\\log.txt", "D:\\Out\\", 1, "D:\\Out\\log-0001.txt"},
        {"C:\\Data\\log.txt", "D:\\Out\\\\", 1, "D:\\Out\\log-0001.txt"},
        {"C:\\Data\\log.txt", "D:\\Out", 2, "D:\\Out\\log-0002.txt"},
        {"C:\\Data\\log.txt", "D:\\Out\\", 10000, "D:\\Out\\log-10000.txt"},
        {"C:\\My.Files\\report.2021.csv", "C:\\My.Files\\", 12, "C:\\My.Files\\report.2021-0012.csv"},
        {"C:\\Data\\README", "C:\\Data\\", 3, "C:\\Data\\README-0003.README"},
        {"C:\\Data\\.hidden", "E:\\", 1, "E:\\.hidden-0001.hidden"},
        {"log.txt", "out\\", 1, "out\\log-0001.txt"},
    };
    for (char sep : separators) {
        for (const auto& c : common) {
            SCOPED_TRACE(withSeparator(c.input, sep) + " in " + withSeparator(c.folder, sep));
            EXPECT_EQ(partPath(withSeparator(c.input, sep), withSeparator(c.folder, sep), c.part, sep),
                      withSeparator(c.expected, sep));
        }
    }
    // A network folder keeps its two leading backslashes; POSIX keeps one slash.
    EXPECT_EQ(partPath("\\\\srv\\in\\log.txt", "\\\\srv\\out\\", 2, '\\'), "\\\\srv\\out\\log-0002.txt");
    // Under the collapse rule above, the POSIX input's leading "//" shrinks to one slash, unlike
    // the network folder in the case before it.
    EXPECT_EQ(partPath("//srv/in/log.txt", "//srv/out/", 2, '/'), "/srv/out/log-0002.txt");
}

TEST(PathHelpers, PartFileNameWithNaming)
{
    // digits sets the zero-pad width (7 at two digits gives "07"; 12 at one digit keeps both
    // digits). A non-empty prefix replaces the base name, and the input "-" uses the base "stdin"
    // with no extension. Without compressedInput a ".gz" or ".zst" stays as the extension
    // ("x.tar-0001.gz"). With it, only the suffixes dropped in these cases are removed
    // ("app.log.gzip" keeps its ".gzip"). "dump.bz2" becomes "dump", which has no dot, so its
    // extension is "dump".
    struct Case {
        const char* input;
        const char* prefix;
        int digits;
        std::uint64_t number;
        const char* expected;
        Compression compression = Compression::None;
        bool compressedInput = false;
    } cases[] = {
        {"/d/log.txt", "", 4, 1, "log-0001.txt"},
        {"/d/log.txt", "", 2, 7, "log-07.txt"},
        {"/d/log.txt", "", 1, 12, "log-12.txt"},
        {"/d/log.txt", "", 9, 0, "log-000000000.txt"},
        {"/d/log.txt", "chunk", 4, 3, "chunk-0003.txt"},
        {"/d/README", "x", 4, 1, "x-0001.README"},
        {"/d/trail.", "", 4, 1, "trail-0001."},
        {"-", "", 4, 1, "stdin-0001"},
        {"-", "piece", 3, 10, "piece-010"},
        // A compressed input's compression suffix is not part of the names;
        // plain text keeps its whole name. The parts' compression adds its own.
        {"/d/app.log.gz", "", 4, 1, "app-0001.log", Compression::None, true},
        {"/d/app.log.zst", "", 4, 1, "app-0001.log", Compression::None, true},
        {"/d/app.log.1.xz", "", 4, 1, "app.log-0001.1", Compression::None, true},
        {"/d/dump.bz2", "", 4, 1, "dump-0001.dump", Compression::None, true},
        {"/d/app.log.gzip", "", 4, 1, "app.log-0001.gzip", Compression::None, true},
        {"/d/log.txt", "", 4, 1, "log-0001.txt", Compression::None, true},
        {"/d/x.tar.gz", "", 4, 1, "x.tar-0001.gz"},
        {"/d/app.log.zst", "", 4, 1, "app.log-0001.zst"},
        {"/d/log.txt", "", 4, 1, "log-0001.txt.gz", Compression::Gzip},
        {"/d/app.log.gz", "chunk", 2, 3, "chunk-03.log.zst", Compression::Zstd, true},
        {"/d/x.tar.gz", "", 4, 1, "x.tar-0001.gz.xz", Compression::Xz},
        {"-", "", 4, 1, "stdin-0001.xz", Compression::Xz},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        PartNaming naming;
        naming.prefix = c.prefix;
        naming.digits = c.digits;
        naming.compression = c.compression;
        naming.compressedInput = c.compressedInput;
        EXPECT_EQ(partFileName(c.input, c.number, naming, '/'), c.expected);
    }
    // With a default PartNaming the stdin input gets base "stdin", no extension and four digits,
    // joined to "out" with '/'.
    EXPECT_EQ(partPath("-", "out", 2, PartNaming{}, '/'), "out/stdin-0002");
}

TEST(PathHelpers, NumbersOutgrowDigitsWhenNamesStopSortingInPartOrder)
{
    struct Case {
        int digits;
        std::uint64_t start, last;
        bool outgrown;
    } cases[] = {
        {4, 1, 9999, false},  {4, 1, 10000, true}, {1, 1, 9, false},   {1, 0, 10, true},
        {1, 10, 99, false},   {1, 10, 100, true},  {2, 100, 999, false}, {4, 1, 1, false},
        {9, 1, 999999999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.digits) + " digits, " + std::to_string(c.start) + " to " + std::to_string(c.last));
        PartNaming naming;
        naming.digits = c.digits;
        naming.start = c.start;
        EXPECT_EQ(numbersOutgrowDigits(naming, c.last), c.outgrown);
    }
}

TEST(PathHelpers, FolderOfInput)
{
    // folderOfInput matches folderPart where there is a separator, but gives "." for a bare name
    // where folderPart would throw.
    for (char sep : separators) {
        SCOPED_TRACE(std::string("separator ") + sep);
        EXPECT_EQ(folderOfInput(withSeparator("C:\\Data\\log.txt", sep), sep), withSeparator("C:\\Data", sep));
        EXPECT_EQ(folderOfInput("log.txt", sep), ".");
    }
}

TEST(PathHelpers, FolderExists)
{
    test::TempDir dir;
    auto file = dir.write("file.txt", "x");
    std::filesystem::create_directory(dir.path() / "folder");
    // The link points to a real folder, so the check on "link" below shows that a symlink to a
    // folder counts as a folder.
    std::filesystem::create_directory_symlink(dir.path() / "folder", dir.path() / "link");

    EXPECT_TRUE(folderExists(dir.path().string()));
    EXPECT_TRUE(folderExists((dir.path() / "folder").string()));
    EXPECT_TRUE(folderExists((dir.path() / "folder").string() + "/"));
    EXPECT_TRUE(folderExists((dir.path() / "link").string()));
    // A regular file, an empty path, a missing path, a missing path one level deeper and a path
    // under a file each give false rather than throwing.
    EXPECT_FALSE(folderExists(file.string()));
    EXPECT_FALSE(folderExists(""));
    EXPECT_FALSE(folderExists((dir.path() / "missing").string()));
    EXPECT_FALSE(folderExists((dir.path() / "missing" / "deeper").string()));
    EXPECT_FALSE(folderExists(file.string() + "/below"));
}

}  // namespace
