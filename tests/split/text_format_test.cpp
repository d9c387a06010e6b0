// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <system_error>

#include "split/text/text_format.h"
#include "test_support.h"

using namespace lattisaw;

namespace {

// One row pairs the first bytes of a file with the format expected for them. Each string_view is
// given an explicit length so that embedded zero bytes are not cut off.
struct MarkCase {
    std::string_view bytes;
    TextFormat expected;
};

// The tests run in a fixed order and each needs its full mark, so short
// files and look-alikes are the interesting rows.
const MarkCase markCases[] = {
    {std::string_view("", 0), TextFormat::Ansi},
    {std::string_view("\xFF", 1), TextFormat::Ansi},
    {std::string_view("\xFE", 1), TextFormat::Ansi},
    {std::string_view("\xFF\xFE", 2), TextFormat::Utf16LE},
    {std::string_view("\xFF\xFE\x00", 3), TextFormat::Utf16LE},
    {std::string_view("\xFF\xFE\x41\x00", 4), TextFormat::Utf16LE},
    {std::string_view("\xFF\xFE\x00\x00", 4), TextFormat::Utf32LE},
    {std::string_view("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8), TextFormat::Utf32LE},
    {std::string_view("\xFE\xFF", 2), TextFormat::Utf16BE},
    {std::string_view("\xFE\xFF\x00\x41", 4), TextFormat::Utf16BE},
    {std::string_view("\xEF\xBB\xBF", 3), TextFormat::Utf8},
    {std::string_view("\xEF\xBB\xBF\x41", 4), TextFormat::Utf8},
    {std::string_view("\xEF\xBB", 2), TextFormat::Ansi},
    {std::string_view("\xEF\xBB\xBE", 3), TextFormat::Ansi},
    {std::string_view("\x00\x00\xFE\xFF", 4), TextFormat::Utf32BE},
    {std::string_view("\x00\x00\xFE\xFF\x00\x00\x00\x41", 8), TextFormat::Utf32BE},
    {std::string_view("\x00\x00\xFE", 3), TextFormat::Ansi},
    {std::string_view("\x00\x00\xFF\xFE", 4), TextFormat::Ansi},
    {std::string_view("\x00\xFE\xFF", 3), TextFormat::Ansi},
    {std::string_view("\xFF\xFF", 2), TextFormat::Ansi},
    {std::string_view("\xFE\xFE", 2), TextFormat::Ansi},
    {std::string_view("plain text\n", 11), TextFormat::Ansi},
    {std::string_view("A\x00B\x00", 4), TextFormat::Ansi},  // UTF-16 without a mark
    {std::string_view("x\xFF\xFE", 3), TextFormat::Ansi},    // a mark not at the start
};

// Checks formatFromMark on bytes held in memory. SCOPED_TRACE prints the failing row's bytes
// through showBytes, because many rows contain bytes that cannot be printed.
TEST(MarkTest, DetectsFromBytes)
{
    for (const auto& c : markCases) {
        SCOPED_TRACE(test::showBytes(c.bytes));
        EXPECT_EQ(formatFromMark(c.bytes), c.expected);
    }
}

// Writes each row's bytes to its own file, numbered by index so that no row overwrites another.
// Both file functions must then agree with the byte rows, and isUnicodeFile must be true for every
// format except Ansi.
TEST(MarkTest, DetectsFromFiles)
{
    test::TempDir dir;
    int index = 0;
    for (const auto& c : markCases) {
        SCOPED_TRACE(test::showBytes(c.bytes));
        std::string path = dir.write("file" + std::to_string(index++), c.bytes).string();
        EXPECT_EQ(detectTextFormat(path), c.expected);
        EXPECT_EQ(isUnicodeFile(path), c.expected != TextFormat::Ansi);
    }
}

// The file is a two-byte mark followed by 1 MiB of 'x', and the format must come from the mark
// alone.
TEST(MarkTest, LooksOnlyAtTheFirstBytesOfALargeFile)
{
    test::TempDir dir;
    std::string bytes = "\xFE\xFF" + std::string(1 << 20, 'x');
    std::string path = dir.write("big", bytes).string();
    EXPECT_EQ(detectTextFormat(path), TextFormat::Utf16BE);
}

// A path that does not exist and a path naming a folder must both throw std::system_error. Neither
// may fall back to Ansi.
TEST(MarkTest, FileThatCannotBeReadThrows)
{
    test::TempDir dir;
    const std::string missing = (dir.path() / "missing.txt").string();
    EXPECT_THROW(detectTextFormat(missing), std::system_error);
    EXPECT_THROW(isUnicodeFile(missing), std::system_error);
    EXPECT_THROW(detectTextFormat(dir.path().string()), std::system_error);
}

// For each format the mark, the code unit size and the name must match the row. formatFromMark of
// that mark must give the same format back, so marks and detection stay consistent with each
// other. Ansi has an empty mark and a unit of 1.
TEST(MarkTest, FormatProperties)
{
    struct Case {
        TextFormat format;
        std::string_view mark;
        std::size_t unit;
        const char* name;
    };
    const Case cases[] = {
        {TextFormat::Ansi, std::string_view("", 0), 1, "ANSI"},
        {TextFormat::Utf8, std::string_view("\xEF\xBB\xBF", 3), 1, "UTF-8"},
        {TextFormat::Utf16LE, std::string_view("\xFF\xFE", 2), 2, "UTF-16LE"},
        {TextFormat::Utf16BE, std::string_view("\xFE\xFF", 2), 2, "UTF-16BE"},
        {TextFormat::Utf32LE, std::string_view("\xFF\xFE\x00\x00", 4), 4, "UTF-32LE"},
        {TextFormat::Utf32BE, std::string_view("\x00\x00\xFE\xFF", 4), 4, "UTF-32BE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(markBytes(c.format), c.mark);
        EXPECT_EQ(unitSize(c.format), c.unit);
        EXPECT_STREQ(formatName(c.format), c.name);
        EXPECT_EQ(isUnicode(c.format), c.format != TextFormat::Ansi);
        EXPECT_EQ(formatFromMark(c.mark), c.format);
    }
}

}  // namespace
