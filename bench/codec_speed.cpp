// SPDX-License-Identifier: GPL-3.0-or-later
// codec_speed: how fast the candidate libraries compress and decompress a
// text file, as the split would use them: decoding streams into a 256 KiB
// buffer, encoding takes 256 KiB at a time. Prints one line per library and
// level: MiB of text per CPU second and per wall second, and the size ratio.
// Which library the program uses for each format was decided from these
// figures (see README.md).
//
//   codec_speed FILE [MIB] [WHAT...]   (WHAT: inflate deflate zstd xz bz2 pieces xz-pieces;
//   all by default)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

namespace {

using Bytes = std::vector<unsigned char>;
// Both the slice of input handed to a streaming encoder per step and the size of every output
// buffer the encoders and decoders drain into.
constexpr std::size_t chunk = 256 * 1024;

// The process CPU clock sums all threads, so for the zstd worker and multithreaded xz runs the CPU
// figure counts worker time as well, and CPU MiB/s can fall below wall MiB/s.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Timed {
    double cpu = 0, wall = 0;
};

// Only the work inside f is measured; anything built before the lambda (packed input, slices,
// copies of the text) costs nothing in the printed figures.
Timed timed(const std::function<void()>& f)
{
    const double c0 = cpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    f();
    return {cpuSeconds() - c0, std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count()};
}

// Both rates are text bytes per second, for decoders too, so speeds compare on the uncompressed
// size. For example, 256 MiB of text in 2.0 CPU seconds prints 128.0, and 64 MiB packed from it
// prints ratio 0.250.
void report(const char* what, const std::string& how, std::size_t textBytes, std::size_t packedBytes, Timed t)
{
    const double mib = double(textBytes) / (1 << 20);
    std::printf("%-8s %-34s %8.1f MiB/s CPU %8.1f MiB/s wall  ratio %.3f\n", what, how.c_str(), mib / t.cpu,
                mib / t.wall, double(packedBytes) / double(textBytes));
    std::fflush(stdout);
}

[[noreturn]] void die(const std::string& why)
{
    std::fprintf(stderr, "codec_speed: %s\n", why.c_str());
    std::exit(1);
}

// --- gzip ---------------------------------------------------------------------------------

Bytes zlibDeflate(const Bytes& text, int level)
{
    z_stream z{};
    // A window of 15 plus 16 makes zlib write a gzip header and trailer instead of a zlib one, so
    // the output is a single gzip member.
    if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        die("deflateInit2");
    Bytes out;
    unsigned char buffer[chunk];
    // Each pass hands zlib the next slice of at most 256 KiB; the pass holding the last byte asks
    // for Z_FINISH. Empty text gives n of 0 and at equal to size at once, so one Z_FINISH pass
    // writes an empty gzip member.
    for (std::size_t at = 0;;) {
        const std::size_t n = std::min(chunk, text.size() - at);
        z.next_in = const_cast<unsigned char*>(text.data() + at);
        z.avail_in = unsigned(n);
        at += n;
        const int flush = at == text.size() ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        // Output is drained while a call fills the whole buffer (more may be pending), and on the
        // last slice until deflate reports Z_STREAM_END.
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            rc = deflate(&z, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&z);
    return out;
}

Bytes isalDeflate(const Bytes& text, int level)
{
    isal_zstream s;
    isal_deflate_init(&s);
    // Work buffer sizes by level: level 0 needs none; main passes only levels 1 to 3 here.
    static const std::size_t levelBuf[] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
    Bytes work(levelBuf[level]);
    s.level = uint32_t(level);
    s.level_buf = work.data();
    s.level_buf_size = uint32_t(work.size());
    s.gzip_flag = IGZIP_GZIP;
    Bytes out;
    unsigned char buffer[chunk];
    for (std::size_t at = 0;;) {
        const std::size_t n = std::min(chunk, text.size() - at);
        s.next_in = const_cast<unsigned char*>(text.data() + at);
        s.avail_in = uint32_t(n);
        at += n;
        // As with zlib, the last slice is marked end of stream and the drain loop runs until the
        // internal state reaches ZSTATE_END.
        s.end_of_stream = at == text.size();
        do {
            s.next_out = buffer;
            s.avail_out = sizeof buffer;
            if (isal_deflate(&s) != COMP_OK)
                die("isal_deflate");
            out.insert(out.end(), buffer, buffer + (sizeof buffer - s.avail_out));
        } while (s.avail_out == 0 || (s.end_of_stream && s.internal_state.state != ZSTATE_END));
        if (s.end_of_stream)
            break;
    }
    return out;
}

// Whole-buffer compression: each piece of `member` bytes becomes a gzip member.
Bytes libdeflateMembers(const Bytes& text, int level, std::size_t member)
{
    // The bound is taken for a full member, so the shorter last piece also fits. Each call writes
    // a complete gzip member, and their concatenation is a multi-member gzip file; empty text
    // gives no member at all.
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    Bytes out;
    Bytes buffer(libdeflate_gzip_compress_bound(c, member));
    for (std::size_t at = 0; at < text.size(); at += member) {
        const std::size_t n = std::min(member, text.size() - at);
        const std::size_t got = libdeflate_gzip_compress(c, text.data() + at, n, buffer.data(), buffer.size());
        if (got == 0)
            die("libdeflate_gzip_compress");
        out.insert(out.end(), buffer.begin(), buffer.begin() + long(got));
    }
    libdeflate_free_compressor(c);
    return out;
}

std::size_t zlibInflate(const Bytes& packed)
{
    z_stream z{};
    // 15 plus 32 lets inflate detect a gzip or zlib header by itself.
    if (inflateInit2(&z, 15 + 32) != Z_OK)
        die("inflateInit2");
    static unsigned char buffer[chunk];
    std::size_t total = 0;
    z.next_in = const_cast<unsigned char*>(packed.data());
    z.avail_in = unsigned(packed.size());
    for (;;) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        const int rc = inflate(&z, Z_NO_FLUSH);
        total += sizeof buffer - z.avail_out;
        // Input left after a stream end is the next gzip member; inflateReset starts it, so
        // multi-member input such as libdeflateMembers output decodes in one call.
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0)
                break;
            inflateReset(&z);  // the next member
        } else if (rc != Z_OK) {
            die("inflate");
        }
    }
    inflateEnd(&z);
    return total;
}

