// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress_line.h"

#include "split/base/i18n.h"
#include "split/base/paths.h"

namespace lattisaw::cli {

void ProgressLine::startFile(std::string name, std::size_t index, std::size_t total)
{
    // A file's name may hold any bytes: never raw to the terminal.
    name = escapeForDisplay(name);
    // The "[index/total] " prefix is added only when total > 1, so 2 of 5 gives "[2/5] name" and a
    // single file shows its bare name.
    m_name = total > 1 ? "[" + std::to_string(index) + "/" + std::to_string(total) + "] " + name
                       : std::move(name);
    // Resetting the deadline to the clock's epoch makes the first update for the new file draw at
    // once.
    m_next = {};
}

void ProgressLine::update(std::uint64_t done, std::uint64_t total, std::uint64_t parts)
{
    if (!m_enabled)
        return;
    auto now = std::chrono::steady_clock::now();
    // Updates arriving before the deadline are dropped, not queued, so the line redraws at most
    // once per 100 ms.
    if (now < m_next)
        return;
    m_next = now + std::chrono::milliseconds(100);
    // Integer percent: done 512 of total 2048 gives 25; a total of 0 (size unknown) uses the form
    // without size or percent.
    const std::string text =
        total > 0
            // TRANSLATORS: the progress line: a file's name, bytes read, its size, percent, parts written.
            ? formatMessage(_n("%1: %2 of %3 (%4%%), %5 part", "%1: %2 of %3 (%4%%), %5 parts", parts), m_name,
                            formatBytes(done), formatBytes(total), int(done * 100 / total), parts)
            : formatMessage(_n("%1: %2, %3 part", "%1: %2, %3 parts", parts), m_name, formatBytes(done), parts);
    // "\r\033[K" moves to column 0 and erases to the line's end, so a shorter text leaves no tail
    // of the previous one.
    std::fprintf(m_out, "\r\033[K%s", text.c_str());
    std::fflush(m_out);
    m_shown = true;
}

void ProgressLine::clear()
{
    // Nothing was drawn (or the line is disabled), so nothing is written.
    if (!m_shown)
        return;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
    m_shown = false;
}

std::string ProgressLine::formatBytes(std::uint64_t bytes)
{
    static const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes);
    int unit = 0;
    // Divides by 1024 until below it or at TiB: 1536 gives 1.5 KiB, while sizes past 1024 TiB stay
    // in TiB with a larger number.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char buf[32];
    // Below 1024 the exact count is printed, as "1000 B", without a decimal.
    if (unit == 0)
        std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(buf, sizeof buf, "%.1f %s", value, units[unit]);
    return buf;
}

}  // namespace lattisaw::cli
