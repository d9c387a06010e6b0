#include "input_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lattisaw {

namespace {
// Room for what a consumer may leave unconsumed: a CR and half a character.
constexpr std::size_t tailRoom = 16;
}

InputReader::InputReader(std::size_t readSize)
    : m_readSize(readSize ? readSize : defaultBufferSize),
      m_capacity(m_readSize + tailRoom),
      m_buffer(new unsigned char[m_capacity])
{
}

InputReader::~InputReader()
{
    if (m_fd >= 0)
        ::close(m_fd);  // read-only: nothing to lose on close
}

int InputReader::open(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return err;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    m_fd = fd;
    m_fileSize = S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
    m_id = FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return 0;
}

int InputReader::readOnce()
{
    // Move the unconsumed tail to the front so a whole read fits behind it.
    if (m_begin > 0 && m_capacity - m_end < m_readSize) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    std::size_t room = std::min(m_readSize, m_capacity - m_end);
    if (room == 0)  // a consumer kept more than a tail: never mistake it for the end
        return ENOBUFS;
    for (;;) {
        ssize_t n = ::read(m_fd, m_buffer.get() + m_end, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            m_eof = true;
        m_end += std::size_t(n);
        return 0;
    }
}

int InputReader::fill(std::size_t minBytes)
{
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

}  // namespace lattisaw