std::size_t isalInflate(const Bytes& packed)
{
    // The decoder state lives in static storage and is set up again on every call.
    static inflate_state s;
    isal_inflate_init(&s);
    s.crc_flag = ISAL_GZIP;
    static unsigned char buffer[chunk];
    std::size_t total = 0;
    s.next_in = const_cast<unsigned char*>(packed.data());
    s.avail_in = uint32_t(packed.size());
    for (;;) {
        s.next_out = buffer;
        s.avail_out = sizeof buffer;
        if (isal_inflate(&s) != ISAL_DECOMP_OK)
            die("isal_inflate");
        total += sizeof buffer - s.avail_out;
        // A finished block with input left means another member follows. The input position is
        // saved before isal_inflate_reset and put back after it, along with the gzip flag, so
        // decoding continues where the finished member ended.
        if (s.block_state == ISAL_BLOCK_FINISH) {
            if (s.avail_in == 0)
                break;
            unsigned char* next = s.next_in;
            const uint32_t left = s.avail_in;
            isal_inflate_reset(&s);
            s.crc_flag = ISAL_GZIP;
            s.next_in = next;
            s.avail_in = left;
        }
    }
    return total;
}

// The caller must pass the exact text size, since the whole output is allocated up front (inside
// the timed part). Each call decodes one member and reports the bytes it used, so inAt steps to
// the next member and output lands right after the last.
std::size_t libdeflateInflate(const Bytes& packed, std::size_t textSize)
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Bytes out(textSize);
    std::size_t total = 0, inAt = 0;
    while (inAt < packed.size()) {
        std::size_t used = 0, got = 0;
        if (libdeflate_gzip_decompress_ex(d, packed.data() + inAt, packed.size() - inAt, out.data() + total,
                                          out.size() - total, &used, &got) != LIBDEFLATE_SUCCESS)
            die("libdeflate_gzip_decompress_ex");
        inAt += used;
        total += got;
    }
    libdeflate_free_decompressor(d);
    return total;
}

// --- zstd, xz, bzip2 ----------------------------------------------------------------------

