// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/input/input_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "split/input/decoders.h"
#include "split/base/i18n.h"
#include "split/base/paths.h"
#include "split/base/threads.h"

namespace lattisaw {

namespace {
constexpr std::size_t pageSize = 4096;
// Compressed bytes read ahead of the decoder (and a file's first bytes).
constexpr std::size_t rawCapacity = 128 * 1024;

std::size_t roundUpToPage(std::size_t n) { return (n + pageSize - 1) / pageSize * pageSize; }
}  // namespace

InputReader::InputReader(std::size_t readSize, StopFlag stop)
    : m_stop(stop), m_readSize(readSize ? readSize : defaultBufferSize)
{
    static_assert(maxTail % pageSize == 0, "reads start on a page");
    // std::aligned_alloc wants a size that is a multiple of the alignment, hence the rounding;
    // with the default read size, maxTail + 262144 = 266240 is already a multiple of 4096. The
    // memory goes back with std::free in the destructor.
    void* memory = std::aligned_alloc(pageSize, roundUpToPage(maxTail + m_readSize));
    if (!memory)
        throw std::bad_alloc();
    m_buffer = static_cast<unsigned char*>(memory);
    // Both indexes start at maxTail, so the first read lands at a page boundary with a tail's
    // worth of room before it.
    m_begin = m_end = maxTail;
}

/// The decoding thread and the chunks it hands to the consumer.
struct InputReader::Ahead {
    // One decoded chunk of up to m_readSize bytes, with its result and a snapshot of the file
    // counters taken on the decoding thread just after it was decoded.
    struct Chunk {
        std::unique_ptr<unsigned char[]> data;
        std::size_t size = 0;
        int err = 0;         // as readMore returns
        bool ended = false;  // the text ends after it
        FileSeen seen;
    };
    std::mutex mutex;
    std::condition_variable filled;   // the consumer waits for a chunk
    std::condition_variable emptied;  // the thread waits for room
    // Chunks circulate between the two lists: the thread takes from the back of free and appends
    // to full, and the consumer takes from the front of full, so the chunks stay in order.
    std::deque<std::unique_ptr<Chunk>> full, free;
    bool quit = false;
    // Set by the consumer from each chunk it takes. Once it is nonzero the thread has returned,
    // and takeDecoded returns this value at once instead of waiting for a chunk that never comes.
    int failed = 0;  // what the last chunk returned, once the thread stopped on it
    std::thread thread;
};

InputReader::~InputReader()
{
    // The decoding thread works on this reader's members, so it is joined before the buffer is
    // freed.
    stopAhead();
    std::free(m_buffer);
}

int InputReader::open(const std::string& path)
{
    // adopt resets the descriptor and the decoder the thread may still be using, so the thread is
    // stopped first.
    stopAhead();
    // Standard input is duplicated so that closing the reader's descriptor leaves descriptor 0
    // open.
    int fd = isStandardInput(path) ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                   : openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC, 0, m_stop);
    if (fd < 0)
        return errno;
    return adopt(UniqueFd(fd), isStandardInput(path));
}

int InputReader::open(UniqueFd fd)
{
    stopAhead();
    if (::lseek(fd.get(), 0, SEEK_SET) < 0)
        return errno;
    const int err = adopt(std::move(fd), false);
    // With m_started already set, readFirst never runs, so no compression is looked for and the
    // bytes are handed on as they are.
    m_started = true;  // read as it is
    return err;
}

int InputReader::rewind()
{
    stopAhead();
    if (!m_regular || !m_fd)
        return ESPIPE;
    if (::lseek(m_fd.get(), off_t(m_start), SEEK_SET) < 0)
        return errno;
    // adopt resets m_fd before it looks at the new descriptor, so the descriptor is moved out
    // first to keep it open.
    UniqueFd fd = std::move(m_fd);
    return adopt(std::move(fd), m_standardInput);
}

int InputReader::adopt(UniqueFd owned, bool standardInput)
{
    // A fresh start: nothing of an earlier input is left.
    m_fd.reset();
    m_begin = m_end = maxTail;
    m_eof = m_regular = m_started = m_fileEnded = false;
    m_readTotal = m_fileSize = m_fileRead = 0;
    m_rawBegin = m_rawEnd = 0;
    m_compression = Compression::None;
    m_decoder.reset();
    m_damage.clear();

    const int fd = owned.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    m_regular = S_ISREG(st.st_mode);
    m_standardInput = standardInput;
    m_start = 0;
    if (m_regular) {
        // Standard input may have been read from already: the rest counts.
        const off_t at = standardInput ? ::lseek(fd, 0, SEEK_CUR) : 0;
        m_start = std::uint64_t(std::clamp<off_t>(at, 0, st.st_size));
        m_fileSize = std::uint64_t(st.st_size) - m_start;
    }
    m_id = fileIdOf(st);
    m_standardInput = standardInput;
    m_modified = m_regular ? std::int64_t(st.st_mtime) : std::int64_t(::time(nullptr));
#ifdef POSIX_FADV_SEQUENTIAL
    if (m_regular)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    m_fd = std::move(owned);
    return 0;
}

