// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Buffered reading of one input in chunks: a file, a device, a pipe or
// standard input. The consumer may leave a few bytes of a chunk unconsumed
// (half a character, a CR whose LF may follow); they come back at the front
// of the next chunk. Reads go into a page-aligned buffer. Compressed input,
// known by its first bytes, is decoded on the way: the consumer sees only
// the decoded bytes. A regular file's may be decoded on a thread of its own
// a few chunks ahead of the consumer (see decodeAhead).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "split/request/compression.h"
#include "split/base/file_id.h"
#include "split/base/sys_io.h"
#include "split/text/text_format.h"

namespace lattisaw {

class StreamDecoder;

class InputReader {
public:
    static constexpr std::size_t defaultBufferSize = 256 * 1024;
    /// The most a consumer may leave unconsumed between two reads.
    static constexpr std::size_t maxTail = 4096;

    explicit InputReader(std::size_t readSize = 0, StopFlag stop = nullptr);
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    /// Compressed input from a regular file is decoded on a thread of its
    /// own, up to aheadBlocks chunks ahead of the consumer, so that decoding
    /// and consuming take two cores (set before open; the bytes handed on
    /// are the same). A pipe's is decoded on the consumer's thread, whose
    /// blocked read a stop cuts short.
    void decodeAhead(bool on) { m_decodeAhead = on; }
    static constexpr std::size_t aheadBlocks = 4;

    /// What fill and readMore return when compressed input cannot be
    /// decoded (damaged, or cut short); see errorText.
    static constexpr int damagedInput = -1;

    /// Opens a file for reading ("-": standard input); on failure returns
    /// the errno value (EISDIR for a folder; EINTR when a stop cut a
    /// blocked open short) and stays closed.
    int open(const std::string& path);
    /// Reads from fd (a regular file, from its start) instead, as open
    /// would but as it is, never decoded; whatever was open before is closed.
    int open(UniqueFd fd);
    /// Reads a regular input again from where open found it, as open did;
    /// returns 0, the errno value, or ESPIPE for anything but a regular file.
    int rewind();

    /// Reads until at least minBytes are buffered or the input ends. Returns
    /// 0, the errno value of a failed read, or damagedInput.
    int fill(std::size_t minBytes);
    /// Keeps what is buffered and reads once more (at least one byte unless
    /// the input ends). Returns 0, the errno value or damagedInput.
    int readMore();
    /// The reason for what fill or readMore returned: the errno's text, or
    /// for damagedInput what is wrong and where ("damaged gzip data at or
    /// before compressed byte 1234: invalid deflate block").
    std::string errorText(int err) const;

    const unsigned char* data() const { return m_buffer + m_begin; }
    std::size_t size() const { return m_end - m_begin; }
    bool atEnd() const { return m_eof; }
    void consume(std::size_t n) { m_begin += n; }

    /// Bytes read from the file (compressed bytes for compressed input).
    std::uint64_t bytesRead() const { return m_ahead ? m_aheadSeen.fileRead : m_fileRead; }
    /// Bytes handed to the consumer since the file was opened (its text, for
    /// compressed input).
    std::uint64_t bytesDelivered() const { return m_readTotal; }
    /// How far into the file the consumer is (for compressed input: as far
    /// as the decoder has read).
    std::uint64_t bytesConsumed() const;
    /// The size of a regular file when it was opened (from the read position
    /// on, for standard input); 0 for anything else.
    std::uint64_t fileSize() const { return m_fileSize; }
    bool isRegularFile() const { return m_regular; }
    /// The input's compression, known once the first bytes are read.
    Compression compression() const { return m_compression; }
    /// True once a regular file has ended before the size it had when opened.
    bool shrank() const
    {
        return m_ahead ? m_regular && m_aheadSeen.fileEnded && m_aheadSeen.fileRead < m_fileSize
                       : m_regular && m_fileEnded && m_fileRead < m_fileSize;
    }
    const FileId& id() const { return m_id; }
    /// When the input was last changed (seconds since 1970): a file's
    /// modification time, the time it was opened for anything else.
    std::int64_t modifiedSeconds() const { return m_modified; }

