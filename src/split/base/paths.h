// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Path and part-name helpers. They work on the text alone (except
/// folderExists), take the separator as a parameter, and compare exactly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>


namespace lattisaw {

#ifdef _WIN32
inline constexpr char nativeSeparator = '\\';
#else
inline constexpr char nativeSeparator = '/';
#endif

/// The text before the last separator. Throws std::invalid_argument when
/// there is no separator.
std::string folderPart(std::string_view path, char sep = nativeSeparator);
/// The text after the last separator; the whole text when there is none.
std::string fileNamePart(std::string_view path, char sep = nativeSeparator);
/// The text before the last dot; unchanged when there is no dot, the only
/// dot is the first character, or the text is empty.
std::string removeExtension(std::string_view name);
/// The text after the last dot; the whole name when there is no dot.
std::string extensionOf(std::string_view name);
/// number in decimal, with "0"s in front up to width characters.
std::string padWithZeros(std::int64_t number, int width);
/// folder + sep + base name + "-" + number (at least 4 digits) + "." + extension.
std::string makePartFileName(std::string_view inputPath, std::int64_t partNumber,
                             char sep = nativeSeparator);
/// Doubled separators made single. A leading run of separators becomes two
/// with '\' (a network path) and one with '/' (POSIX gives "//" no meaning).
std::string collapseSeparators(std::string_view path, char sep = nativeSeparator);
/// folder joined with a file name: a separator between them unless the
/// folder ends in one (empty means the current folder), doubled ones collapsed.
std::string joinFolder(std::string_view folder, const std::string& name, char sep = nativeSeparator);
/// The path of part k of inputPath in outputFolder (a separator is put
/// between them unless the folder ends in one; empty means the current folder).
std::string partPath(std::string_view inputPath, std::string_view outputFolder,
                     std::int64_t partNumber, char sep = nativeSeparator);

/// The path that names standard input among the inputs.
inline constexpr std::string_view standardInputPath = "-";
inline bool isStandardInput(std::string_view path) { return path == standardInputPath; }

/// A key or other value from the input as a message shows it: control
/// characters (the C1 ones byte by byte too), '\\' and bytes that are not
/// UTF-8 escaped (\t, \n, \xHH), so that it stays on one line and a
/// tab-separated column.
std::string escapeForDisplay(std::string_view value);
/// The length of the well-formed UTF-8 sequence of two or more bytes that
/// begins at value[at], or 1 for any other byte (ASCII, or not UTF-8).
std::size_t utf8SequenceAt(std::string_view value, std::size_t at);

/// The folder beside an input: its folder part ("/" for the root), or "."
/// for a bare name.
std::string folderOfInput(std::string_view inputPath, char sep = nativeSeparator);
/// True when path names an existing folder; never throws.
bool folderExists(const std::string& path) noexcept;

/// Makes folder and its missing parents: 0, or the errno of the failure.
int makeFolders(const std::string& folder);

/// A symbolic link whose target does not exist, and that target as the
/// link reads.
struct DanglingLink {
    std::string path;
    std::string target;
};
/// The first leading part of path (path itself included) that is such a
/// link: a folder cannot be made there.
std::optional<DanglingLink> danglingLinkIn(const std::string& path, char sep = nativeSeparator);

}  // namespace lattisaw
