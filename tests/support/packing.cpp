// SPDX-License-Identifier: GPL-3.0-or-later
#include "packing.h"

#include <stdexcept>
#include <vector>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

namespace lattisaw::test {

namespace {

// Every failure found by this file's own checks leaves through here as std::runtime_error naming
// the format, so a test needs to catch only one exception type.
[[noreturn]] void invalid(Compression format, const std::string& what)
{
    throw std::runtime_error("not valid " + std::string(compressionName(format)) + " data: " + what);
}

std::string zlibPacked(std::string_view bytes)
{
    z_stream z{};
    // Level 6, window bits 15 for the largest window, and memory level 8 with the default
    // strategy.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);  // +16: a gzip wrapper
    // deflateBound is the most one Z_FINISH call can produce for this input, so a single deflate
    // call must reach Z_STREAM_END and anything else counts as a failure.
    std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        invalid(Compression::Gzip, "deflate failed");
    // total_out is the real compressed length, and trimming to it drops the unused tail of the
    // bound.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string zlibUnpacked(std::string_view data)
{
    std::string out;
    std::vector<char> buffer(1 << 16);
    // Each pass decodes one gzip member with a fresh stream, so members joined back to back decode
    // in order; empty input gives empty output.
    while (!data.empty()) {
        z_stream z{};
        inflateInit2(&z, 15 + 16);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = uInt(data.size());
        int rc = Z_OK;
        // Refills the 64 KiB buffer until inflate stops returning Z_OK: Z_STREAM_END at the
        // member's end, or an error code such as Z_BUF_ERROR when input runs out mid-member, which
        // the check below turns into an exception.
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            rc = inflate(&z, Z_NO_FLUSH);
            out.append(buffer.data(), buffer.size() - z.avail_out);
        }
        // The bytes this member used; input after its end is left in avail_in.
        const std::size_t used = data.size() - z.avail_in;
        inflateEnd(&z);
        if (rc != Z_STREAM_END)
            invalid(Compression::Gzip, "inflate returned " + std::to_string(rc));
        data.remove_prefix(used);  // the next member, if any
    }
    return out;
}

std::string zstdUnpacked(std::string_view data)
{
    ZSTD_DCtx* d = ZSTD_createDCtx();
    std::string out;
    std::vector<char> buffer(ZSTD_DStreamOutSize());
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    // left starts nonzero so the loop runs at least once; after that it is zero only when a frame
    // has just ended, so the loop stops only with all input taken and no frame open.
    std::size_t left = 1;
    while (in.pos < in.size || left != 0) {
        ZSTD_outBuffer o{buffer.data(), buffer.size(), 0};
        const std::size_t before = in.pos;
        left = ZSTD_decompressStream(d, &o, &in);
        out.append(buffer.data(), o.pos);
        if (ZSTD_isError(left)) {
            // The context is freed before each throw, since nothing else would release it.
            ZSTD_freeDCtx(d);
            invalid(Compression::Zstd, ZSTD_getErrorName(left));
        }
        // With no input taken, no output made and a frame still open, the data stops inside a
        // frame; without this check the loop would repeat the same call forever.
        if (in.pos == before && o.pos == 0 && left != 0) {
            ZSTD_freeDCtx(d);
            invalid(Compression::Zstd, "a frame is cut short");
        }
    }
    ZSTD_freeDCtx(d);
    return out;
}

std::string xzPacked(std::string_view bytes)
{
    // The worst-case size of one xz stream for this input, so the single-call encoder has room.
    std::string out(lzma_stream_buffer_bound(bytes.size()), '\0');
    std::size_t size = 0;
    // Preset 6 with a CRC64 check; nullptr selects liblzma's default allocator.
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
                                bytes.size(), reinterpret_cast<uint8_t*>(out.data()), &size, out.size()) != LZMA_OK)
        invalid(Compression::Xz, "the encoder failed");
    out.resize(size);
    return out;
}