Bytes zstdCompress(const Bytes& text, int level, int workers)
{
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
    // A worker count of 0 keeps compression on the calling thread; setting 2 fails on a zstd built
    // without threads, which ends the run.
    if (ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_nbWorkers, workers)))
        die("zstd without worker threads");
    Bytes out;
    static unsigned char buffer[chunk];
    for (std::size_t at = 0;;) {
        const std::size_t n = std::min(chunk, text.size() - at);
        ZSTD_inBuffer in{text.data() + at, n, 0};
        at += n;
        const ZSTD_EndDirective mode = at == text.size() ? ZSTD_e_end : ZSTD_e_continue;
        for (;;) {
            ZSTD_outBuffer o{buffer, sizeof buffer, 0};
            const std::size_t left = ZSTD_compressStream2(c, &o, &in, mode);
            if (ZSTD_isError(left))
                die("ZSTD_compressStream2");
            out.insert(out.end(), buffer, buffer + o.pos);
            // When ending, compressStream2 returns 0 only once the frame is fully flushed; when
            // continuing, the slice is done once all its input is taken.
            if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size)
                break;
        }
        if (mode == ZSTD_e_end)
            break;
    }
    ZSTD_freeCCtx(c);
    return out;
}

std::size_t zstdDecompress(const Bytes& packed)
{
    ZSTD_DCtx* d = ZSTD_createDCtx();
    static unsigned char buffer[chunk];
    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    std::size_t total = 0;
    // Input can be fully consumed while the decoder still holds output, so a second loop drains it
    // until a call leaves part of the buffer empty.
    while (in.pos < in.size) {
        ZSTD_outBuffer o{buffer, sizeof buffer, 0};
        if (ZSTD_isError(ZSTD_decompressStream(d, &o, &in)))
            die("ZSTD_decompressStream");
        total += o.pos;
    }
    for (;;) {  // what is still buffered inside
        ZSTD_outBuffer o{buffer, sizeof buffer, 0};
        ZSTD_decompressStream(d, &o, &in);
        total += o.pos;
        if (o.pos < o.size)
            break;
    }
    ZSTD_freeDCtx(d);
    return total;
}

Bytes xzCompress(const Bytes& text, int level, int threads)
{
    lzma_stream s = LZMA_STREAM_INIT;
    lzma_ret rc;
    // More than one thread uses the multithreaded encoder with the same preset; one thread uses
    // the plain easy encoder. Both write a CRC64 check.
    if (threads > 1) {
        lzma_mt mt{};
        mt.threads = uint32_t(threads);
        mt.preset = uint32_t(level);
        mt.check = LZMA_CHECK_CRC64;
        rc = lzma_stream_encoder_mt(&s, &mt);
    } else {
        rc = lzma_easy_encoder(&s, uint32_t(level), LZMA_CHECK_CRC64);
    }
    if (rc != LZMA_OK)
        die("lzma encoder");
    Bytes out;
    static unsigned char buffer[chunk];
    // The whole text is given at once and LZMA_FINISH is used from the first call, so the loop
    // only drains output 256 KiB at a time.
    s.next_in = text.data();
    s.avail_in = text.size();
    for (;;) {
        s.next_out = buffer;
        s.avail_out = sizeof buffer;
        rc = lzma_code(&s, LZMA_FINISH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - s.avail_out));
        if (rc == LZMA_STREAM_END)
            break;
        if (rc != LZMA_OK)
            die("lzma_code");
    }
    lzma_end(&s);
    return out;
}

std::size_t xzDecompress(const Bytes& packed)
{
    lzma_stream s = LZMA_STREAM_INIT;
    // No memory limit, and LZMA_CONCATENATED, so several xz streams back to back (as xzPieces
    // writes them) decode in one pass.
    if (lzma_stream_decoder(&s, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
        die("lzma decoder");
    static unsigned char buffer[chunk];
    s.next_in = packed.data();
    s.avail_in = packed.size();
    std::size_t total = 0;
    for (;;) {
        s.next_out = buffer;
        s.avail_out = sizeof buffer;
        const lzma_ret rc = lzma_code(&s, LZMA_FINISH);
        total += sizeof buffer - s.avail_out;
        if (rc == LZMA_STREAM_END)
            break;
        if (rc != LZMA_OK)
            die("lzma_code");
    }
    lzma_end(&s);
    return total;
}

Bytes bz2Compress(const Bytes& text)
{
    // bzip2's buffer-to-buffer call fits in the input size plus 1% plus 600 bytes; for 32 MiB that
    // is 33554432 + 335544 + 600 = 33890576 bytes. The size is trimmed to what was written.
    unsigned int size = unsigned(text.size() + text.size() / 100 + 600);
    Bytes out(size);
    // Block size 9, no verbosity, default work factor. Main uses this only to make input for the
    // timed decoder.
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                 const_cast<char*>(reinterpret_cast<const char*>(text.data())), unsigned(text.size()),
                                 9, 0, 0) != BZ_OK)
        die("BZ2_bzBuffToBuffCompress");
    out.resize(size);
    return out;
}

