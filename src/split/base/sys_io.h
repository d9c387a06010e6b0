// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's few system calls, in one place: an owning file descriptor,
// and reads, writes and opens that retry when a signal interrupts them,
// unless the run has been asked to stop (so Ctrl-C ends a blocked open).

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <sys/uio.h>
#include <utility>

namespace lattisaw {

/// Owns one open file descriptor and closes it when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    /// Closes the descriptor without looking at the result: for read-only
    /// files and for cleaning up after a failure already recorded.
    void reset(int fd = -1);
    /// Closes the descriptor and returns 0 or the errno of a failed close
    /// (a written file may report a lost write only here).
    int close();

private:
    int m_fd = -1;
};

/// A stop flag, or null for "never stop".
using StopFlag = const std::atomic<bool>*;

inline bool stopRequested(StopFlag stop) { return stop && stop->load(std::memory_order_relaxed); }

/// open(2), retried on EINTR until it succeeds, fails otherwise, or a stop is
/// requested (then errno is EINTR). Returns the descriptor or -1.
int openRetrying(const char* path, int flags, mode_t mode, StopFlag stop);
int openAtRetrying(int dirFd, const char* path, int flags, mode_t mode, StopFlag stop);

/// One read(2) of up to size bytes, retried on EINTR like openRetrying.
/// Returns the bytes read (0 at the end) or -1 with errno set.
ssize_t readRetrying(int fd, void* buffer, std::size_t size, StopFlag stop);

/// Writes all size bytes, retrying short writes and EINTR. Returns 0, or
/// the errno of the failure (EINTR when a stop cut a blocked write short).
int writeAll(int fd, const void* data, std::size_t size, StopFlag stop);

/// The folder for temporary files: TMPDIR, or /tmp when it is unset or empty.
std::string temporaryFolder();

/// A new file in folder that has no name (or loses its name at once where
/// the file system cannot make one without), open for reading and writing:
/// it goes when the descriptor is closed, whatever happens to the program.
/// On failure the descriptor is empty and err holds the errno.
UniqueFd openUnnamedTemporary(const std::string& folder, int& err);

/// Writes every byte the count buffers of iov hold, in order, retrying
/// short writes and EINTR as writeAll does; iov is used up as it goes.
int writeAllVector(int fd, struct iovec* iov, int count, StopFlag stop);

/// The text for an errno value ("No space left on device").
std::string errorText(int err);

}  // namespace lattisaw
