// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/output/encoders.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <libdeflate.h>
#include <lzma.h>
// ZSTD_getFrameProgression: exported by the shared library since 1.3.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "split/base/i18n.h"

namespace lattisaw {

namespace {

/// Compression threads of our own or of a library take no signal: a stop
/// (Ctrl-C) must reach the thread that reads and writes, so that a blocked
/// read of a pipe returns. Threads started while this lives inherit it.
class SignalsBlocked {
public:
    SignalsBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        m_restore = ::pthread_sigmask(SIG_BLOCK, &all, &m_old) == 0;
    }
    ~SignalsBlocked()
    {
        if (m_restore)
            ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t m_old{};
    bool m_restore = false;
};

/// Compression threads beside the one that splits: two where there are two
/// cores or more, none on one.
unsigned helperThreads() { return std::thread::hardware_concurrency() >= 2 ? 2 : 0; }

// ---------------------------------------------------------------------------
// gzip: libdeflate compresses a block of 1 MiB at a time, each block a gzip
// member; gzip readers take a file of members as the bytes of all of them
// in order. Two threads compress blocks side by side; the members reach
// the sink in order. (Why libdeflate: bench/README.md.)

class GzipEncoder final : public PartEncoder {
public:
    static constexpr std::size_t blockSize = std::size_t(1) << 20;

    GzipEncoder(PartSink& out, int level) : PartEncoder(out), m_threads(helperThreads())
    {
        for (unsigned k = 0; k < std::max(m_threads, 1u); ++k) {
            libdeflate_compressor* c = libdeflate_alloc_compressor(level);
            if (!c)
                throw std::bad_alloc();
            m_compressors.emplace_back(c, &libdeflate_free_compressor);
        }
        m_blockExtra = libdeflate_gzip_compress_bound(m_compressors.front().get(), blockSize) - blockSize;
    }

    ~GzipEncoder() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_workers)
            t.join();
    }

    bool begin() override
    {
        m_blocksInPart = 0;
        m_written = 0;
        return true;
    }

    /// What is written counts, not what a thread has compressed by now:
    /// the answer, and so where a part ends, must not depend on timing.
    Fill fill() const override
    {
        Fill f{m_written, m_filling ? m_filling->text.size() : 0};
        for (const Block* b : m_order)
            f.pending += b->text.size();
        return f;
    }

    /// Each block a member: a partly filled one, and an empty last one, too.
    std::uint64_t bound(std::uint64_t bytes) const override { return bytes + (bytes / blockSize + 2) * m_blockExtra; }

    bool flush() override
    {
        if (m_filling && !m_filling->text.empty() && !submit())
            return false;
        while (!m_order.empty())
            if (!emitOldest())
                return false;
        return true;
    }

    bool write(const void* data, std::size_t size) override
    {
        auto* p = static_cast<const unsigned char*>(data);
        while (size > 0) {
            Block& b = filling();
            const std::size_t n = std::min(size, blockSize - b.text.size());
            b.text.insert(b.text.end(), p, p + n);
            p += n;
            size -= n;
            if (b.text.size() == blockSize && !submit())
                return false;
        }
        return true;
    }

    bool finish() override
    {
        // An empty part is one empty member; a part that filled its last
        // block exactly needs none more.
        if (m_blocksInPart == 0 || (m_filling && !m_filling->text.empty())) {
            filling();
            if (!submit())
                return false;
        }
        while (!m_order.empty())
            if (!emitOldest())
                return false;
        return true;
    }

    void discard() override
    {
        while (!m_order.empty()) {
            waitFor(*m_order.front());
            recycle(m_order.front());
            m_order.pop_front();
        }
        if (m_filling)
            m_filling->text.clear();
    }

private:
    struct Block {
        std::vector<unsigned char> text, packed;
        std::size_t packedSize = 0;
        bool ready = false;
    };

