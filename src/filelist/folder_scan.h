// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The folder-tree scan behind "Add All Text File(s) In Folder" and folder
/// drops: every matching file of a folder and of all folders below it,
/// breadth-first, handed over in batches.
///
/// Order: the starting folder's files, then the files of the folders one
/// level down (grouped by parent, parents in the order they were found, each
/// parent's sub-folders in name order), then two levels down, and so on.
/// Within a folder, files come in name order (ASCII letter case ignored,
/// then byte order).
///
/// Names are bytes: a name that does not decode in the system's character
/// set is kept (and its file split) like any other.
///
/// Skipped without a word: file names starting with "~"; files whose
/// attribute value (see fileAttributes) is exactly 34, a writable hidden
/// regular file; files that cannot be opened (dangling links, sockets,
/// pipes, devices, entries of a folder without search permission);
/// sub-folders whose names hold control characters or "?"; folders that are
/// hidden and system (value 22, or 1046 with a link); folders that cannot be
/// read because of permission denied or path not found (sub-folders found
/// before such a failure are still scanned). A folder path of 260
/// characters or more is still searched for files but not for sub-folders.
/// A folder is visited at most once per scan (device and inode), so links
/// that loop back end the walk instead of repeating it.
///
/// Nothing here touches a widget or global state: a scan may run on any
/// thread, several at once.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "split/text/charset.h"
#include "split/base/paths.h"

namespace lattisaw {

/// Tag of failures in the collection of sub-folders.
inline constexpr const char* collectorTag =
    "in OrvaneTitle2021/08/31.AddFolder.GetSubDirectories2016 ";
/// Tag of the "Add All Text File(s) In Folder" command, whose own steps list
/// each folder's files; the default tag of file-listing failures.
inline constexpr const char* addFolderCommandTag =
    "in Corvello2021/08/31.Form1.PushButton4_Click ";

/// Statement numbers the scan reports.
namespace scanStatement {
inline constexpr int listFiles = 124;     ///< listing a folder's files failed (command tag)
inline constexpr int fileTests = 132;     ///< a file's attributes could not be read (command tag)
inline constexpr int subfolders = 118;    ///< unexpected failure among the sub-folders (collector tag)
}  // namespace scanStatement

/// File attribute bits as they are mapped from POSIX.
namespace fileAttribute {
inline constexpr std::uint32_t readOnly = 1;    ///< the user cannot write it
inline constexpr std::uint32_t hidden = 2;      ///< the name starts with "."
inline constexpr std::uint32_t system = 4;      ///< never set on POSIX
inline constexpr std::uint32_t folder = 16;     ///< a directory (a link's target counts)
inline constexpr std::uint32_t archive = 32;    ///< a regular file (a link's target counts)
inline constexpr std::uint32_t link = 1024;     ///< a symbolic link
}  // namespace fileAttribute

/// One failure for the error report: what happened (naming the path), the
/// procedure tag and the statement number.
struct ScanFailure {
    std::string description;
    std::string procedure;
    int statement = 0;
};

struct FolderScanRequest {
    /// The folder to scan, as chosen; a trailing separator is allowed. An
    /// empty text scans nothing.
    std::string folder;
    /// Wildcard pattern for file names: "*." + extension, or "*.*" for all.
    std::string pattern = "*.*";
    char separator = nativeSeparator;
    /// The system's character set (AnsiCharset::fromLocale() in the program).
    AnsiCharset charset;
    /// Tag for failures of the file-listing steps, and the statement they
    /// all report under it when set (else each step's own).
    std::string commandTag = addFolderCommandTag;
    std::optional<int> commandStatement;

    /// Receives the full paths found, in order, a batch at a time, on the
    /// scanning thread. A batch is handed over when it holds batchSize paths,
    /// when flushInterval has passed since the last one (checked after each
    /// folder), and at the end.
    std::function<void(std::vector<std::string>&& paths)> onBatch;
    std::size_t batchSize = 512;
    std::chrono::milliseconds flushInterval{100};

    /// Set by another thread to stop: the folder being read contributes
    /// nothing more, paths already found are still handed over.
    const std::atomic<bool>* stopRequested = nullptr;

    /// Stand-ins for the system, for tests. Leave empty.
    struct Seams {
        /// Replaces fileAttributes for folders and files (path without a
        /// trailing separator); nullopt means "cannot be read".
        std::function<std::optional<std::uint32_t>(const std::string& path)> attributes;
        /// Asked before a folder is opened (entriesRead 0) and before each
        /// further entry is read; a non-zero errno makes that step fail.
        std::function<int(const std::string& folder, std::size_t entriesRead)> readError;
    } seams;
};

struct FolderScanResult {
    std::uint64_t filesFound = 0;
    std::uint64_t foldersVisited = 0;
    bool stopped = false;
    /// Failures other than permission denied or path not found, in the
    /// order they arose; the scan went on after each.
    std::vector<ScanFailure> failures;
};

/// Scans request.folder and everything below it. Never throws.
FolderScanResult scanFolderTree(const FolderScanRequest& request);

/// The names (without folder) of the files in one folder that match pattern,
/// hidden files included, folders and files that cannot be opened left out,
/// in the file system's order. A folder that does not exist or cannot be read
/// (permission denied, path not found) gives no names and no error; any other
/// failure sets ec and gives no names.
std::vector<std::string> filesInFolder(const std::string& folder, std::string_view pattern,
                                       const AnsiCharset& charset, std::error_code& ec);

/// Wildcard match of a file name: case is ignored, "*" stands for any run of
/// characters, "?" for any one; a pattern ending in ".*" also matches the
/// name without that ending, so "*.*" matches every name, with or without a dot.
bool matchesPattern(std::string_view name, std::string_view pattern, const AnsiCharset& charset);

/// True when a name holds a character the system's set cannot show, a
/// control character (below 32, or 127 to 159), or "?". With a single-byte
/// set the byte values are tested; with UTF-8 the code points.
bool hasBadNameChars(std::string_view name, const AnsiCharset& charset);

/// The attribute bits of a path (see fileAttribute); the hidden bit comes
/// from the last name in the path. nullopt when the path cannot be examined.
std::optional<std::uint32_t> fileAttributes(const std::string& path);

}  // namespace lattisaw
