#pragma once
// Buffered reading of one input file in chunks. The consumer may leave a few
// bytes of a chunk unconsumed (half a character, a CR whose LF may follow);
// they come back at the front of the next chunk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "file_id.h"

namespace lattisaw {

class InputReader {
public:
    static constexpr std::size_t defaultBufferSize = 256 * 1024;

    explicit InputReader(std::size_t readSize = 0);
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    /// Opens a regular file (or a pipe) for reading; on failure returns the
    /// errno value (EISDIR for a folder) and stays closed.
    int open(const std::string& path);

    /// Reads until at least minBytes are buffered or the input ends. Returns
    /// 0, or the errno value of a failed read.
    int fill(std::size_t minBytes);
    /// Keeps what is buffered and reads once more (at least one byte unless
    /// the input ends). Returns 0 or the errno value.
    int readMore();

    const unsigned char* data() const { return m_buffer.get() + m_begin; }
    std::size_t size() const { return m_end - m_begin; }
    bool atEnd() const { return m_eof; }
    void consume(std::size_t n) { m_begin += n; m_consumed += n; }

    std::uint64_t bytesConsumed() const { return m_consumed; }
    std::uint64_t fileSize() const { return m_fileSize; }
    const FileId& id() const { return m_id; }

private:
    int readOnce();

    int m_fd = -1;
    std::size_t m_readSize;
    std::size_t m_capacity;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::size_t m_begin = 0, m_end = 0;
    bool m_eof = false;
    std::uint64_t m_consumed = 0;
    std::uint64_t m_fileSize = 0;
    FileId m_id;
};

}  // namespace lattisaw
