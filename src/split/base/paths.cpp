// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/base/paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "split/base/i18n.h"

namespace lattisaw {

std::string folderPart(std::string_view path, char sep)
{
    // "a/b/c" gives "a/b", and "/x" gives "", which folderOfInput turns into "/".
    auto pos = path.rfind(sep);
    if (pos == std::string_view::npos)
        throw std::invalid_argument(formatMessage(_("Invalid procedure call or argument: no folder in \"%1\""), path));
    return std::string(path.substr(0, pos));
}

std::string fileNamePart(std::string_view path, char sep)
{
    auto pos = path.rfind(sep);
    // A path ending in the separator gives an empty name.
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string removeExtension(std::string_view name)
{
    // ".profile" stays whole (its dot is at position 0), and "a.tar.gz" gives "a.tar".
    auto pos = name.rfind('.');
    if (pos == std::string_view::npos || pos == 0)
        return std::string(name);
    return std::string(name.substr(0, pos));
}

std::string extensionOf(std::string_view name)
{
    auto pos = name.rfind('.');
    return std::string(pos == std::string_view::npos ? name : name.substr(pos + 1));
}

std::string padWithZeros(std::int64_t number, int width)
{
    std::string s = std::to_string(number);
    // A number already at least width long is left alone: 12345 with width 4 stays "12345".
    if (int(s.size()) < width)
        s.insert(0, std::size_t(width) - s.size(), '0');
    return s;
}

std::string makePartFileName(std::string_view inputPath, std::int64_t partNumber, char sep)
{
    std::string name = fileNamePart(inputPath, sep);
    std::string folder;
    // The folder is kept only when the path has a separator. "/a.txt" gives folder "" plus "/", so
    // the part is "/a-0007.txt".
    if (inputPath.find(sep) != std::string_view::npos)
        folder = folderPart(inputPath, sep) + sep;
    // "dir/report.csv" with part 7 gives "dir/report-0007.csv". A name without a dot, such as
    // "data", gives "data-0001.data", because extensionOf returns the whole name.
    return folder + removeExtension(name) + "-" + padWithZeros(partNumber, 4) + "." + extensionOf(name);
}

std::string collapseSeparators(std::string_view path, char sep)
{
    std::string out;
    out.reserve(path.size());
    std::size_t i = 0;
    if (!path.empty() && path[0] == sep) {
        while (i < path.size() && path[i] == sep)
            ++i;
        // With '\' a leading run of any length, even one, becomes two. With '/' it becomes one:
        // "///x" gives "/x".
        out.append(sep == '\\' ? 2 : 1, sep);
    }
    // Pairs do not overlap: three in a row become two.
    while (i < path.size()) {
        out += path[i];
        // Each separator that is followed by another consumes that one: "a///b" gives "a//b".
        if (path[i] == sep && i + 1 < path.size() && path[i + 1] == sep)
            ++i;
        ++i;
    }
    return out;
}

std::string joinFolder(std::string_view folder, const std::string& name, char sep)
{
    std::string joined(folder);
    // An empty folder gets no separator, so the result is the name alone.
    if (!joined.empty() && joined.back() != sep)
        joined += sep;
    joined += name;
    return collapseSeparators(joined, sep);
}

std::string partPath(std::string_view inputPath, std::string_view outputFolder,
                     std::int64_t partNumber, char sep)
{
    // Only the part file's name is kept, so the input's own folder is dropped. "/in/r.csv",
    // "/out/" and 3 give "/out/r-0003.csv".
    return joinFolder(outputFolder, fileNamePart(makePartFileName(inputPath, partNumber, sep), sep), sep);
}

std::size_t utf8SequenceAt(std::string_view value, std::size_t at)
{
    const unsigned char c = static_cast<unsigned char>(value[at]);
    // Bytes below 0xC2 (ASCII, continuation bytes, overlong lead bytes) and above 0xF4 are single
    // bytes. at must be below value.size().
    if (c < 0xC2 || c > 0xF4)
        return 1;
    const std::size_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const unsigned char second = at + 1 < value.size() ? static_cast<unsigned char>(value[at + 1]) : 0;
    // Narrowed second-byte ranges exclude overlong forms (after E0 and F0), surrogates (after ED)
    // and code points above U+10FFFF (after F4). A truncated sequence gives 1.
    const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    bool whole = at + length <= value.size() && second >= low && second <= high;
    for (std::size_t k = 2; whole && k < length; ++k)
        whole = (static_cast<unsigned char>(value[at + k]) & 0xC0) == 0x80;
    return whole ? length : 1;
}

std::string escapeForDisplay(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        std::size_t length = utf8SequenceAt(value, i);  // a well-formed sequence passes whole
        // C1 controls (U+0080 to U+009F; U+0085 ends a line in some
        // viewers) are escaped byte by byte as the C0 ones are.
        if (length == 2 && c == 0xC2 && static_cast<unsigned char>(value[i + 1]) <= 0x9F)
            length = 1;
        // For example, "é" (C3 A9) passes whole, a tab becomes "\t", and a lone 0xFF becomes
        // "\xFF". DEL (0x7F) is escaped too.
        if (length > 1) {
            out.append(value.substr(i, length));
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += char(c);
        }
        i += length;
    }
    return out;
}

std::string folderOfInput(std::string_view inputPath, char sep)
{
    // "a.txt" gives ".", "/a.txt" gives "/", and "d/a.txt" gives "d".
    if (inputPath.find(sep) == std::string_view::npos)
        return ".";
    std::string folder = folderPart(inputPath, sep);
    return folder.empty() ? std::string(1, sep) : folder;  // a file in the root folder
}

std::optional<DanglingLink> danglingLinkIn(const std::string& path, char sep)
{
    // Starting the search at 1 skips the root alone. For "/a/b" the prefixes "/a" and "/a/b" are
    // examined. A path without a later separator is examined once, whole.
    for (std::size_t end = path.find(sep, 1);; end = path.find(sep, end + 1)) {
        const std::string leading = path.substr(0, end);
        struct stat st {};
        if (::lstat(leading.c_str(), &st) != 0)
            return std::nullopt;  // nothing there, nor below it
        // Only a link whose target is missing (ENOENT) counts. A link that fails stat for another
        // reason is passed over, and the walk goes on below it.
        if (S_ISLNK(st.st_mode) && ::stat(leading.c_str(), &st) != 0 && errno == ENOENT) {
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(leading.c_str(), target.data(), target.size());
            // readlink does not add a terminator, so the string is cut to the length it returns. A
            // failed read gives an empty target.
            target.resize(n > 0 ? std::size_t(n) : 0);
            return DanglingLink{leading, target};
        }
        if (end == std::string::npos)
            return std::nullopt;
    }
}

int makeFolders(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return ec.value();
    // After a reported success the path is checked once more, and anything that is not a folder
    // then gives ENOTDIR.
    return folderExists(folder) ? 0 : ENOTDIR;
}

bool folderExists(const std::string& path) noexcept
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace lattisaw
