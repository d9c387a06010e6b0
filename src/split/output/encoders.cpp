// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/output/encoders.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <new>

#include <libdeflate.h>
#include <lzma.h>
#include <zstd.h>
#include <zstd_errors.h>

#include "split/base/i18n.h"

namespace lattisaw {

namespace {

// Why these libraries, levels and piece sizes: bench/README.md.

constexpr std::size_t mib = std::size_t(1) << 20;

std::atomic<std::size_t> pieceSizeSet{0};

// ---------------------------------------------------------------------------
// gzip: a member per piece of 1 MiB, every level through libdeflate. ISA-L's
// igzip compresses levels 1 to 3 two to three times as fast, but the same
// piece did not always give the same bytes on every thread (bench/README.md),
// and the parts must not depend on the threads.

constexpr std::size_t gzipPiece = mib;

std::size_t gzipBound(std::size_t text) { return libdeflate_gzip_compress_bound(nullptr, text); }

class LibdeflateCompressor final : public PieceCompressor {
public:
    explicit LibdeflateCompressor(int level) : m_compressor(libdeflate_alloc_compressor(level))
    {
        if (!m_compressor)
            throw std::bad_alloc();
    }
    ~LibdeflateCompressor() override { libdeflate_free_compressor(m_compressor); }

    bool compress(const unsigned char* text, std::size_t size, std::vector<unsigned char>& out,
                  std::string& reason) override
    {
        out.resize(libdeflate_gzip_compress_bound(m_compressor, size));
        const std::size_t n = libdeflate_gzip_compress(m_compressor, text, size, out.data(), out.size());
        out.resize(n);
        if (n == 0)
            reason = _("the gzip compressor failed");
        return n > 0;
    }

private:
    libdeflate_compressor* m_compressor;
};

// ---------------------------------------------------------------------------
// zstd: a frame per piece, with its checksum and its size (as the zstd tool
// writes them).

class ZstdCompressor final : public PieceCompressor {
public:
    explicit ZstdCompressor(int level) : m_context(ZSTD_createCCtx())
    {
        if (!m_context)
            throw std::bad_alloc();
        ZSTD_CCtx_setParameter(m_context, ZSTD_c_compressionLevel, level);
        ZSTD_CCtx_setParameter(m_context, ZSTD_c_checksumFlag, 1);
    }
    ~ZstdCompressor() override { ZSTD_freeCCtx(m_context); }

    bool compress(const unsigned char* text, std::size_t size, std::vector<unsigned char>& out,
                  std::string& reason) override
    {
        out.resize(ZSTD_compressBound(size));
        const std::size_t n = ZSTD_compress2(m_context, out.data(), out.size(), text, size);
        if (ZSTD_isError(n)) {
            if (ZSTD_getErrorCode(n) == ZSTD_error_memory_allocation)
                throw std::bad_alloc();
            reason = std::string("zstd: ") + ZSTD_getErrorName(n);
            return false;
        }
        out.resize(n);
        return true;
    }

private:
    ZSTD_CCtx* m_context;
};

/// The levels from 17 on look 8 MiB back; the others 2 or 4 MiB, where
/// frames of 2 MiB are as small as of more.
std::size_t zstdPiece(int level) { return level >= 17 ? 8 * mib : 2 * mib; }

// ---------------------------------------------------------------------------
// xz: a stream per piece, with a CRC64 check (as the xz tool writes them).
// A piece smaller than the level's dictionary gets a dictionary of its size
// (as the xz tool does for a small file): setting up a large one costs more
// than compressing a small piece, and a reader needs less memory.

/// The level's LZMA2 options for `size` bytes of text.
lzma_options_lzma xzOptions(int level, std::size_t size)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, uint32_t(level)))
        throw std::bad_alloc();
    std::uint32_t dictionary = LZMA_DICT_SIZE_MIN;
    while (dictionary < size && dictionary < options.dict_size)
        dictionary *= 2;
    options.dict_size = std::min(dictionary, options.dict_size);
    return options;
}

class XzCompressor final : public PieceCompressor {
public:
    explicit XzCompressor(int level) : m_level(level) {}
    ~XzCompressor() override { lzma_end(&m_stream); }

