// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Buffered reading of one input in chunks: a file, a device, a pipe or
// standard input. The consumer may leave a few bytes of a chunk unconsumed
// (half a character, a CR whose LF may follow); they come back at the front
// of the next chunk. Reads go into a page-aligned buffer.

#include <cstddef>
#include <cstdint>
#include <string>

#include "file_id.h"
#include "sys_io.h"
#include "text_format.h"

namespace lattisaw {

class InputReader {
public:
    static constexpr std::size_t defaultBufferSize = 256 * 1024;
    /// The most a consumer may leave unconsumed between two reads.
    static constexpr std::size_t maxTail = 4096;

    explicit InputReader(std::size_t readSize = 0, StopFlag stop = nullptr);
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    /// Opens a file for reading ("-": standard input); on failure returns
    /// the errno value (EISDIR for a folder; EINTR when a stop cut a
    /// blocked open short) and stays closed.
    int open(const std::string& path);

    /// Reads until at least minBytes are buffered or the input ends. Returns
    /// 0, or the errno value of a failed read.
    int fill(std::size_t minBytes);
    /// Keeps what is buffered and reads once more (at least one byte unless
    /// the input ends). Returns 0 or the errno value.
    int readMore();

    const unsigned char* data() const { return m_buffer + m_begin; }
    std::size_t size() const { return m_end - m_begin; }
    bool atEnd() const { return m_eof; }
    void consume(std::size_t n) { m_begin += n; }

    std::uint64_t bytesRead() const { return m_readTotal; }
    std::uint64_t bytesConsumed() const { return m_readTotal - size(); }
    /// The size of a regular file when it was opened (from the read position
    /// on, for standard input); 0 for anything else.
    std::uint64_t fileSize() const { return m_fileSize; }
    bool isRegularFile() const { return m_regular; }
    /// True once a regular file has ended before the size it had when opened.
    bool shrank() const { return m_regular && m_eof && m_readTotal < m_fileSize; }
    const FileId& id() const { return m_id; }

private:
    int readOnce();

    UniqueFd m_fd;
    StopFlag m_stop;
    std::size_t m_readSize;
    unsigned char* m_buffer;  // maxTail bytes of room for a tail, then the reads
    std::size_t m_begin = 0, m_end = 0;
    bool m_eof = false;
    bool m_regular = false;
    std::uint64_t m_readTotal = 0;
    std::uint64_t m_fileSize = 0;
    FileId m_id;
};

/// Opens an input and reads its mark: the reader is left after the mark and
/// format says what the mark was. Returns 0 or an errno value; opened says
/// whether the failure came after the open (a failed first read).
int openText(InputReader& in, const std::string& path, TextFormat& format, bool& opened);

}  // namespace lattisaw
