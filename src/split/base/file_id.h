// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Identity of a file on disk (device and inode), so that links and other
/// spellings of one file compare equal.

#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <sys/stat.h>

namespace lattisaw {

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};

/// The identity of the file a path names (following links); nullopt when it
/// does not exist or cannot be examined.
std::optional<FileId> fileIdOf(const std::string& path);
/// The identity in a stat result.
FileId fileIdOf(const struct stat& st);

using FileIdSet = std::set<FileId>;

}  // namespace lattisaw