    Block& filling()
    {
        if (!m_filling) {
            if (m_free.empty()) {
                m_blocks.push_back(std::make_unique<Block>());
                m_blocks.back()->text.reserve(blockSize);
                m_free.push_back(m_blocks.back().get());
            }
            m_filling = m_free.back();
            m_free.pop_back();
        }
        return *m_filling;
    }

    void recycle(Block* b)
    {
        b->text.clear();
        b->ready = false;
        m_free.push_back(b);
    }

    static void compress(libdeflate_compressor* c, Block& b)
    {
        b.packed.resize(libdeflate_gzip_compress_bound(c, b.text.size()));
        b.packedSize = libdeflate_gzip_compress(c, b.text.data(), b.text.size(), b.packed.data(), b.packed.size());
    }

    /// Hands the block in hand to a thread (or compresses it here); keeps
    /// no more blocks in flight than two threads can work on and one more,
    /// whatever the threads, so that the blocks are written at the same
    /// points everywhere.
    bool submit()
    {
        Block* b = m_filling;
        m_filling = nullptr;
        ++m_blocksInPart;
        if (m_threads == 0) {
            compress(m_compressors.front().get(), *b);
            b->ready = true;
            m_order.push_back(b);
        } else {
            if (m_workers.empty()) {
                SignalsBlocked quiet;
                for (unsigned k = 0; k < m_threads; ++k)
                    m_workers.emplace_back([this, k] { work(m_compressors[k].get()); });
            }
            {
                std::lock_guard lock(m_mutex);
                m_order.push_back(b);
                m_todo.push_back(b);
            }
            m_wake.notify_one();
        }
        while (m_order.size() > blocksInFlight)
            if (!emitOldest())
                return false;
        return true;
    }

    static constexpr std::size_t blocksInFlight = 3;

    void work(libdeflate_compressor* c)
    {
        for (;;) {
            Block* b = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_quit || !m_todo.empty(); });
                if (m_quit)
                    return;
                b = m_todo.front();
                m_todo.pop_front();
            }
            compress(c, *b);
            {
                std::lock_guard lock(m_mutex);
                b->ready = true;
            }
            m_done.notify_all();
        }
    }

    void waitFor(Block& b)
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return b.ready; });
    }

    bool emitOldest()
    {
        Block* b = m_order.front();
        waitFor(*b);
        m_order.pop_front();
        const bool ok = b->packedSize > 0 ? m_out.write(b->packed.data(), b->packedSize)
                                          : fail(_("the gzip compressor failed"));
        m_written += b->packedSize;
        recycle(b);
        return ok;
    }

    unsigned m_threads;
    std::vector<std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>> m_compressors;
    std::vector<std::unique_ptr<Block>> m_blocks;  // every block there is
    std::vector<Block*> m_free;
    Block* m_filling = nullptr;
    std::deque<Block*> m_order;  // handed on, in the order of the part
    std::size_t m_blocksInPart = 0;
    std::uint64_t m_written = 0;     // the part's bytes written to the sink
    std::uint64_t m_blockExtra = 0;  // what a member may add to its block

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<Block*> m_todo;  // not yet taken by a thread
    bool m_quit = false;
    std::vector<std::thread> m_workers;  // last: they use the members above
};

// ---------------------------------------------------------------------------
// zstd: one frame per part, with its checksum (as the zstd tool writes
// them), compressed by libzstd's own worker threads.

class ZstdEncoder final : public PartEncoder {
public:
    ZstdEncoder(PartSink& out, int level)
        : PartEncoder(out), m_context(ZSTD_createCCtx()), m_buffer(ZSTD_CStreamOutSize())
    {
        if (!m_context)
            throw std::bad_alloc();
        ZSTD_CCtx_setParameter(m_context, ZSTD_c_compressionLevel, level);
        ZSTD_CCtx_setParameter(m_context, ZSTD_c_checksumFlag, 1);
        // A libzstd built without threads refuses workers: it then works alone.
        ZSTD_CCtx_setParameter(m_context, ZSTD_c_nbWorkers, int(helperThreads()));
    }
    ~ZstdEncoder() override { ZSTD_freeCCtx(m_context); }