std::string xzUnpacked(std::string_view data)
{
    lzma_stream s = LZMA_STREAM_INIT;
    // LZMA_CONCATENATED decodes back-to-back xz streams as one input; UINT64_MAX sets no memory
    // limit.
    if (lzma_stream_decoder(&s, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
        invalid(Compression::Xz, "the decoder cannot be set up");
    std::string out;
    std::vector<char> buffer(1 << 16);
    s.next_in = reinterpret_cast<const uint8_t*>(data.data());
    s.avail_in = data.size();
    lzma_ret rc = LZMA_OK;
    while (rc == LZMA_OK) {
        s.next_out = reinterpret_cast<uint8_t*>(buffer.data());
        s.avail_out = buffer.size();
        // LZMA_FINISH because all input is given at once, so a stream cut short ends with an error
        // code instead of LZMA_OK.
        rc = lzma_code(&s, LZMA_FINISH);
        out.append(buffer.data(), buffer.size() - s.avail_out);
    }
    lzma_end(&s);
    if (rc != LZMA_STREAM_END)
        invalid(Compression::Xz, "lzma_code returned " + std::to_string(int(rc)));
    return out;
}

std::string bzip2Packed(std::string_view bytes)
{
    // Room for the input plus 1% plus 600 bytes: for 10,000 input bytes, 10,000 + 100 + 600 =
    // 10,700. size is in and out: the capacity going in, the compressed length coming back.
    unsigned size = unsigned(bytes.size() + bytes.size() / 100 + 600);
    std::string out(size, '\0');
    // Block size 9, verbosity 0, and work factor 0 for the library default.
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(bytes.data()), unsigned(bytes.size()), 9, 0,
                                 0) != BZ_OK)
        invalid(Compression::Bzip2, "the encoder failed");
    out.resize(size);
    return out;
}

}  // namespace

std::string packed(Compression format, std::string_view bytes)
{
    switch (format) {
    case Compression::Gzip: return zlibPacked(bytes);
    case Compression::Zstd: {
        ZSTD_CCtx* c = ZSTD_createCCtx();
        // The frame then carries a content checksum, which decoding checks.
        ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
        std::string out(ZSTD_compressBound(bytes.size()), '\0');
        const std::size_t size = ZSTD_compress2(c, out.data(), out.size(), bytes.data(), bytes.size());
        // Freed before the error check so a throw leaves no context behind.
        ZSTD_freeCCtx(c);
        if (ZSTD_isError(size))
            invalid(format, ZSTD_getErrorName(size));
        out.resize(size);
        return out;
    }
    case Compression::Xz: return xzPacked(bytes);
    case Compression::Bzip2: return bzip2Packed(bytes);
    case Compression::None: break;
    }
    // None, and any value not listed, gives the bytes unchanged.
    return std::string(bytes);
}

std::string unpacked(Compression format, std::string_view data)
{
    switch (format) {
    case Compression::Gzip: return zlibUnpacked(data);
    case Compression::Zstd: return zstdUnpacked(data);
    case Compression::Xz: return xzUnpacked(data);
    case Compression::Bzip2: {
        std::string out;
        // Same per-stream loop as gzip: each pass decodes one bzip2 stream, then moves past the
        // bytes it used.
        while (!data.empty()) {
            bz_stream s{};
            BZ2_bzDecompressInit(&s, 0, 0);
            s.next_in = const_cast<char*>(data.data());
            s.avail_in = unsigned(data.size());
            std::vector<char> buffer(1 << 16);
            int rc = BZ_OK;
            while (rc == BZ_OK) {
                s.next_out = buffer.data();
                s.avail_out = unsigned(buffer.size());
                rc = BZ2_bzDecompress(&s);
                out.append(buffer.data(), buffer.size() - s.avail_out);
                // BZ_OK with no input left and output room to spare means the stream ended without
                // its end marker; renaming it BZ_UNEXPECTED_EOF ends the loop and reports it
                // instead of calling again with nothing to read.
                if (rc == BZ_OK && s.avail_in == 0 && s.avail_out > 0)
                    rc = BZ_UNEXPECTED_EOF;
            }
            const std::size_t used = data.size() - s.avail_in;
            BZ2_bzDecompressEnd(&s);
            if (rc != BZ_STREAM_END)
                invalid(format, "BZ2_bzDecompress returned " + std::to_string(rc));
            data.remove_prefix(used);
        }
        return out;
    }
    case Compression::None: break;
    }
    return std::string(data);
}

}  // namespace lattisaw::test
