// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-line progress display on a terminal: rewritten in place, a few
// times a second at most, so that it never slows the split.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace lattisaw::cli {

class ProgressLine {
public:
    /// enabled: draw at all (stderr is a terminal and not --quiet).
    ProgressLine(std::FILE* out, bool enabled) : m_out(out), m_enabled(enabled) {}

    /// A new file, the index-th (from 1) of total.
    void startFile(std::string name, std::size_t index, std::size_t total);
    void update(std::uint64_t done, std::uint64_t total, std::uint64_t parts);
    /// Removes the line, so that other output starts on a clean line.
    void clear();

    static std::string formatBytes(std::uint64_t bytes);

private:
    std::FILE* m_out;
    bool m_enabled;
    bool m_shown = false;
    std::string m_name;
    std::chrono::steady_clock::time_point m_next{};
};

}  // namespace lattisaw::cli
