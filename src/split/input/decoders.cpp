// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/input/decoders.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <new>

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <zstd.h>
#include <zstd_errors.h>

#include "split/base/i18n.h"

namespace lattisaw {

// ---------------------------------------------------------------------------
// What the formats share: one stream after another, padding, the end.

StreamDecoder::Status StreamDecoder::afterStream(const unsigned char*& in, std::size_t& inSize, bool inputEnds,
                                                 bool& restarted)
{
    // restarted is cleared first, so every return that starts no new stream reports false.
    restarted = false;
    // m_padding persists across calls, so padding that is split across reads still counts as
    // padding.
    while (inSize > 0 && *in == 0) {  // zero bytes pad a file to a block size (tar, tape)
        m_padding = true;
        ++in;
        --inSize;
    }
    // All input is consumed. It is the end only when the caller says no more input comes;
    // otherwise this waits.
    if (inSize == 0)
        return inputEnds ? Status::End : Status::More;
    const std::string_view name = compressionName(m_format);
    // Once padding has been seen, anything non-zero after it is refused, even a valid new stream.
    if (m_padding) {
        // TRANSLATORS: %1 is gzip, zstd, xz or bzip2.
        m_reason = formatMessage(_("unexpected data after the end of the %1 data"), name);
        return Status::Damaged;
    }
    // The bytes are left unconsumed, so the next call sees them again together with more input.
    if (!inputEnds && mayBeginMagic(in, inSize))
        return Status::More;  // too little to tell what follows
    // This catches a different format, or no magic at all, after a stream.
    if (compressionFromMagic(in, inSize) != m_format) {
        m_reason = formatMessage(_("data after the end of the %1 data that is not %1 data"), name);
        return Status::Damaged;
    }
    // The decoder is reset and the flag cleared, so decode loops back and decodes the new stream
    // from these same bytes.
    restart();
    m_betweenStreams = false;
    restarted = true;
    return Status::More;
}

StreamDecoder::Status StreamDecoder::decode(const unsigned char*& in, std::size_t& inSize, unsigned char*& out,
                                            std::size_t& outSize, bool inputEnds)
{
    for (;;) {
        if (m_betweenStreams) {
            bool restarted = false;
            const Status status = afterStream(in, inSize, inputEnds, restarted);
            // The status goes back to the caller unless a new stream has begun.
            if (!restarted)
                return status;
        }
        // Progress is judged by comparing the counts before and after the call.
        const std::size_t inBefore = inSize, outBefore = outSize;
        const StreamStatus status = decodeStream(in, inSize, out, outSize, inputEnds);
        if (status == StreamStatus::Damaged)
            return Status::Damaged;
        // After a stream end the loop hands the remaining input to afterStream. That is how two
        // concatenated gzip members decode in one call.
        if (status == StreamStatus::StreamEnd) {
            m_betweenStreams = true;
            continue;
        }
        // Any progress returns More, and so does a full output buffer. outSize 0 means the caller
        // must make room, not that input is missing.
        if (inSize != inBefore || outSize != outBefore || outSize == 0)
            return Status::More;
        // No progress, room left and no more input to come means the stream was cut short.
        if (inputEnds) {
            m_reason = formatMessage(_("the data ends before the end of its %1 stream"), compressionName(m_format));
            m_problem = Problem::CutShort;
            return Status::Damaged;
        }
        return Status::More;  // it needs more input
    }
}

namespace {

/// A library's own message, as the rest of a sentence.
std::string lowerFirst(std::string text)
{
    // tolower gets the byte as unsigned char because negative char values are undefined for it.
    if (!text.empty())
        text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Pieces handed to a library at once stay within its 32-bit counts.
constexpr std::size_t maxPiece = std::size_t(1) << 30;

// ---------------------------------------------------------------------------
// gzip: ISA-L's inflate (see bench/README.md for why).

class GzipDecoder : public StreamDecoder {
public:
    GzipDecoder() : StreamDecoder(Compression::Gzip), m_state(std::make_unique<inflate_state>())
    {
        // crc_flag is set after init so that the gzip wrapper is parsed. restart sets it again
        // after every reset.
        isal_inflate_init(m_state.get());
        m_state->crc_flag = ISAL_GZIP;
    }

protected:
    StreamStatus decodeStream(const unsigned char*& in, std::size_t& inSize, unsigned char*& out,
                              std::size_t& outSize, bool) override
    {
        inflate_state& s = *m_state;
        s.next_in = const_cast<unsigned char*>(in);
        // Pieces are clamped to maxPiece to fit the library's 32-bit counts. From a 3 GiB buffer 1
        // GiB is offered, and the rest stays in inSize for the next call.
        s.avail_in = uint32_t(std::min(inSize, maxPiece));
        s.next_out = out;
        s.avail_out = uint32_t(std::min(outSize, maxPiece));
        // What was consumed is the amount given minus the amount left over, and it advances the
        // caller's pointers and counts.
        const uint32_t inGiven = s.avail_in, outGiven = s.avail_out;
        const int rc = isal_inflate(&s);
        in += inGiven - s.avail_in;
        inSize -= inGiven - s.avail_in;
        out += outGiven - s.avail_out;
        outSize -= outGiven - s.avail_out;
        switch (rc) {
        case ISAL_DECOMP_OK:
        case ISAL_END_INPUT:
        // These codes are not errors. decode's progress check decides whether more is needed.
        case ISAL_OUT_OVERFLOW: break;
        case ISAL_INVALID_BLOCK: return damaged(_("invalid deflate block"));
        case ISAL_INVALID_SYMBOL: return damaged(_("invalid deflate code"));
        case ISAL_INVALID_LOOKBACK: return damaged(_("a back reference before the start of the data"));
        case ISAL_INVALID_WRAPPER: return damaged(_("invalid gzip header"));
        case ISAL_UNSUPPORTED_METHOD: return damaged(_("unknown compression method"));
        case ISAL_INCORRECT_CHECKSUM: return damaged(_("the check sum does not match the data"));
        default: return damaged(formatMessage(_("the data cannot be decoded (error %1)"), rc));
        }
        // The member is over only when the inflater reports its finished state. Otherwise more
        // input or more room is needed.
        return s.block_state == ISAL_BLOCK_FINISH ? StreamStatus::StreamEnd : StreamStatus::More;
    }

    void restart() override
    {
        isal_inflate_reset(m_state.get());
        m_state->crc_flag = ISAL_GZIP;
    }

private:
    std::unique_ptr<inflate_state> m_state;  // about 70 KiB
};

// ---------------------------------------------------------------------------
// zstd: frames one after the other; skippable frames are passed over.

class ZstdDecoder : public StreamDecoder {
public:
    /// The largest window taken: 128 MiB, as the zstd tool takes without --memory.
    static constexpr int windowLogMax = 27;

    ZstdDecoder() : StreamDecoder(Compression::Zstd), m_context(ZSTD_createDCtx())
    {
        if (!m_context)
            throw std::bad_alloc();
        // The return value is not checked. A frame with a larger window is refused below, as
        // Unreadable rather than corrupt.
        ZSTD_DCtx_setParameter(m_context, ZSTD_d_windowLogMax, windowLogMax);
    }
    ~ZstdDecoder() override { ZSTD_freeDCtx(m_context); }

protected:
    StreamStatus decodeStream(const unsigned char*& in, std::size_t& inSize, unsigned char*& out,
                              std::size_t& outSize, bool) override
    {
        ZSTD_inBuffer input{in, inSize, 0};
        ZSTD_outBuffer output{out, outSize, 0};
        const std::size_t rc = ZSTD_decompressStream(m_context, &output, &input);
        in += input.pos;
        inSize -= input.pos;
        out += output.pos;
        outSize -= output.pos;
        if (ZSTD_isError(rc)) {
            switch (ZSTD_getErrorCode(rc)) {
            // A failed allocation is thrown, not reported as damaged data.
            case ZSTD_error_memory_allocation: throw std::bad_alloc();
            case ZSTD_error_frameParameter_windowTooLarge:
                // (1 << 27) >> 20 is 128, the MiB figure in the message.
                return damaged(formatMessage(_("its window is larger than %1 MiB"), (1 << windowLogMax) >> 20),
                               Problem::Unreadable);
            case ZSTD_error_frameParameter_unsupported:
            case ZSTD_error_version_unsupported:
                // Unsupported frame parameters and versions are marked Unreadable, apart from real
                // corruption.
                return damaged(lowerFirst(ZSTD_getErrorName(rc)), Problem::Unreadable);
            default: return damaged(lowerFirst(ZSTD_getErrorName(rc)));
            }
        }
        // A zero return means the frame is fully decoded and flushed. Any other value means more
        // input is expected.
        return rc == 0 ? StreamStatus::StreamEnd : StreamStatus::More;
    }

    // A session-only reset keeps the window limit set in the constructor.
    void restart() override { ZSTD_DCtx_reset(m_context, ZSTD_reset_session_only); }

private:
    ZSTD_DCtx* m_context;
};

// ---------------------------------------------------------------------------
// xz: liblzma reads concatenated streams and their padding itself, so a
// stream ends only with the input. What xz -9 writes needs 65 MiB to be
// read; a stream that asks for more than the limit (a damaged header can
// ask for 4 GiB) is refused.

class XzDecoder : public StreamDecoder {
public:
    static constexpr std::uint64_t memoryLimit = std::uint64_t(512) << 20;

    XzDecoder() : StreamDecoder(Compression::Xz)
    {
        // With LZMA_CONCATENATED, liblzma itself reads streams and padding one after another.
        // StreamEnd comes only once the input ends.
        if (lzma_stream_decoder(&m_stream, memoryLimit, LZMA_CONCATENATED) != LZMA_OK)
            throw std::bad_alloc();
    }
    ~XzDecoder() override { lzma_end(&m_stream); }

protected:
    StreamStatus decodeStream(const unsigned char*& in, std::size_t& inSize, unsigned char*& out,
                              std::size_t& outSize, bool inputEnds) override
    {
        m_stream.next_in = in;
        // No clamping is needed here, since lzma_stream counts are size_t.
        m_stream.avail_in = inSize;
        m_stream.next_out = out;
        m_stream.avail_out = outSize;
        // LZMA_FINISH is passed only once the input ends. Before that, concatenated mode cannot
        // report the end.
        const lzma_ret rc = lzma_code(&m_stream, inputEnds ? LZMA_FINISH : LZMA_RUN);
        in = m_stream.next_in;
        inSize = m_stream.avail_in;
        out = m_stream.next_out;
        outSize = m_stream.avail_out;
        switch (rc) {
        case LZMA_OK:
        // LZMA_BUF_ERROR means no progress. decode turns that into CutShort only when the input
        // has ended.
        case LZMA_BUF_ERROR: return StreamStatus::More;  // no progress: the caller decides
        case LZMA_STREAM_END: return StreamStatus::StreamEnd;
        case LZMA_MEM_ERROR: throw std::bad_alloc();
        case LZMA_FORMAT_ERROR: return damaged(_("data that is not xz data"));
        case LZMA_MEMLIMIT_ERROR:
            // memoryLimit >> 20 is 512, the MiB figure in the message.
            return damaged(formatMessage(_("it needs more than %1 MiB of memory to be read"), memoryLimit >> 20),
                           Problem::Unreadable);
        case LZMA_OPTIONS_ERROR: return damaged(_("options this reader does not support"), Problem::Unreadable);
        case LZMA_DATA_ERROR: return damaged(_("the data is corrupt"));
        default: return damaged(formatMessage(_("the data cannot be decoded (error %1)"), int(rc)));
        }
    }

    // Nothing to reset: liblzma carries on across streams by itself.
    void restart() override {}

private:
    lzma_stream m_stream = LZMA_STREAM_INIT;
};

// ---------------------------------------------------------------------------
// bzip2

class Bzip2Decoder : public StreamDecoder {
public:
    Bzip2Decoder() : StreamDecoder(Compression::Bzip2) { start(); }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&m_stream); }

protected:
    StreamStatus decodeStream(const unsigned char*& in, std::size_t& inSize, unsigned char*& out,
                              std::size_t& outSize, bool) override
    {
        m_stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
        // bz_stream counts are unsigned int, hence the same clamp as for gzip.
        m_stream.avail_in = unsigned(std::min(inSize, maxPiece));
        m_stream.next_out = reinterpret_cast<char*>(out);
        m_stream.avail_out = unsigned(std::min(outSize, maxPiece));
        const unsigned inGiven = m_stream.avail_in, outGiven = m_stream.avail_out;
        const int rc = BZ2_bzDecompress(&m_stream);
        in += inGiven - m_stream.avail_in;
        inSize -= inGiven - m_stream.avail_in;
        out += outGiven - m_stream.avail_out;
        outSize -= outGiven - m_stream.avail_out;
        switch (rc) {
        case BZ_OK: return StreamStatus::More;
        case BZ_STREAM_END: return StreamStatus::StreamEnd;
        case BZ_MEM_ERROR: throw std::bad_alloc();
        case BZ_DATA_ERROR_MAGIC: return damaged(_("data that is not bzip2 data"));
        case BZ_DATA_ERROR: return damaged(_("the data is corrupt"));
        default: return damaged(formatMessage(_("the data cannot be decoded (error %1)"), rc));
        }
    }

    void restart() override
    {
        // Restarting ends the old stream and initialises a new one.
        BZ2_bzDecompressEnd(&m_stream);
        start();
    }

private:
    void start()
    {
        // Zeroing first leaves the allocator fields null, so bzip2 uses its default allocator.
        m_stream = bz_stream{};
        // The zero arguments select no verbosity and the normal, not the small-memory,
        // decompressor.
        if (BZ2_bzDecompressInit(&m_stream, 0, 0) != BZ_OK)
            throw std::bad_alloc();
    }

    bz_stream m_stream{};
};

}  // namespace

std::unique_ptr<StreamDecoder> makeDecoder(Compression format)
{
    switch (format) {
    case Compression::Gzip: return std::make_unique<GzipDecoder>();
    case Compression::Zstd: return std::make_unique<ZstdDecoder>();
    case Compression::Xz: return std::make_unique<XzDecoder>();
    case Compression::Bzip2: return std::make_unique<Bzip2Decoder>();
    case Compression::None: break;
    }
    // None has no decoder, so the caller must check for null.
    return nullptr;
}

}  // namespace lattisaw
