// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/text/text_format.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "split/base/sys_io.h"

namespace lattisaw {

namespace {
// Pairs a format with the bytes of its mark; markRules and markBytes both read these pairs.
struct MarkRule {
    TextFormat format;
    std::string_view bytes;
};
// Tested in this order: the first that matches decides.
constexpr MarkRule markRules[] = {
    {TextFormat::Utf32LE, std::string_view("\xFF\xFE\x00\x00", 4)},
    {TextFormat::Utf32BE, std::string_view("\x00\x00\xFE\xFF", 4)},
    {TextFormat::Utf8, std::string_view("\xEF\xBB\xBF", 3)},
    {TextFormat::Utf16LE, std::string_view("\xFF\xFE", 2)},
    {TextFormat::Utf16BE, std::string_view("\xFE\xFF", 2)},
};
}  // namespace

TextFormat formatFromMark(std::string_view firstBytes)
{
    // substr shortens the prefix to what is available, so a 2-byte input FF FE cannot match the
    // 4-byte UTF-32LE mark and is taken as UTF-16LE. Empty input gives Ansi.
    for (const MarkRule& rule : markRules)
        if (firstBytes.substr(0, rule.bytes.size()) == rule.bytes)
            return rule.format;
    return TextFormat::Ansi;
}

TextFormat detectTextFormat(const std::string& path)
{
    UniqueFd fd(openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC, 0, nullptr));
    if (!fd)
        throw std::system_error(errno, std::generic_category(), path);
    char buf[4];
    std::size_t have = 0;
    // read may return fewer bytes than asked, so reading repeats until four bytes arrive or the
    // file ends; a shorter file is tested on what it has.
    while (have < sizeof buf) {
        ssize_t n = readRetrying(fd.get(), buf + have, sizeof buf - have, nullptr);
        if (n < 0)
            throw std::system_error(errno, std::generic_category(), path);
        if (n == 0)
            break;
        have += std::size_t(n);
    }
    return formatFromMark(std::string_view(buf, have));
}

bool isUnicodeFile(const std::string& path) { return isUnicode(detectTextFormat(path)); }

std::string_view markBytes(TextFormat f)
{
    // Ansi has no rule in the table, so it gets the empty view.
    for (const MarkRule& rule : markRules)
        if (rule.format == f)
            return rule.bytes;
    return {};
}

std::size_t unitSize(TextFormat f)
{
    switch (f) {
    case TextFormat::Utf32LE:
    case TextFormat::Utf32BE: return 4;
    case TextFormat::Utf16LE:
    case TextFormat::Utf16BE: return 2;
    // Covers Ansi and Utf8, whose units are single bytes.
    default: return 1;
    }
}

const char* formatName(TextFormat f)
{
    switch (f) {
    case TextFormat::Utf32LE: return "UTF-32LE";
    case TextFormat::Utf32BE: return "UTF-32BE";
    case TextFormat::Utf8: return "UTF-8";
    case TextFormat::Utf16LE: return "UTF-16LE";
    case TextFormat::Utf16BE: return "UTF-16BE";
    default: return "ANSI";
    }
}

}  // namespace lattisaw