    bool begin() override
    {
        ZSTD_CCtx_reset(m_context, ZSTD_reset_session_only);
        m_started = false;
        m_bytesIn = m_bytesOut = m_flushedIn = m_flushedOut = 0;
        return true;
    }

    bool write(const void* data, std::size_t size) override { return compress(data, size, ZSTD_e_continue); }
    bool finish() override
    {
        if (!compress(nullptr, 0, ZSTD_e_end))
            return false;
        m_flushedIn = m_bytesIn;  // the frame is whole: all of it is known
        m_flushedOut = m_bytesOut;
        return true;
    }
    void discard() override { ZSTD_CCtx_reset(m_context, ZSTD_reset_session_only); }

    /// What the workers have compressed by now depends on timing, and where
    /// a part ends must not: what the last flush wrote is known, everything
    /// given since is pending.
    Fill fill() const override { return {m_flushedOut, m_bytesIn - m_flushedIn}; }
    /// A frame's last block header and checksum beside the blocks' bound.
    std::uint64_t bound(std::uint64_t bytes) const override { return ZSTD_compressBound(std::size_t(bytes)) + 32; }
    bool flush() override
    {
        if (m_started && !compress(nullptr, 0, ZSTD_e_flush))
            return false;
        m_flushedIn = m_bytesIn;
        m_flushedOut = m_bytesOut;
        return true;
    }

private:
    bool compress(const void* data, std::size_t size, ZSTD_EndDirective mode)
    {
        m_bytesIn += size;
        ZSTD_inBuffer in{data, size, 0};
        for (;;) {
            ZSTD_outBuffer out{m_buffer.data(), m_buffer.size(), 0};
            std::size_t left = 0;
            if (!m_started) {
                SignalsBlocked quiet;  // the first call of a frame may start the threads
                left = ZSTD_compressStream2(m_context, &out, &in, mode);
                m_started = true;
            } else {
                left = ZSTD_compressStream2(m_context, &out, &in, mode);
            }
            if (ZSTD_isError(left))
                return fail(std::string("zstd: ") + ZSTD_getErrorName(left));
            if (out.pos > 0 && !m_out.write(m_buffer.data(), out.pos))
                return false;
            m_bytesOut += out.pos;
            if (mode == ZSTD_e_continue ? in.pos == in.size : left == 0)
                return true;
        }
    }

    ZSTD_CCtx* m_context;
    std::vector<unsigned char> m_buffer;
    bool m_started = false;
    // The frame's bytes in and out, and both at the last flush.
    std::uint64_t m_bytesIn = 0, m_bytesOut = 0, m_flushedIn = 0, m_flushedOut = 0;
};

// ---------------------------------------------------------------------------
// xz: one stream per part, with a CRC64 check (as the xz tool writes them).

class XzEncoder final : public PartEncoder {
public:
    XzEncoder(PartSink& out, int level) : PartEncoder(out), m_level(uint32_t(level)), m_buffer(128 * 1024) {}
    ~XzEncoder() override { lzma_end(&m_stream); }

    bool begin() override
    {
        // The same stream is set up again for each part: liblzma keeps its memory.
        const lzma_ret rc = lzma_easy_encoder(&m_stream, m_level, LZMA_CHECK_CRC64);
        m_flushedIn = 0;
        if (rc == LZMA_MEM_ERROR)
            throw std::bad_alloc();
        return rc == LZMA_OK || fail(formatMessage(_("xz: the encoder cannot be set up (error %1)"), int(rc)));
    }

    bool write(const void* data, std::size_t size) override
    {
        return size == 0 || compress(data, size, LZMA_RUN);
    }
    bool finish() override { return compress(nullptr, 0, LZMA_FINISH); }