    bool compress(const unsigned char* text, std::size_t size, std::vector<unsigned char>& out,
                  std::string& reason) override
    {
        lzma_options_lzma options = xzOptions(m_level, size);
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_ret rc = lzma_stream_encoder(&m_stream, filters, LZMA_CHECK_CRC64);
        if (rc == LZMA_MEM_ERROR)
            throw std::bad_alloc();
        if (rc != LZMA_OK) {
            reason = formatMessage(_("xz: the encoder cannot be set up (error %1)"), int(rc));
            return false;
        }
        out.resize(lzma_stream_buffer_bound(size));
        m_stream.next_in = text;
        m_stream.avail_in = size;
        m_stream.next_out = out.data();
        m_stream.avail_out = out.size();
        rc = lzma_code(&m_stream, LZMA_FINISH);
        if (rc == LZMA_MEM_ERROR)
            throw std::bad_alloc();
        if (rc != LZMA_STREAM_END) {
            reason = formatMessage(_("xz: compression failed (error %1)"), int(rc));
            return false;
        }
        out.resize(out.size() - m_stream.avail_out);
        return true;
    }

private:
    int m_level;
    lzma_stream m_stream = LZMA_STREAM_INIT;
};

std::size_t xzPiece(int level)
{
    return std::clamp<std::size_t>(xzOptions(level, SIZE_MAX).dict_size, mib, 8 * mib);
}

std::uint64_t xzMemory(int level, std::size_t piece)
{
    lzma_options_lzma options = xzOptions(level, piece);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    const std::uint64_t bytes = lzma_raw_encoder_memusage(filters);
    return bytes == UINT64_MAX ? 0 : bytes;
}

}  // namespace

void setPieceSize(std::size_t bytes) { pieceSizeSet = bytes; }

PieceFormat pieceFormat(Compression format, int level)
{
    if (level == 0)
        level = levelRange(format).standard;
    PieceFormat f;
    switch (format) {
    case Compression::Gzip:
        f.pieceSize = gzipPiece;
        f.bound = gzipBound;
        f.make = [level] { return std::make_unique<LibdeflateCompressor>(level); };
        break;
    case Compression::Zstd:
        f.pieceSize = zstdPiece(level);
        f.bound = [](std::size_t text) { return ZSTD_compressBound(text); };
        f.make = [level] { return std::make_unique<ZstdCompressor>(level); };
        break;
    case Compression::Xz:
        f.pieceSize = xzPiece(level);
        f.bound = [](std::size_t text) { return lzma_stream_buffer_bound(text); };
        f.make = [level] { return std::make_unique<XzCompressor>(level); };
        f.compressorBytes = xzMemory(level, f.pieceSize);
        break;
    default: throw std::logic_error("no compressed parts in this format");
    }
    if (const std::size_t set = pieceSizeSet)
        f.pieceSize = set;
    return f;
}

// ---------------------------------------------------------------------------

CompressingSink::CompressingSink(std::unique_ptr<PartSink> inner, Compression format, int level, unsigned threads,
                                 bool measured)
    : m_inner(std::move(inner)),
      m_pool(
          format, level, threads,
          [this](std::uint64_t, const unsigned char* data, std::size_t size) {
              m_written += size;
              return m_inner->write(data, size);
          },
          measured)
{
}

bool CompressingSink::failed()
{
    if (m_pool.reason().empty())
        m_error = m_inner->error();
    else
        fail(SplitStep::WritePart, formatMessage(_("cannot compress it: %1"), m_pool.reason()));
    return false;
}

bool CompressingSink::begin(const std::string& path, bool first)
{
    if (!m_inner->begin(path, first)) {
        m_error = m_inner->error();
        return false;
    }
    m_open = true;
    m_written = 0;
    return true;
}

bool CompressingSink::write(const void* data, std::size_t size)
{
    return m_pool.add(0, data, size) || failed();
}

std::uint64_t CompressingSink::room(std::uint64_t limit) const
{
    const std::uint64_t pending = m_pool.pendingText();
    const auto fits = [&](std::uint64_t x) {
        return m_written <= limit && m_pool.bound(pending + x) <= limit - m_written;
    };
    // The largest x that surely fits: the bound grows with x.
    if (!fits(0))
        return 0;
    std::uint64_t low = 0, high = limit;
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
    if (!m_open || m_pool.pendingText() == 0)
        return false;
    if (!m_pool.drain()) {
        failedNow = true;
        return failed();
    }
    return true;
}

bool CompressingSink::end(bool last)
{
    m_open = false;
    // An empty part is one empty member, frame or stream.
    if (!m_pool.endPiece(0, m_written == 0 && m_pool.pendingText() == 0) || !m_pool.drain())
        return failed();
    m_lastPart = m_written;
    if (!m_inner->end(last)) {
        m_error = m_inner->error();
        return false;
    }
    return true;
}

void CompressingSink::abandon()
{
    if (m_open)
        m_pool.discard();
    m_open = false;
    m_inner->abandon();
}

}  // namespace lattisaw
