// SPDX-License-Identifier: GPL-3.0-or-later
#include "spill_buffer.h"

#include <cerrno>
#include <memory>
#include <unistd.h>

#include "sys_io.h"

namespace lattisaw {

SpillBuffer::~SpillBuffer()
{
    if (m_file)
        std::fclose(m_file);  // an anonymous file: nothing to keep
}

int SpillBuffer::append(const void* data, std::size_t size)
{
    // Bytes stay in memory while the total fits m_limit; once a file exists every append goes to
    // it. With a limit of 10 and 8 bytes held, appending 4 spills all 12.
    if (!m_file && m_memory.size() + size <= m_limit) {
        m_memory.append(static_cast<const char*>(data), size);
        return 0;
    }
    if (!m_file) {
        m_file = std::tmpfile();
        // tmpfile may fail without setting errno; EIO keeps the result non-zero then.
        if (!m_file)
            return errno ? errno : EIO;
    }
    // Whatever is in memory goes first, then the new bytes.
    const int fd = ::fileno(m_file);
    // The held bytes go first so the file keeps append order; memory is released only after they
    // are written.
    if (!m_memory.empty()) {
        if (int err = writeAll(fd, m_memory.data(), m_memory.size(), nullptr))
            return err;
        m_spilled += m_memory.size();
        m_memory.clear();
        m_memory.shrink_to_fit();
    }
    if (int err = writeAll(fd, data, size, nullptr))
        return err;
    m_spilled += size;
    return 0;
}

int SpillBuffer::forEach(const std::function<bool(const void*, std::size_t)>& sink) const
{
    if (m_file) {
        const int fd = ::fileno(m_file);
        constexpr std::size_t chunk = 64 * 1024;
        std::unique_ptr<char[]> buffer(new char[chunk]);
        for (std::uint64_t offset = 0; offset < m_spilled;) {
            // pread reads by offset, so the file position the appends use is not moved.
            ssize_t n = ::pread(fd, buffer.get(), chunk, off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            // A read of 0 before m_spilled bytes counts as EIO.
            if (n <= 0)
                return n < 0 ? errno : EIO;
            // -1 means the sink stopped, told apart from an errno, which is positive.
            if (!sink(buffer.get(), std::size_t(n)))
                return -1;
            offset += std::uint64_t(n);
        }
    }
    // After a spill, memory is empty, so reading the file first keeps append order.
    if (!m_memory.empty() && !sink(m_memory.data(), m_memory.size()))
        return -1;
    return 0;
}

void SpillBuffer::clear()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_spilled = 0;
    m_memory.clear();
}

}  // namespace lattisaw
