// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Path and part-name helpers. They work on the text alone (except
/// folderExists), take the separator as a parameter, and compare exactly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "compression.h"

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
/// The path of part k of inputPath in outputFolder (a separator is put
/// between them unless the folder ends in one; empty means the current folder).
std::string partPath(std::string_view inputPath, std::string_view outputFolder,
                     std::int64_t partNumber, char sep = nativeSeparator);

/// The path that names standard input among the inputs.
inline constexpr std::string_view standardInputPath = "-";
inline bool isStandardInput(std::string_view path) { return path == standardInputPath; }

/// How parts are named beyond the fixed scheme.
struct PartNaming {
    /// Replaces the input's base name when not empty.
    std::string prefix;
    /// The least number of digits of a part number.
    int digits = 4;
    /// The number of the first part.
    std::uint64_t start = 1;
    /// Parts are written compressed in this format, and their names end in
    /// its suffix (log-0001.txt.gz).
    Compression compression = Compression::None;
};

/// What every part name of an input has around its number: partFileName
/// is head + the number + tail ("log-" and ".txt"; "stdin-" and ""; "app-"
/// and ".log.gz" for app.log.gz with parts compressed by gzip).
struct PartNameFrame {
    std::string head;
    std::string tail;
};
PartNameFrame partNameFrame(std::string_view inputPath, const PartNaming& naming, char sep = nativeSeparator);

/// The file name of part `number`: the input's base name (or the prefix),
/// "-", the number with at least naming.digits digits, "." and the input's
/// extension, then the suffix of the parts' compression. The input's name
/// is taken without a compression suffix (app.log.gz gives app-0001.log).
/// Standard input's base name is "stdin" and it has no extension, so its
/// parts are "stdin-0001", "stdin-0002", ...
std::string partFileName(std::string_view inputPath, std::uint64_t number, const PartNaming& naming,
                         char sep = nativeSeparator);
/// outputFolder joined with partFileName (as partPath joins them).
std::string partPath(std::string_view inputPath, std::string_view outputFolder, std::uint64_t number,
                     const PartNaming& naming, char sep = nativeSeparator);
/// True when part numbers from naming.start to last do not all have the same
/// number of digits: their names then no longer sort in part order
/// (log-9999.txt after log-10000.txt).
bool numbersOutgrowDigits(const PartNaming& naming, std::uint64_t last);

/// A key as it stands in a file name: ASCII letters, digits, '.', '_', '-'
/// and '+' as they are, every other byte (and '%') as %XX in capitals, and
/// a leading '.' too; so two keys never share a name, and the name shows
/// the key. The empty key stays empty: its file name ("log-.txt") is the
/// only one without a key between the base name's '-' and the extension.
std::string escapeKey(std::string_view key);

/// The file name of a key's file: what partFileName puts around a part's
/// number ("log-" and ".txt") around the escaped key.
std::string keyFileName(std::string_view inputPath, std::string_view key, const PartNaming& naming,
                        char sep = nativeSeparator);
/// outputFolder joined with keyFileName.
std::string keyFilePath(std::string_view inputPath, std::string_view outputFolder, std::string_view key,
                        const PartNaming& naming, char sep = nativeSeparator);

/// A key or other value from the input as a message shows it: control
/// characters, '\\' and bytes that are not UTF-8 escaped (\t, \n, \xHH),
/// so that it stays on one line and a tab-separated column.
std::string escapeForDisplay(std::string_view value);

/// The folder beside an input: its folder part ("/" for the root), or "."
/// for a bare name.
std::string folderOfInput(std::string_view inputPath, char sep = nativeSeparator);
/// True when path names an existing folder; never throws.
bool folderExists(const std::string& path) noexcept;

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