std::size_t bz2Decompress(const Bytes& packed)
{
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK)
        die("BZ2_bzDecompressInit");
    static char buffer[chunk];
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(packed.data()));
    s.avail_in = unsigned(packed.size());
    std::size_t total = 0;
    for (;;) {
        s.next_out = buffer;
        s.avail_out = sizeof buffer;
        const int rc = BZ2_bzDecompress(&s);
        total += sizeof buffer - s.avail_out;
        // Decoding stops at the first end of stream, which is the whole input here because
        // bz2Compress writes one stream.
        if (rc == BZ_STREAM_END)
            break;
        if (rc != BZ_OK)
            die("BZ2_bzDecompress");
    }
    BZ2_bzDecompressEnd(&s);
    return total;
}


// --- pieces, as the program's encoder pool writes them -------------------------------------
// Each piece of `piece` bytes compressed on its own into a complete file of its format (a
// gzip member, a zstd frame, an xz stream), one after another.

Bytes igzipPieces(const Bytes& text, int level, std::size_t piece)
{
    static const std::size_t levelBuf[] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
    // The work buffer is one byte longer than the table entry, so at level 0 data() still points
    // at storage. The output buffer, for example 262144 + 32768 + 1024 = 295936 bytes for 256 KiB
    // pieces, must hold a whole member, because each piece gets exactly one isal_deflate call.
    Bytes work(levelBuf[level] + 1), out, buffer(piece + piece / 8 + 1024);
    isal_zstream s;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::size_t n = std::min(piece, text.size() - at);
        // Starting the state anew for each piece makes each piece an independent gzip member.
        isal_deflate_init(&s);
        s.level = uint32_t(level);
        s.level_buf = work.data();
        s.level_buf_size = uint32_t(levelBuf[level]);
        s.gzip_flag = IGZIP_GZIP;
        s.end_of_stream = 1;
        s.next_in = const_cast<unsigned char*>(text.data() + at);
        s.avail_in = uint32_t(n);
        s.next_out = buffer.data();
        s.avail_out = uint32_t(buffer.size());
        // One call must finish the member; a state short of ZSTATE_END means the output did not
        // fit and the run ends.
        if (isal_deflate(&s) != COMP_OK || s.internal_state.state != ZSTATE_END)
            die("isal_deflate");
        out.insert(out.end(), buffer.begin(), buffer.begin() + long(buffer.size() - s.avail_out));
    }
    return out;
}

Bytes zstdPieces(const Bytes& text, int level, std::size_t piece)
{
    ZSTD_CCtx* c = ZSTD_createCCtx();
    // The context is reused across pieces; ZSTD_compress2 starts a new frame on each call, and the
    // checksum flag gives each frame its own content checksum.
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    Bytes out, buffer(ZSTD_compressBound(piece));
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::size_t n = std::min(piece, text.size() - at);
        const std::size_t got = ZSTD_compress2(c, buffer.data(), buffer.size(), text.data() + at, n);
        if (ZSTD_isError(got))
            die("ZSTD_compress2");
        out.insert(out.end(), buffer.begin(), buffer.begin() + long(got));
    }
    ZSTD_freeCCtx(c);
    return out;
}

