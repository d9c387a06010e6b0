// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <system_error>

#include "packing.h"
#include "split/input/preview.h"
#include "test_support.h"

using namespace lattisaw;
using namespace lattisaw::test;

namespace {

std::vector<std::string> numberedLines(int count)
{
    std::vector<std::string> lines;
    for (int k = 1; k <= count; ++k)
        lines.push_back("line " + std::to_string(k));
    return lines;
}

std::string joined(const std::vector<std::string>& lines, const std::string& lineEnd)
{
    // Every line gets lineEnd, the last one too, so the file written from it ends with a line end
    // and no empty last line is expected.
    std::string text;
    for (const auto& line : lines)
        text += line + lineEnd;
    return text;
}

TEST(Preview, ShowsAtMostTheFirst99Lines)
{
    struct Case {
        int lines;
        int shown;
    };
    // The limit passed below is 99. The 100-line and 250-line files are cut to 99 lines, shorter
    // files are shown whole, and an empty file gives no lines.
    const Case cases[] = {{250, 99}, {100, 99}, {99, 99}, {3, 3}, {0, 0}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines");
        auto lines = numberedLines(c.lines);
        // Each case overwrites the same file in the one TempDir.
        std::string path = dir.write("file.txt", joined(lines, "\n")).string();
        auto expected = numberedLines(c.shown);
        EXPECT_EQ(readPreviewLines(path, 99, AnsiCharset::utf8Charset()), expected);
    }
}

TEST(Preview, LinesWithoutLineEnds)
{
    struct Case {
        const char* bytes;
        std::vector<std::string> lines;
    };
    // Only LF ends a line here. A CR just before it is dropped with it, a lone CR stays in the
    // text, a final line end adds no empty line, and leading or trailing blanks and tabs are kept.
    const Case cases[] = {
        {"a\n", {"a"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\rb\n\n", {"a\rb", ""}},
        {"  \t\n", {"  \t"}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(showBytes(c.bytes));
        std::string path = dir.write("file.txt", c.bytes).string();
        EXPECT_EQ(readPreviewLines(path, 99, AnsiCharset::utf8Charset()), c.lines);
    }
}

TEST(Preview, DecodesTheFileFormat)
{
    // The text holds a character outside the Basic Multilingual Plane, so the UTF-16 forms need a
    // surrogate pair. CRLF and LF both end lines, and the last line has no line end. Each of the
    // six formats must decode back to the same three UTF-8 lines.
    const std::u32string text = U"caf\u00E9 \U00010400\r\n\u03A3\u010A\nlast";
    const std::vector<std::string> expected = {"caf\u00E9 \U00010400", "\u03A3\u010A", "last"};
    const TextFormat formats[] = {TextFormat::Ansi,    TextFormat::Utf8,    TextFormat::Utf16LE,
                                  TextFormat::Utf16BE, TextFormat::Utf32LE, TextFormat::Utf32BE};
    TempDir dir;
    for (TextFormat format : formats) {
        SCOPED_TRACE(formatName(format));
        std::string path = dir.write("file.txt", encodeText(text, format)).string();
        EXPECT_EQ(readPreviewLines(path, 99, AnsiCharset::utf8Charset()), expected);
    }
}

TEST(Preview, CompressedFilesShowTheirTextAndWhereTheyAreDamaged)
{
    const std::u32string text = U"caf\u00E9\r\nsecond\nlast";
    const std::vector<std::string> expected = {"caf\u00E9", "second", "last"};
    TempDir dir;
    for (Compression format : readableFormats) {
        SCOPED_TRACE(std::string(compressionName(format)));
        // The text is encoded as UTF-16BE before it is packed, so the preview has to decompress
        // and then detect the encoding under the compression. Both are reported in the result.
        const std::string data = packed(format, encodeText(text, TextFormat::Utf16BE));
        std::string path = dir.write("file.txt", data).string();
        PreviewText shown = readPreview(path, 99, AnsiCharset::utf8Charset());
        EXPECT_EQ(shown.lines, expected);
        EXPECT_EQ(shown.format, TextFormat::Utf16BE);
        EXPECT_EQ(shown.compression, format);

        // Dropping the last four bytes damages the compressed stream. The preview then reports a
        // Read failure whose reason mentions the data being cut short.
        path = dir.write("cut.txt", data.substr(0, data.size() - 4)).string();
        shown = readPreview(path, 99, AnsiCharset::utf8Charset());
        EXPECT_EQ(shown.failure, PreviewText::Failure::Read);
        EXPECT_NE(shown.reason.find("cut short"), std::string::npos) << shown.reason;
    }
}

TEST(Preview, UndecodableBytesShowAsReplacementCharacters)
{
    TempDir dir;
    // A lone 0xE9 byte is not valid UTF-8, so the UTF-8 charset shows U+FFFD, while ISO-8859-1
    // maps the same byte to é.
    std::string path = dir.write("file.txt", "caf\xE9\n").string();
    EXPECT_EQ(readPreviewLines(path, 99, AnsiCharset::utf8Charset()), std::vector<std::string>{"caf\uFFFD"});
    EXPECT_EQ(readPreviewLines(path, 99, AnsiCharset::singleByte("ISO-8859-1")),
              std::vector<std::string>{"caf\u00E9"});
}

TEST(Preview, MarkOnlyAndEmptyFilesShowNothing)
{
    TempDir dir;
    // An empty file and files holding only a byte-order mark give no lines at all, not one empty
    // line.
    for (std::string bytes : {std::string(), std::string("\xFF\xFE"), std::string("\xEF\xBB\xBF")}) {
        SCOPED_TRACE(showBytes(bytes));
        std::string path = dir.write("file.txt", bytes).string();
        EXPECT_TRUE(readPreviewLines(path, 99, AnsiCharset::utf8Charset()).empty());
    }
}

TEST(Preview, FileThatCannotBeOpenedThrows)
{
    TempDir dir;
    // readPreviewLines reports an open failure by throwing std::system_error. readPreview, further
    // down, records it in the result instead.
    EXPECT_THROW(readPreviewLines((dir.path() / "missing.txt").string(), 99, AnsiCharset::utf8Charset()),
                 std::system_error);
}

// What the window needs beyond the lines: which rows were cut at the row
// limit, the format, and a failure that keeps the lines read before it.
TEST(Preview, CutRowsFormatAndFailures)
{
    TempDir dir;
    // After the UTF-8 mark, the first line has 5000 characters and is kept as 4096 and flagged
    // cut. The 4096-character second line fits exactly and is not flagged, and "z" has no line
    // end.
    const std::string path =
        dir.write("long.txt", "\xef\xbb\xbf" + std::string(5000, 'x') + "\r\n" + std::string(4096, 'y') + "\nz").string();
    PreviewText text = readPreview(path, 99, AnsiCharset::utf8Charset());
    EXPECT_EQ(text.failure, PreviewText::Failure::None);
    EXPECT_EQ(text.format, TextFormat::Utf8);
    ASSERT_EQ(text.lines.size(), 3u);
    EXPECT_EQ(text.lines[0], std::string(4096, 'x'));
    EXPECT_EQ(text.cut, (std::vector<bool>{true, false, false}));

    // A missing file gives Failure::Open with errno ENOENT and no lines.
    text = readPreview(dir.path().string() + "/missing.txt", 99, AnsiCharset::utf8Charset());
    EXPECT_EQ(text.failure, PreviewText::Failure::Open);
    EXPECT_EQ(text.error, ENOENT);
    EXPECT_TRUE(text.lines.empty());
    // A file that opens but cannot be read.
    text = readPreview("/proc/self/mem", 99, AnsiCharset::utf8Charset());
    // Only a non-zero error code is checked here, not a particular value.
    EXPECT_EQ(text.failure, PreviewText::Failure::Read);
    EXPECT_NE(text.error, 0);
}

}  // namespace