long InputReader::readAt(std::uint64_t offset, void* buffer, std::size_t n)
{
    for (;;) {
        // pread leaves the descriptor's position alone. An interrupted read is retried unless a
        // stop was asked for, in which case -1 comes back with errno EINTR.
        const ssize_t got = ::pread(m_fd.get(), buffer, n, off_t(offset));
        if (got >= 0 || errno != EINTR || stopRequested(m_stop))
            return long(got);
    }
}

int InputReader::seekTo(std::uint64_t offset)
{
    if (::lseek(m_fd.get(), off_t(offset), SEEK_SET) < 0)
        return errno;
    // Buffered and raw bytes belong to the old position and are dropped. Setting m_readTotal to
    // offset makes position() return offset.
    m_begin = m_end = maxTail;
    m_rawBegin = m_rawEnd = 0;
    m_eof = m_fileEnded = false;
    m_readTotal = offset;
    m_fileRead = offset;
    return 0;
}

std::uint64_t InputReader::bytesConsumed() const
{
    if (m_ahead)
        return m_aheadSeen.consumed;
    // File bytes read minus the compressed bytes still waiting for the decoder; for example 300000
    // read with 40000 waiting gives 260000.
    if (m_decoder)
        return m_fileRead - (m_rawEnd - m_rawBegin);
    return m_readTotal - size();
}

std::string InputReader::errorText(int err) const
{
    return err == damagedInput ? m_damage : lattisaw::errorText(err);
}

int InputReader::readRaw()
{
    // Moving the waiting bytes to the front leaves all the free room at the end of m_raw.
    if (m_rawBegin > 0) {
        std::memmove(m_raw.get(), m_raw.get() + m_rawBegin, m_rawEnd - m_rawBegin);
        m_rawEnd -= m_rawBegin;
        m_rawBegin = 0;
    }
    const std::size_t room = std::min(rawCapacity - m_rawEnd, m_readSize);
    if (room == 0)
        return ENOBUFS;  // a decoder that takes nothing from a full buffer: never mistake it for the end
    ssize_t n = readRetrying(m_fd.get(), m_raw.get() + m_rawEnd, room, m_stop);
    if (n < 0)
        return errno;
    // A read of zero marks the file's end. The decoder learns of it through the inputEnds argument
    // of decode.
    if (n == 0)
        m_fileEnded = true;
    m_rawEnd += std::size_t(n);
    m_fileRead += std::uint64_t(n);
    return 0;
}

int InputReader::readFirst()
{
    if (!m_raw)
        m_raw = std::make_unique_for_overwrite<unsigned char[]>(rawCapacity);
    // Only as many bytes as it takes to tell: a pipe that gives a line at a
    // time is never kept waiting for more.
    while (!m_fileEnded && (m_rawEnd == 0 || mayBeginMagic(m_raw.get(), m_rawEnd)))
        if (int err = readRaw())
            return err;
    m_started = true;
    // The bytes read here stay in m_raw: plain input hands them on in readOnce, and a decoder
    // takes them as its first input.
    m_compression = compressionFromMagic(m_raw.get(), m_rawEnd);
    if (m_compression != Compression::None)
        m_decoder = makeDecoder(m_compression);
    return 0;
}

int InputReader::decodeOnce()
{
    std::size_t produced = 0;
    bool ended = false;
    // Decoding on the consumer's thread goes straight into m_buffer after the tail; readOnce has
    // already left m_end at maxTail, so m_readSize bytes fit.
    const int err = decodeInto(m_buffer + m_end, m_readSize, produced, ended);
    m_end += produced;
    m_readTotal += produced;
    m_eof = m_eof || ended;
    return err;
}