Bytes xzPieces(const Bytes& text, int level, std::size_t piece)
{
    lzma_stream s = LZMA_STREAM_INIT;
    Bytes out, buffer(lzma_stream_buffer_bound(piece));
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::size_t n = std::min(piece, text.size() - at);
        lzma_options_lzma options;
        lzma_lzma_preset(&options, uint32_t(level));
        // The dictionary starts at the 4 KiB minimum and doubles until it covers the piece or
        // reaches the preset's size. With an 8 MiB preset dictionary, a 256 KiB piece gets 256 KiB
        // and a 16 MiB piece gets 8 MiB.
        uint32_t dict = LZMA_DICT_SIZE_MIN;
        while (dict < n && dict < options.dict_size)
            dict *= 2;
        options.dict_size = std::min(dict, options.dict_size);
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        // The encoder is started again on the same stream for each piece, so every piece becomes a
        // full xz stream; lzma_end runs once after the loop.
        if (lzma_stream_encoder(&s, filters, LZMA_CHECK_CRC64) != LZMA_OK)
            die("lzma_stream_encoder");
        s.next_in = text.data() + at;
        s.avail_in = n;
        s.next_out = buffer.data();
        s.avail_out = buffer.size();
        // The output buffer is sized by lzma_stream_buffer_bound, so one LZMA_FINISH call must end
        // the stream.
        if (lzma_code(&s, LZMA_FINISH) != LZMA_STREAM_END)
            die("lzma_code");
        out.insert(out.end(), buffer.begin(), buffer.begin() + long(buffer.size() - s.avail_out));
    }
    lzma_end(&s);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        die("usage: codec_speed FILE [MIB] [inflate|deflate|zstd|xz|bz2|pieces|xz-pieces]...");
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f)
        die(std::string("cannot open ") + argv[1]);
    // The optional second argument is in MiB (shifted by 20); the default is 256 MiB. A shorter
    // file shrinks text to what fread returned.
    const std::size_t limit = argc > 2 ? std::size_t(std::atoll(argv[2])) << 20 : std::size_t(256) << 20;
    Bytes text(limit);
    text.resize(std::fread(text.data(), 1, limit, f));
    std::fclose(f);
    // Test names are read only from the third argument on, so choosing tests needs MIB given
    // first; with none named, every test runs.
    std::set<std::string> what(argv + std::min(argc, 3), argv + argc);
    auto wanted = [&](const char* w) { return what.empty() || what.count(w); };
    const std::size_t n = text.size();
    std::printf("%s: %.1f MiB\n", argv[1], double(n) / (1 << 20));

    if (wanted("inflate")) {
        // The packed inputs are made outside the timed lambdas: one level-6 gzip stream for three
        // decoders, and 4 MiB level-6 members for ISA-L.
        const Bytes packed = zlibDeflate(text, 6);
        Bytes members = libdeflateMembers(text, 6, 4 << 20);
        std::size_t got = 0;
        report("inflate", "zlib (stream)", n, packed.size(), timed([&] { got = zlibInflate(packed); }));
        report("inflate", "ISA-L igzip (stream)", n, packed.size(), timed([&] { got = isalInflate(packed); }));
        report("inflate", "libdeflate (whole buffer)", n, packed.size(),
               timed([&] { got = libdeflateInflate(packed, n); }));
        report("inflate", "ISA-L, 4 MiB members", n, members.size(), timed([&] { got = isalInflate(members); }));
        // got holds the count from the last decoder run above, the ISA-L run over members.
        if (got != n)
            die("inflate gave the wrong size");
    }
    if (wanted("deflate")) {
        for (int level : {1, 6, 9}) {
            Bytes out;
            Timed t = timed([&] { out = zlibDeflate(text, level); });
            report("deflate", "zlib -" + std::to_string(level), n, out.size(), t);
        }
        for (int level : {1, 2, 3}) {
            Bytes out;
            Timed t = timed([&] { out = isalDeflate(text, level); });
            report("deflate", "ISA-L igzip level " + std::to_string(level), n, out.size(), t);
        }
        // libdeflate compresses whole buffers, so it is measured with members of 1 and 4 MiB.
        for (int level : {1, 6, 9})
            for (std::size_t member : {std::size_t(1) << 20, std::size_t(4) << 20}) {
                Bytes out;
                Timed t = timed([&] { out = libdeflateMembers(text, level, member); });
                report("deflate",
                       "libdeflate -" + std::to_string(level) + ", " + std::to_string(member >> 20) + " MiB members",
                       n, out.size(), t);
            }
    }
    if (wanted("zstd")) {
        for (int level : {1, 3, 9}) {
            for (int workers : {0, 2}) {
                Bytes out;
                Timed t = timed([&] { out = zstdCompress(text, level, workers); });
                report("zstd", "-" + std::to_string(level) + ", " + std::to_string(workers) + " workers", n,
                       out.size(), t);
                // Only the level-3, single-thread output is also timed for decoding.
                if (level == 3 && workers == 0)
                    report("unzstd", "stream", n, out.size(), timed([&] { zstdDecompress(out); }));
            }
        }
    }
    if (wanted("xz")) {
        // xz runs on at most the first 32 MiB, and the ratio uses that slice's size.
        const Bytes slice(text.begin(), text.begin() + long(std::min<std::size_t>(n, 32 << 20)));
        for (int level : {1, 6})
            for (int threads : {1, 2}) {
                Bytes out;
                Timed t = timed([&] { out = xzCompress(slice, level, threads); });
                report("xz", "-" + std::to_string(level) + ", " + std::to_string(threads) + " threads",
                       slice.size(), out.size(), t);
                if (level == 6 && threads == 1)
                    report("unxz", "stream", slice.size(), out.size(), timed([&] { xzDecompress(out); }));
            }
    }
    if (wanted("bz2")) {
        const Bytes slice(text.begin(), text.begin() + long(std::min<std::size_t>(n, 32 << 20)));
        // Compression happens before timing; only decoding is reported.
        const Bytes out = bz2Compress(slice);
        report("unbzip2", "stream", slice.size(), out.size(), timed([&] { bz2Decompress(out); }));
    }
    if (wanted("pieces")) {
        const std::size_t mib = std::size_t(1) << 20;
        // Pieces of 1 MiB or more print in MiB, smaller ones in KiB: 256 << 10 prints "256 KiB".
        auto name = [](const char* lib, int level, std::size_t piece) {
            return std::string(lib) + " -" + std::to_string(level) + ", pieces of " +
                   (piece >= (1u << 20) ? std::to_string(piece >> 20) + " MiB" : std::to_string(piece >> 10) + " KiB");
        };
        for (std::size_t piece : {std::size_t(256) << 10, mib})
            for (int level = 0; level <= 3; ++level) {
                Bytes out;
                Timed t = timed([&] { out = igzipPieces(text, level, piece); });
                report("gzip", name("igzip", level, piece), n, out.size(), t);
            }
        for (int level = 1; level <= 9; ++level) {
            Bytes out;
            Timed t = timed([&] { out = libdeflateMembers(text, level, mib); });
            report("gzip", name("libdeflate", level, mib), n, out.size(), t);
        }
        for (int level : {1, 3, 9, 19}) {
            // The conditional yields a new vector for every level (a copy of the text, or its
            // first 32 MiB at level 19), bound to in for the whole level; the copy is made outside
            // the timed parts.
            const Bytes& in = level == 19 ? Bytes(text.begin(), text.begin() + long(std::min<std::size_t>(n, 32 * mib))) : text;
            for (std::size_t piece : {mib, 2 * mib, 4 * mib, 8 * mib, 16 * mib}) {
                Bytes out;
                Timed t = timed([&] { out = zstdPieces(in, level, piece); });
                report("zstd", name("zstd", level, piece), in.size(), out.size(), t);
            }
            Bytes out;
            // One frame over the same input, as the baseline for the pieces above.
            Timed t = timed([&] { out = zstdCompress(in, level, 0); });
            report("zstd", "zstd -" + std::to_string(level) + ", one frame", in.size(), out.size(), t);
        }
    }
    if (wanted("xz-pieces")) {
        const std::size_t mib = std::size_t(1) << 20;
        auto name = [](const char* lib, int level, std::size_t piece) {
            return std::string(lib) + " -" + std::to_string(level) + ", pieces of " +
                   (piece >= (1u << 20) ? std::to_string(piece >> 20) + " MiB" : std::to_string(piece >> 10) + " KiB");
        };
        // Every xz-pieces run uses the first 32 MiB at most, and each level ends with a
        // single-stream run for comparison.
        const Bytes slice(text.begin(), text.begin() + long(std::min<std::size_t>(n, 32 * mib)));
        for (int level : {0, 1, 6, 9}) {
            for (std::size_t piece : {std::size_t(256) << 10, mib, 4 * mib, 8 * mib, 16 * mib}) {
                Bytes out;
                Timed t = timed([&] { out = xzPieces(slice, level, piece); });
                report("xz", name("xz", level, piece), slice.size(), out.size(), t);
            }
            Bytes out;
            Timed t = timed([&] { out = xzCompress(slice, level, 1); });
            report("xz", "xz -" + std::to_string(level) + ", one stream", slice.size(), out.size(), t);
        }
    }
    return 0;
}
