#pragma once
// Writes the numbered parts of one input: creates each part when the first
// bytes for it arrive, begins it with the input's mark, refuses to touch a
// protected file, and checks every write and close.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "split_engine.h"

namespace lattisaw {

class PartWriter {
public:
    PartWriter(const SplitRequest& request, const FileId& inputId, std::string_view mark);
    ~PartWriter();
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    /// Creates part 1 (it exists even when nothing is written to it).
    bool openFirst();
    /// Appends bytes to the current part, creating the next part first when
    /// a boundary is pending. statement: the number a failed write reports.
    bool write(const void* data, std::size_t size, int statement = 204);
    /// Closes the current part; the next write starts the next one.
    bool endPart();
    /// Appends bytes to parts first..last, which are already closed.
    bool appendToParts(std::uint64_t first, std::uint64_t last, std::string_view bytes);
    /// Closes the current part, if any.
    bool finish();

    bool failed() const { return m_failure.has_value(); }
    bool stopped() const { return m_stopped; }
    std::optional<SplitFailure> takeFailure() { return std::move(m_failure); }

    std::uint64_t partNumber() const { return m_partNumber; }  ///< the current (or last) part
    std::uint64_t partsWritten() const { return m_partsWritten; }

private:
    bool openPart(std::uint64_t number, int statement);
    bool closeCurrent(int statement);
    bool writeAll(int fd, const void* data, std::size_t size);
    bool fail(int statement, std::string what, int err);

    const SplitRequest& m_request;
    FileId m_inputId;
    std::string_view m_mark;
    int m_fd = -1;
    std::string m_currentPath;
    std::uint64_t m_partNumber = 0;
    std::uint64_t m_partsWritten = 0;
    bool m_boundaryPending = false;
    bool m_stopped = false;
    std::optional<SplitFailure> m_failure;
};

}  // namespace lattisaw
