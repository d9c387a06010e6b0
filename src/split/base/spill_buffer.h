// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes kept for later that may be large (a header to repeat in every part,
// the start of a line whose part is not decided yet, parts waiting for a
// line's end): held in memory up to a limit, beyond it in an anonymous
// temporary file, so memory stays bounded whatever the size.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace lattisaw {

class SpillBuffer {
public:
    static constexpr std::size_t defaultMemoryLimit = 1024 * 1024;

    explicit SpillBuffer(std::size_t memoryLimit = defaultMemoryLimit) : m_limit(memoryLimit) {}
    ~SpillBuffer();
    SpillBuffer(const SpillBuffer&) = delete;
    SpillBuffer& operator=(const SpillBuffer&) = delete;

    /// Appends bytes. Returns 0 or the errno of a failed spill.
    int append(const void* data, std::size_t size);
    /// Hands the bytes to sink in order, in pieces. Returns 0, the errno of a
    /// failed read of the spill file, or -1 when sink returned false.
    int forEach(const std::function<bool(const void*, std::size_t)>& sink) const;
    /// Copies the size bytes at offset (all within the buffer) into `into`.
    /// Returns 0 or the errno of a failed read of the spill file.
    int readAt(std::uint64_t offset, void* into, std::size_t size) const;
    /// Empties the buffer; the spill file, if any, goes.
    void clear();

    std::uint64_t size() const { return m_spilled + m_memory.size(); }
    bool empty() const { return size() == 0; }

private:
    std::size_t m_limit;
    std::string m_memory;         // the bytes (before a spill), or those after the spilled ones
    std::FILE* m_file = nullptr;  // the spilled bytes, from the start
    std::uint64_t m_spilled = 0;
};

}  // namespace lattisaw