    /// liblzma does not say how much of its input it holds: everything
    /// since the last flush counts as pending (and what it wrote meanwhile
    /// as written too, which errs on the safe side).
    Fill fill() const override { return {m_stream.total_out, m_stream.total_in - m_flushedIn}; }
    std::uint64_t bound(std::uint64_t bytes) const override { return lzma_stream_buffer_bound(std::size_t(bytes)); }
    bool flush() override
    {
        if (!compress(nullptr, 0, LZMA_SYNC_FLUSH))
            return false;
        m_flushedIn = m_stream.total_in;
        return true;
    }

private:
    bool compress(const void* data, std::size_t size, lzma_action action)
    {
        m_stream.next_in = static_cast<const uint8_t*>(data);
        m_stream.avail_in = size;
        for (;;) {
            m_stream.next_out = m_buffer.data();
            m_stream.avail_out = m_buffer.size();
            const lzma_ret rc = lzma_code(&m_stream, action);
            if (rc == LZMA_MEM_ERROR)
                throw std::bad_alloc();
            if (rc != LZMA_OK && rc != LZMA_STREAM_END)
                return fail(formatMessage(_("xz: compression failed (error %1)"), int(rc)));
            const std::size_t produced = m_buffer.size() - m_stream.avail_out;
            if (produced > 0 && !m_out.write(m_buffer.data(), produced))
                return false;
            if (action == LZMA_RUN ? m_stream.avail_in == 0 : rc == LZMA_STREAM_END)
                return true;
        }
    }

    uint32_t m_level;
    lzma_stream m_stream = LZMA_STREAM_INIT;
    std::uint64_t m_flushedIn = 0;  // total_in at the last flush
    std::vector<uint8_t> m_buffer;
};

}  // namespace

std::unique_ptr<PartEncoder> makeEncoder(Compression format, int level, PartSink& out)
{
    if (level == 0)
        level = levelRange(format).standard;
    switch (format) {
    case Compression::Gzip: return std::make_unique<GzipEncoder>(out, level);
    case Compression::Zstd: return std::make_unique<ZstdEncoder>(out, level);
    case Compression::Xz: return std::make_unique<XzEncoder>(out, level);
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------

CompressingSink::CompressingSink(std::unique_ptr<PartSink> inner, Compression format, int level)
    : m_inner(std::move(inner)), m_encoder(makeEncoder(format, level, *m_inner))
{
}

bool CompressingSink::failed(const PartEncoder& encoder)
{
    if (encoder.reason().empty())
        m_error = m_inner->error();
    else
        fail(SplitStep::WritePart, formatMessage(_("cannot compress it: %1"), encoder.reason()));
    return false;
}

bool CompressingSink::begin(const std::string& path, bool first)
{
    if (!m_inner->begin(path, first)) {
        m_error = m_inner->error();
        return false;
    }
    m_open = true;
    return m_encoder->begin() || failed(*m_encoder);
}

bool CompressingSink::write(const void* data, std::size_t size)
{
    return m_encoder->write(data, size) || failed(*m_encoder);
}

std::uint64_t CompressingSink::room(std::uint64_t limit) const
{
    const PartEncoder::Fill f = m_encoder->fill();
    const auto fits = [&](std::uint64_t x) {
        const std::uint64_t bound = m_encoder->bound(f.pending + x);
        return f.compressed <= limit && bound <= limit - f.compressed;
    };
    // The largest x that surely fits: bound grows with x.
    std::uint64_t low = 0, high = limit;
    if (!fits(0))
        return 0;
    while (low < high) {
        const std::uint64_t mid = low + (high - low + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

bool CompressingSink::settle(bool& failedNow)
{
    failedNow = false;
    if (!m_open || m_encoder->fill().pending == 0)
        return false;
    if (!m_encoder->flush()) {
        failedNow = true;
        return failed(*m_encoder);
    }
    return true;
}

bool CompressingSink::end(bool last)
{
    m_open = false;
    if (!m_encoder->finish())
        return failed(*m_encoder);
    m_lastPart = m_encoder->fill().compressed;
    if (!m_inner->end(last)) {
        m_error = m_inner->error();
        return false;
    }
    return true;
}

void CompressingSink::abandon()
{
    if (m_open)
        m_encoder->discard();
    m_open = false;
    m_inner->abandon();
}

}  // namespace lattisaw
