// SPDX-License-Identifier: GPL-3.0-or-later
#include "input_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "paths.h"

namespace lattisaw {

namespace {
constexpr std::size_t pageSize = 4096;

// Rounds up to a whole page: 4096 stays 4096, and 4097 becomes 8192.
std::size_t roundUpToPage(std::size_t n) { return (n + pageSize - 1) / pageSize * pageSize; }
}  // namespace

InputReader::InputReader(std::size_t readSize, StopFlag stop)
    : m_stop(stop), m_readSize(readSize ? readSize : defaultBufferSize)
{
    static_assert(maxTail % pageSize == 0, "reads start on a page");
    // The buffer has room for a full tail and one read, rounded to whole pages because
    // aligned_alloc wants a size that is a multiple of the alignment. With the default read this
    // is 4096 + 262144 = 266240 bytes.
    void* memory = std::aligned_alloc(pageSize, roundUpToPage(maxTail + m_readSize));
    if (!memory)
        throw std::bad_alloc();
    m_buffer = static_cast<unsigned char*>(memory);
    // The buffer starts empty, with its read position at the first page after the tail's room.
    m_begin = m_end = maxTail;
}

InputReader::~InputReader() { std::free(m_buffer); }

int InputReader::open(const std::string& path)
{
    // Standard input is duplicated, so the reader holds a descriptor of its own.
    int fd = isStandardInput(path) ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                   : openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC, 0, m_stop);
    if (fd < 0)
        return errno;
    // From here the descriptor is held by owned, and it moves into m_fd only after every check
    // passes, so a failed open leaves the reader closed.
    UniqueFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    m_regular = S_ISREG(st.st_mode);
    if (m_regular) {
        // Standard input may have been read from already: the rest counts.
        off_t at = isStandardInput(path) ? ::lseek(fd, 0, SEEK_CUR) : 0;
        // The clamp keeps a failed lseek (-1), or a position past the end, from skewing the size.
        // A 1000-byte file already read to 300 gives 700.
        m_fileSize = std::uint64_t(st.st_size) - std::uint64_t(std::clamp<off_t>(at, 0, st.st_size));
    }
    m_id = fileIdOf(st);
#ifdef POSIX_FADV_SEQUENTIAL
    if (m_regular)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    m_fd = std::move(owned);
    return 0;
}

int InputReader::readOnce()
{
    // The unconsumed tail moves to just before the read position, so every
    // read lands on a page boundary and the bytes stay contiguous.
    const std::size_t tail = m_end - m_begin;
    if (tail > maxTail)
        return ENOBUFS;  // a consumer kept more than a tail: never mistake it for the end
    // The move is skipped when the tail already sits just before maxTail, as it does before the
    // first read, when the buffer is empty.
    if (m_end != maxTail || m_begin != maxTail - tail) {
        std::memmove(m_buffer + maxTail - tail, m_buffer + m_begin, tail);
        m_begin = maxTail - tail;
        m_end = maxTail;
    }
    ssize_t n = readRetrying(m_fd.get(), m_buffer + m_end, m_readSize, m_stop);
    if (n < 0)
        return errno;
    // A zero-byte read marks the end, and readMore and fill read no further after it.
    if (n == 0)
        m_eof = true;
    m_end += std::size_t(n);
    m_readTotal += std::uint64_t(n);
    return 0;
}

int InputReader::fill(std::size_t minBytes)
{
    // When the input is shorter than asked, the loop stops at the end with fewer bytes than
    // minBytes.
    while (!m_eof && size() < minBytes)
        if (int err = readOnce())
            return err;
    return 0;
}

int InputReader::readMore()
{
    if (m_eof)
        return 0;
    return readOnce();
}

int openText(InputReader& in, const std::string& path, TextFormat& format, bool& opened)
{
    // opened is cleared first, so a failed open and a failed first read can be told apart.
    opened = false;
    if (int err = in.open(path))
        return err;
    opened = true;
    if (int err = in.fill(4))
        return err;
    format = formatFromMark(
        std::string_view(reinterpret_cast<const char*>(in.data()), std::min<std::size_t>(in.size(), 4)));
    in.consume(markBytes(format).size());
    return 0;
}

}  // namespace lattisaw