int InputReader::decodeInto(unsigned char* out, std::size_t room, std::size_t& produced, bool& ended)
{
    produced = 0;
    for (;;) {
        // Once damage was found, every later call fails the same way without decoding again.
        if (!m_damage.empty())
            return damagedInput;
        const unsigned char* in = m_raw.get() + m_rawBegin;
        std::size_t inSize = m_rawEnd - m_rawBegin;
        std::size_t outSize = room;
        // The decoder can tell that a stream is cut short only once it knows no more input
        // follows, so the file's end is passed along.
        const StreamDecoder::Status status = m_decoder->decode(in, inSize, out, outSize, m_fileEnded);
        m_rawBegin = std::size_t(in - m_raw.get());
        produced = room - outSize;
        if (status == StreamDecoder::Status::Damaged) {
            const std::string_view name = compressionName(m_compression);
            // The offset of the first compressed byte the decoder has not taken; for example, with
            // 131072 bytes read and 1000 still waiting it is 130072.
            const std::uint64_t at = m_fileRead - (m_rawEnd - m_rawBegin);
            switch (m_decoder->problem()) {
            case StreamDecoder::Problem::CutShort:
                // TRANSLATORS: %1 is gzip, zstd, xz or bzip2; %2 a byte offset in the compressed file.
                m_damage = formatMessage(_("the %1 data ends early, at compressed byte %2: the file is cut short"),
                                         name, at);
                break;
            case StreamDecoder::Problem::Damaged:
                m_damage = formatMessage(_("damaged %1 data at or before compressed byte %2: %3"), name, at,
                                         m_decoder->reason());
                break;
            case StreamDecoder::Problem::Unreadable:
                m_damage = formatMessage(_("the %1 data at compressed byte %2 cannot be read: %3"), name, at,
                                         m_decoder->reason());
                break;
            }
            // What was decoded before the damage is handed on first.
            return produced > 0 ? 0 : damagedInput;
        }
        if (status == StreamDecoder::Status::End) {
            ended = true;
            return 0;
        }
        // More with nothing produced means the decoder needs more input. The loop reads once and
        // tries again; when m_raw is already full, readRaw returns ENOBUFS.
        if (produced > 0)
            return 0;
        if (int err = readRaw())
            return err;
    }
}

void InputReader::startAhead()
{
    m_ahead = std::make_unique<Ahead>();
    for (std::size_t i = 0; i < aheadBlocks; ++i) {
        auto chunk = std::make_unique<Ahead::Chunk>();
        chunk->data = std::make_unique_for_overwrite<unsigned char[]>(m_readSize);
        m_ahead->free.push_back(std::move(chunk));
    }
    // The snapshot starts from the state readFirst left, so the counters read correctly before the
    // consumer has taken any chunk.
    m_aheadSeen = FileSeen{m_fileRead, m_fileRead - (m_rawEnd - m_rawBegin), m_fileEnded};
    SignalsBlocked quiet;
    m_ahead->thread = std::thread([this] { decodeAheadLoop(); });
}

void InputReader::stopAhead()
{
    if (!m_ahead)
        return;
    {
        std::lock_guard lock(m_ahead->mutex);
        m_ahead->quit = true;
    }
    // This wakes the thread if it is waiting for room. A thread that is still decoding finishes
    // its chunk, pushes it and then sees quit; one that has already returned is simply joined.
    m_ahead->emptied.notify_one();
    m_ahead->thread.join();
    m_ahead.reset();
}

void InputReader::decodeAheadLoop()
{
    Ahead& a = *m_ahead;
    std::unique_lock lock(a.mutex);
    for (;;) {
        a.emptied.wait(lock, [&] { return a.quit || !a.free.empty(); });
        if (a.quit)
            return;
        std::unique_ptr<Ahead::Chunk> chunk = std::move(a.free.back());
        a.free.pop_back();
        // Decoding runs with the lock released. Only this thread touches the decoder and m_raw
        // while it runs, so the consumer can take chunks meanwhile.
        lock.unlock();
        chunk->ended = false;
        try {
            chunk->err = decodeInto(chunk->data.get(), m_readSize, chunk->size, chunk->ended);
        } catch (const std::bad_alloc&) {
            chunk->size = 0;
            chunk->err = ENOMEM;
        }
        chunk->seen = FileSeen{m_fileRead, m_fileRead - (m_rawEnd - m_rawBegin), m_fileEnded};
        const bool last = chunk->err != 0 || chunk->ended;
        lock.lock();
        a.full.push_back(std::move(chunk));
        a.filled.notify_one();
        // After an error or the end of the text nothing more can be decoded, so the thread
        // returns; a.failed or m_eof keeps the consumer from waiting for more.
        if (last)
            return;
    }
}

