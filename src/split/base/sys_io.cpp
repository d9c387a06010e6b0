// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/base/sys_io.h"

#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace lattisaw {

// Gathers the engine's system calls. UniqueFd owns a descriptor, and the open, read and write
// helpers loop on EINTR, giving up only when the StopFlag is set. openRetrying goes through
// openAtRetrying relative to the working folder, and writeAll goes through writeAllVector with one
// buffer, so both share one retry loop. openUnnamedTemporary tries O_TMPFILE first and falls back
// to a named file that it unlinks at once.
void UniqueFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

int UniqueFd::close()
{
    if (m_fd < 0)
        return 0;
    // Linux closes the descriptor even when close reports EINTR: never retry.
    int result = ::close(std::exchange(m_fd, -1));
    // result is tested first, so errno is read only after a failed close.
    return result == 0 || errno == EINTR ? 0 : errno;
}

int openRetrying(const char* path, int flags, mode_t mode, StopFlag stop)
{
    return openAtRetrying(AT_FDCWD, path, flags, mode, stop);
}

int openAtRetrying(int dirFd, const char* path, int flags, mode_t mode, StopFlag stop)
{
    for (;;) {
        int fd = ::openat(dirFd, path, flags, mode);
        if (fd >= 0 || errno != EINTR || stopRequested(stop))
            return fd;
    }
}

ssize_t readRetrying(int fd, void* buffer, std::size_t size, StopFlag stop)
{
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR || stopRequested(stop))
            return n;
    }
}

int writeAll(int fd, const void* data, std::size_t size, StopFlag stop)
{
    struct iovec one {const_cast<void*>(data), size};
    return writeAllVector(fd, &one, 1, stop);
}

std::string temporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

UniqueFd openUnnamedTemporary(const std::string& folder, int& err)
{
    err = 0;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return UniqueFd(fd);
    // Only these errors mean the folder's file system cannot make an O_TMPFILE. Any other, such as
    // a missing folder or no permission, goes back to the caller without a fallback.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        err = errno;
        return UniqueFd();
    }
    // A separator is added only when folder lacks a trailing one: "/tmp" and "/tmp/" both give
    // "/tmp/.lattisaw-XXXXXX", whose Xs mkostemp replaces.
    std::string name = folder + (folder.empty() || folder.back() != '/' ? "/" : "") + ".lattisaw-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return UniqueFd();
    }
    ::unlink(name.c_str());
    return UniqueFd(fd);
}

int writeAllVector(int fd, struct iovec* iov, int count, StopFlag stop)
{
    for (;;) {
        // Empty buffers are passed over, so buffers that are all empty return 0 without a writev,
        // and the writev below always asks for at least one byte.
        while (count > 0 && iov->iov_len == 0) {
            ++iov;
            --count;
        }
        if (count == 0)
            return 0;
        // At most IOV_MAX buffers go in each call; the rest go on later turns of the loop.
        const ssize_t n = ::writev(fd, iov, count < IOV_MAX ? count : IOV_MAX);
        if (n < 0) {
            if (errno == EINTR && !stopRequested(stop))
                continue;
            return errno;
        }
        // A zero return while bytes remain means no progress; returning EIO keeps the loop from
        // spinning.
        if (n == 0)
            return EIO;
        // Past the buffers written whole, into the one written in part.
        std::size_t done = std::size_t(n);
        while (count > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            ++iov;
            --count;
        }
        // With buffers of 10 and 20 bytes and n = 15, the first is passed, done is 5, and the
        // second now starts 5 bytes in with 15 left.
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
}

std::string errorText(int err) { return std::strerror(err); }

}  // namespace lattisaw
