// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/base/file_id.h"

#include <sys/stat.h>

namespace lattisaw {

// stat follows links, so a link and its target give one FileId. Any stat failure gives nullopt.
std::optional<FileId> fileIdOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return fileIdOf(st);
}

FileId fileIdOf(const struct stat& st) { return FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}; }

}  // namespace lattisaw