int InputReader::takeDecoded()
{
    Ahead& a = *m_ahead;
    std::unique_ptr<Ahead::Chunk> chunk;
    {
        std::unique_lock lock(a.mutex);
        if (a.failed)
            return a.failed;
        // A stop is looked for now and then: it cannot cut a wait short.
        while (a.full.empty())
            if (a.filled.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout &&
                stopRequested(m_stop))
                return EINTR;
        chunk = std::move(a.full.front());
        a.full.pop_front();
        a.failed = chunk->err;
    }
    // The copy happens outside the lock. A chunk holds at most m_readSize bytes, and readOnce left
    // m_end at maxTail, so it fits.
    std::memcpy(m_buffer + m_end, chunk->data.get(), chunk->size);
    m_end += chunk->size;
    m_readTotal += chunk->size;
    m_eof = m_eof || chunk->ended;
    m_aheadSeen = chunk->seen;
    const int err = chunk->err;
    {
        std::lock_guard lock(a.mutex);
        // The chunk goes back to free, and the thread is woken in case it was waiting for room.
        a.free.push_back(std::move(chunk));
    }
    a.emptied.notify_one();
    return err;
}

int InputReader::readOnce()
{
    // The unconsumed tail moves to just before the read position, so every
    // read lands on a page boundary and the bytes stay contiguous.
    const std::size_t tail = m_end - m_begin;
    if (tail > maxTail)
        return ENOBUFS;  // a consumer kept more than a tail: never mistake it for the end
    // For example, with the default sizes, m_begin 263240 and m_end 266240 give a tail of 3000,
    // which moves to [1096, 4096).
    if (m_end != maxTail || m_begin != maxTail - tail) {
        std::memmove(m_buffer + maxTail - tail, m_buffer + m_begin, tail);
        m_begin = maxTail - tail;
        m_end = maxTail;
    }
    if (!m_started)
        if (int err = readFirst())
            return err;
    if (m_decoder) {
        // The thread starts only at the first read after readFirst, once a decoder exists, and
        // only for a regular file.
        if (m_decodeAhead && m_regular && !m_ahead)
            startAhead();
        return m_ahead ? takeDecoded() : decodeOnce();
    }
    std::size_t n = 0;
    if (m_rawBegin < m_rawEnd) {
        // The first bytes, read while the compression was decided.
        n = std::min(m_rawEnd - m_rawBegin, m_readSize);
        std::memcpy(m_buffer + m_end, m_raw.get() + m_rawBegin, n);
        m_rawBegin += n;
    } else if (!m_fileEnded) {
        ssize_t got = readRetrying(m_fd.get(), m_buffer + m_end, m_readSize, m_stop);
        if (got < 0)
            return errno;
        n = std::size_t(got);
        m_fileRead += n;
        m_fileEnded = n == 0;
    }
    // Nothing was handed on only when m_raw is empty and the file has ended, or a read returned
    // zero.
    if (n == 0)
        m_eof = true;
    m_end += n;
    m_readTotal += std::uint64_t(n);
    return 0;
}

int InputReader::fill(std::size_t minBytes)
{
    // Stops at the input's end even with fewer than minBytes buffered; callers check size().
    while (!m_eof && size() < minBytes)
        if (int err = readOnce())
            return err;
    return 0;
}

int InputReader::readMore()
{
    // At the end nothing is read and 0 comes back, so a caller has to look at atEnd().
    if (m_eof)
        return 0;
    return readOnce();
}

namespace {
int readMark(InputReader& in, TextFormat& format)
{
    // At most four bytes are looked at, fewer when the input is shorter. Only the mark's own
    // length is consumed.
    if (int err = in.fill(4))
        return err;
    format = formatFromMark(
        std::string_view(reinterpret_cast<const char*>(in.data()), std::min<std::size_t>(in.size(), 4)));
    in.consume(markBytes(format).size());
    return 0;
}
}  // namespace

int openText(InputReader& in, const std::string& path, TextFormat& format, bool& opened)
{
    // opened separates a failed open from a failure while the mark is read.
    opened = false;
    if (int err = in.open(path))
        return err;
    opened = true;
    return readMark(in, format);
}

int reopenText(InputReader& in, TextFormat& format)
{
    if (int err = in.rewind())
        return err;
    return readMark(in, format);
}

Compression compressionOfFile(const std::string& path)
{
    // Looked at before it is opened: opening a pipe would meet its writer.
    struct stat st {};
    // Only a path that stat shows to be a regular file is opened. O_NONBLOCK and O_NOCTTY keep the
    // open from waiting, and the second fstat checks what was actually opened.
    if (isStandardInput(path) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Compression::None;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Compression::None;
    unsigned char first[16];  // more than the longest magic
    std::size_t size = 0;
    // Interrupted reads are retried. An error or the file's end stops the loop, and whatever was
    // read is judged.
    while (size < sizeof first) {
        const ssize_t n = ::pread(fd.get(), first + size, sizeof first - size, off_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += std::size_t(n);
    }
    return compressionFromMagic(first, size);
}

}  // namespace lattisaw
