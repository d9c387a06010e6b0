// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Helpers shared by the engine tests: temporary folders, whole-file reads and
/// writes, and encoding test text into every format the engine handles.

#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "split/text/text_format.h"

namespace lattisaw::test {

/// A fresh folder under the system's temporary folder, removed with
/// everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    /// Writes a file below the folder (creating its folders) and returns its path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const;

private:
    std::filesystem::path m_path;
};

void writeBytes(const std::filesystem::path& file, std::string_view bytes);
std::string readBytes(const std::filesystem::path& file);

/// Every file and folder below root: relative path -> content ("<dir>" for a
/// folder, "-> target" for a symbolic link, "<unreadable>" when it cannot be read).
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

/// "line 0\n", "line 1\n", ... count lines.
std::string numberedLines(int count);

/// Writes beyond `bytes` in any file fail (EFBIG) while it lives: a disk
/// that fills up, for this process only.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

/// True when running with root's privileges, which ignore file permissions.
bool runningAsRoot();

/// Well-formed UTF-8 (test text only) to code points.
std::u32string fromUtf8(std::string_view utf8);
std::string toUtf8Bytes(std::u32string_view text);

/// The text encoded in the format, preceded by its mark. Ansi gives the
/// UTF-8 bytes without a mark.
std::string encodeText(std::u32string_view text, TextFormat format);

/// Bytes made readable for failure messages: printable ASCII as it is,
/// everything else escaped.
std::string showBytes(std::string_view bytes);

}  // namespace lattisaw::test
