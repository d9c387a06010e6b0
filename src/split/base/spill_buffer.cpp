// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/base/spill_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "split/base/sys_io.h"

namespace lattisaw {

// Keeps appended bytes in m_memory until an append would pass m_limit. Then it moves them to a
// tmpfile and counts the bytes there in m_spilled, so the file holds the first m_spilled bytes and
// m_memory holds the rest. readAt and forEach read the file part by offset with pread and then the
// memory part, so the FILE's own position is never used. clear closes the file, and a later append
// over the limit opens a new one.
SpillBuffer::~SpillBuffer()
{
    if (m_file)
        std::fclose(m_file);  // an anonymous file: nothing to keep
}

int SpillBuffer::append(const void* data, std::size_t size)
{
    // Fits under the limit: with a 1 MiB limit, 1000 bytes held plus 2000 appended stay in memory
    // and touch no file.
    if (m_memory.size() + size <= m_limit) {
        m_memory.append(static_cast<const char*>(data), size);
        return 0;
    }
    if (!m_file) {
        m_file = std::tmpfile();
        if (!m_file)
            return errno ? errno : EIO;
    }
    // What is in memory goes to the file first; small appends gather in
    // memory again, so that many of them cost few writes.
    const int fd = ::fileno(m_file);
    if (int err = writeAll(fd, m_memory.data(), m_memory.size(), nullptr))
        return err;
    m_spilled += m_memory.size();
    m_memory.clear();
    // After the flush memory is empty, so an append up to the limit fits there. A larger one is
    // written straight after the flushed bytes, which keeps the order.
    if (size <= m_limit) {
        m_memory.append(static_cast<const char*>(data), size);
        return 0;
    }
    if (int err = writeAll(fd, data, size, nullptr))
        return err;
    m_spilled += size;
    return 0;
}

int SpillBuffer::readAt(std::uint64_t offset, void* into, std::size_t size) const
{
    auto* out = static_cast<char*>(into);
    // Offsets below m_spilled lie in the file. Whatever the request still wants after them
    // continues in m_memory at offset - m_spilled.
    while (size > 0 && offset < m_spilled) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(size, m_spilled - offset));
        ssize_t n = ::pread(::fileno(m_file), out, want, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        out += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
    if (size > 0)
        std::memcpy(out, m_memory.data() + (offset - m_spilled), size);
    return 0;
}

int SpillBuffer::forEach(const std::function<bool(const void*, std::size_t)>& sink) const
{
    if (m_file) {
        constexpr std::size_t chunk = 64 * 1024;
        std::unique_ptr<char[]> buffer(new char[chunk]);
        // The file is read in 64 KiB pieces through readAt, so memory stays bounded however much
        // was spilled.
        for (std::uint64_t offset = 0; offset < m_spilled;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(chunk, m_spilled - offset));
            if (int err = readAt(offset, buffer.get(), n))
                return err;
            if (!sink(buffer.get(), n))
                return -1;
            offset += n;
        }
    }
    // The memory bytes come after the file's, so they go to sink last.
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