    /// True for a regular file read as it is (not standard input, not
    /// compressed): it can be read anywhere (readAt, seekTo).
    bool canSeek() const { return m_regular && !m_standardInput && m_started && m_compression == Compression::None; }
    /// Reads up to n bytes at offset, leaving the reading position as it
    /// is. The count read (0 at the end), or -1 with errno set.
    long readAt(std::uint64_t offset, void* buffer, std::size_t n);
    /// Goes on reading at offset: what is buffered is dropped, and the
    /// counts go on as if the bytes before offset had been read (the reads
    /// of readAt are not counted).
    int seekTo(std::uint64_t offset);
    /// Where data() stands in the input's text: its offset in the file (in
    /// the decoded text for compressed input), the mark included.
    std::uint64_t position() const { return m_readTotal - size(); }

private:
    int adopt(UniqueFd fd, bool standardInput);
    int readOnce();
    /// Reads the file's first bytes into m_raw and decides on its compression.
    int readFirst();
    /// Appends one read of the file to m_raw. Returns 0 or the errno.
    int readRaw();
    int decodeOnce();
    /// Decodes into out[0..room) until something is decoded, the input
    /// ends (ended) or fails; as readMore returns.
    int decodeInto(unsigned char* out, std::size_t room, std::size_t& produced, bool& ended);

    struct Ahead;
    /// Where the file stands, as the decoding thread saw it after the last
    /// chunk the consumer took.
    struct FileSeen {
        std::uint64_t fileRead = 0;
        std::uint64_t consumed = 0;  // compressed bytes the decoder took
        bool fileEnded = false;
    };
    void startAhead();
    void stopAhead();
    void decodeAheadLoop();
    int takeDecoded();

    UniqueFd m_fd;
    StopFlag m_stop;
    std::size_t m_readSize;
    unsigned char* m_buffer;  // maxTail bytes of room for a tail, then the reads
    std::size_t m_begin = 0, m_end = 0;
    bool m_eof = false;
    bool m_regular = false;
    bool m_standardInput = false;
    std::int64_t m_modified = 0;
    std::uint64_t m_start = 0;      // where the file was read from when opened
    std::uint64_t m_readTotal = 0;  // bytes put into m_buffer
    std::uint64_t m_fileSize = 0;
    FileId m_id;

    // The file's bytes before they reach m_buffer: its first bytes (while
    // its compression is decided; for plain input they are then handed on),
    // and compressed bytes waiting for the decoder.
    std::unique_ptr<unsigned char[]> m_raw;
    std::size_t m_rawBegin = 0, m_rawEnd = 0;
    bool m_started = false;      // the first bytes were read
    bool m_fileEnded = false;    // the file's end was read
    std::uint64_t m_fileRead = 0;
    Compression m_compression = Compression::None;
    std::unique_ptr<StreamDecoder> m_decoder;
    std::string m_damage;        // why decoding failed

    // While the decoding thread runs, it alone reads the file and touches
    // m_raw, m_file*, m_decoder and m_damage (the last once it has stopped).
    bool m_decodeAhead = false;
    std::unique_ptr<Ahead> m_ahead;
    FileSeen m_aheadSeen;
};

/// Opens an input and reads its mark: the reader is left after the mark and
/// format says what the mark was. Returns 0 or an errno value; opened says
/// whether the failure came after the open (a failed first read).
int openText(InputReader& in, const std::string& path, TextFormat& format, bool& opened);
/// Reads a regular input again (see InputReader::rewind) and past its mark.
int reopenText(InputReader& in, TextFormat& format);

/// The compression of a regular file, known by its first bytes as the
/// reader knows it; None for plain text, for a file that cannot be read and
/// for anything but a regular file (a pipe's bytes cannot be looked at
/// before the split reads them). Never waits.
Compression compressionOfFile(const std::string& path);

}  // namespace lattisaw
