#include "part_writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lattisaw {

PartWriter::PartWriter(const SplitRequest& request, const FileId& inputId, std::string_view mark)
    : m_request(request), m_inputId(inputId), m_mark(mark)
{
}

PartWriter::~PartWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);  // only after a failure has already been recorded
}

bool PartWriter::fail(int statement, std::string what, int err)
{
    if (!m_failure) {
        std::string text = m_request.inputPath + ": " + what;
        if (err)
            text += std::string(": ") + std::strerror(err);
        m_failure = SplitFailure{std::move(text), splitProcedureTag, statement};
    }
    return false;
}

bool PartWriter::openPart(std::uint64_t number, int statement)
{
    if (m_request.stopRequested && m_request.stopRequested->load(std::memory_order_relaxed)) {
        m_stopped = true;
        return false;
    }
    std::string path = partPath(m_request.inputPath, m_request.outputFolder,
                                std::int64_t(number), m_request.separator);
    // Decide before anything is truncated: a part must never be an input.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        FileId id{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
        bool isInput = id == m_inputId ||
                       (m_request.protectedFiles && m_request.protectedFiles->count(id));
        if (isInput)
            return fail(statement, "part \"" + path + "\" would overwrite an input file", 0);
        if (S_ISDIR(st.st_mode))
            return fail(statement, "cannot create part \"" + path + "\"", EISDIR);
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(statement, "cannot create part \"" + path + "\"", errno);
    m_fd = fd;
    m_currentPath = std::move(path);
    m_partNumber = number;
    ++m_partsWritten;
    if (m_request.onPartCreated)
        m_request.onPartCreated(m_currentPath);
    return m_mark.empty() || writeAll(m_fd, m_mark.data(), m_mark.size()) ||
           fail(statement, "cannot write part \"" + m_currentPath + "\"", errno);
}

bool PartWriter::openFirst() { return openPart(1, 122); }

bool PartWriter::writeAll(int fd, const void* data, std::size_t size)
{
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool PartWriter::write(const void* data, std::size_t size, int statement)
{
    if (size == 0)
        return !failed();
    if (m_boundaryPending) {
        m_boundaryPending = false;
        if (!openPart(m_partNumber + 1, 196))
            return false;
    }
    if (m_fd < 0)
        return false;
    if (!writeAll(m_fd, data, size))
        return fail(statement, "cannot write part \"" + m_currentPath + "\"", errno);
    return true;
}

bool PartWriter::closeCurrent(int statement)
{
    if (m_fd < 0)
        return !failed();
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(statement, "cannot close part \"" + m_currentPath + "\"", errno);
    return true;
}

bool PartWriter::endPart()
{
    if (!closeCurrent(184))
        return false;
    m_boundaryPending = true;
    return true;
}

bool PartWriter::appendToParts(std::uint64_t first, std::uint64_t last, std::string_view bytes)
{
    for (std::uint64_t k = first; k <= last; ++k) {
        std::string path = partPath(m_request.inputPath, m_request.outputFolder, std::int64_t(k),
                                    m_request.separator);
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return fail(204, "cannot write part \"" + path + "\"", errno);
        bool ok = writeAll(fd, bytes.data(), bytes.size());
        int err = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok)
            return fail(204, "cannot write part \"" + path + "\"", err);
    }
    return true;
}

bool PartWriter::finish() { return closeCurrent(208); }

}  // namespace lattisaw
