// SPDX-License-Identifier: GPL-3.0-or-later
// floor_split: the least work an exact line split can do, as a yardstick for bench/run.sh.
//
//   floor_split -l N [-o DIR] [--simd auto|avx2|sse2|scalar] [--buffer BYTES] FILE
//
// Writes FILE's lines into parts of N lines each, named as lattisaw-split -l N names them
// (log.txt -> DIR/log-0001.txt, log-0002.txt, ...; at least four digits; README ->
// README-0001.README), beside FILE unless -o DIR is given. The parts hold the same bytes as
// GNU `split -l N`'s: a part ends after its N-th LF, the last part holds what is left (with
// or without a final LF), and no empty part is made (an empty FILE gives no part at all).
//
// It does nothing else: no encodings, no checks that a part is not an input, no progress.
// It reads 256 KiB at a time into one page-aligned buffer, counts LFs 64 bytes at a time
// (a compare mask and a popcount; the N-th LF is looked for only in the block where a part
// ends), and writes each piece of the buffer straight to its part. Every read, write and
// close is checked; the first failure ends the run with exit status 1.
//
// --simd picks the LF counter (default auto: AVX2 where the processor has it, else SSE2 on
// x86-64, else plain C); --buffer changes the read size (for bench/check_floor.sh, which
// drives block and buffer edges with small sizes). Exit status: 0 done, 1 a read, write or
// close failed, 2 a usage error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#define FLOOR_X86 1
#endif

namespace {

constexpr std::size_t kDefaultBuffer = 256 * 1024;

[[noreturn]] void fail(const char* what, const std::string& path)
{
    std::fprintf(stderr, "floor_split: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    std::exit(1);
}

[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr,
                 "floor_split: %s\n"
                 "usage: floor_split -l N [-o DIR] [--simd auto|avx2|sse2|scalar] [--buffer BYTES] FILE\n",
                 why);
    std::exit(2);
}

// The index of the k-th set bit of m (k counts from 1; m has at least k bits set).
inline unsigned nthSetBit(std::uint64_t m, std::uint64_t k)
{
    while (--k)
        m &= m - 1;
    return unsigned(__builtin_ctzll(m));
}

// A scanner looks through [p, end) for the `need`-th LF (need >= 1). Found, it returns the
// position just past it and sets need to 0; otherwise it returns end and lowers need by the
// LFs it passed.
using Scanner = const char* (*)(const char* p, const char* end, std::uint64_t& need);

const char* scanScalar(const char* p, const char* end, std::uint64_t& need)
{
    for (; p < end; ++p)
        if (*p == '\n' && --need == 0)
            return p + 1;
    return end;
}

#if FLOOR_X86
const char* scanSse2(const char* p, const char* end, std::uint64_t& need)
{
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 64; p += 64) {
        auto bits = [&](int i) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            return std::uint64_t(std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))));
        };
        std::uint64_t m = bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
        auto n = std::uint64_t(__builtin_popcountll(m));
        if (n >= need) {
            const char* at = p + nthSetBit(m, need) + 1;
            need = 0;
            return at;
        }
        need -= n;
    }
    return scanScalar(p, end, need);
}

__attribute__((target("avx2,popcnt,bmi"))) const char* scanAvx2(const char* p, const char* end,
                                                                  std::uint64_t& need)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    for (; end - p >= 64; p += 64) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        std::uint64_t m = std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lf)))) |
                          std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf)))) << 32;
        auto n = std::uint64_t(__builtin_popcountll(m));
        if (n >= need) {
            const char* at = p + nthSetBit(m, need) + 1;
            need = 0;
            return at;
        }
        need -= n;
    }
    return scanScalar(p, end, need);
}
#endif

Scanner pickScanner(std::string_view simd)
{
#if FLOOR_X86
    __builtin_cpu_init();
    bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    if (simd == "auto")
        return avx2 ? scanAvx2 : scanSse2;
    if (simd == "avx2") {
        if (!avx2) {
            std::fprintf(stderr, "floor_split: this processor has no AVX2\n");
            std::exit(2);
        }
        return scanAvx2;
    }
    if (simd == "sse2")
        return scanSse2;
#else
    if (simd == "auto")
        return scanScalar;
    if (simd == "avx2" || simd == "sse2") {
        std::fprintf(stderr, "floor_split: --simd %s needs an x86-64 build\n", std::string(simd).c_str());
        std::exit(2);
    }
#endif
    if (simd == "scalar")
        return scanScalar;
    usage("--simd takes auto, avx2, sse2 or scalar");
}

bool parseCount(const char* s, std::uint64_t& v)
{
    if (!*s)
        return false;
    v = 0;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9' || v > (UINT64_MAX - 9) / 10)
            return false;
        v = v * 10 + std::uint64_t(*s - '0');
    }
    return v >= 1;
}

// Part names as lattisaw-split makes them: "log.txt" -> "log-0001.txt", "README" ->
// "README-0001.README", ".profile" -> ".profile-0001.profile".
struct PartNames {
    std::string head, tail;
    PartNames(std::string_view input, std::string_view folder)
    {
        std::size_t slash = input.rfind('/');
        std::string_view name = slash == std::string_view::npos ? input : input.substr(slash + 1);
        std::size_t dot = name.rfind('.');
        std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
        std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
        if (folder.empty())
            folder = slash == std::string_view::npos ? std::string_view() : input.substr(0, slash + 1);
        if (!folder.empty() && folder.back() != '/')
            head = std::string(folder) + '/' + std::string(stem) + '-';
        else
            head = std::string(folder) + std::string(stem) + '-';
        tail = '.' + std::string(ext);
    }
    std::string operator()(std::uint64_t number) const
    {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%04llu", static_cast<unsigned long long>(number));
        return head + digits + tail;
    }
};

class Parts {
public:
    explicit Parts(PartNames names) : m_names(std::move(names)) {}
    // Appends [p, p + n) to the current part, creating it first if it is not open.
    void write(const char* p, std::size_t n)
    {
        if (n == 0)
            return;
        if (m_fd < 0) {
            m_path = m_names(++m_number);
            m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (m_fd < 0)
                fail("cannot create", m_path);
        }
        while (n > 0) {
            ssize_t done = ::write(m_fd, p, n);
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                fail("cannot write", m_path);
            }
            p += done;
            n -= std::size_t(done);
        }
    }
    // Ends the current part (if one is open); the next write begins a new one.
    void end()
    {
        if (m_fd >= 0) {
            int fd = m_fd;
            m_fd = -1;
            if (::close(fd) != 0)  // no retry on EINTR: the descriptor is gone either way
                fail("cannot close", m_path);
        }
    }

private:
    PartNames m_names;
    std::string m_path;
    std::uint64_t m_number = 0;
    int m_fd = -1;
};

}  // namespace

int main(int argc, char** argv)
{
    std::uint64_t lines = 0;
    std::uint64_t bufferSize = kDefaultBuffer;
    const char* folder = "";
    const char* input = nullptr;
    std::string_view simd = "auto";
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage((std::string(a) + " needs a value").c_str());
            return argv[++i];
        };
        if (a == "-l") {
            if (!parseCount(value(), lines))
                usage("-l takes a whole number of at least 1");
        } else if (a == "-o") {
            folder = value();
        } else if (a == "--simd") {
            simd = value();
        } else if (a == "--buffer") {
            if (!parseCount(value(), bufferSize) || bufferSize > (std::uint64_t(1) << 30))
                usage("--buffer takes a byte count from 1 to 1 GiB");
        } else if (a.size() > 1 && a[0] == '-') {
            usage(("unknown option " + std::string(a)).c_str());
        } else if (input) {
            usage("one FILE only");
        } else {
            input = argv[i];
        }
    }
    if (!lines || !input)
        usage("-l N and FILE are needed");
    Scanner scan = pickScanner(simd);

    const long page = sysconf(_SC_PAGESIZE);
    void* memory = nullptr;
    if (posix_memalign(&memory, std::size_t(page > 0 ? page : 4096), bufferSize) != 0) {
        std::fprintf(stderr, "floor_split: out of memory\n");
        return 1;
    }
    char* buffer = static_cast<char*>(memory);

    int in = ::open(input, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail("cannot open", input);
    Parts parts{PartNames(input, folder)};
    std::uint64_t need = lines;  // LFs still to pass before the current part ends
    for (;;) {
        ssize_t got = ::read(in, buffer, bufferSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot read", input);
        }
        if (got == 0)
            break;
        const char* p = buffer;
        const char* end = buffer + got;
        while (p < end) {
            const char* stop = scan(p, end, need);
            parts.write(p, std::size_t(stop - p));
            if (need == 0) {
                parts.end();
                need = lines;
            }
            p = stop;
        }
    }
    parts.end();
    if (::close(in) != 0)
        fail("cannot close", input);
    std::free(memory);
    return 0;
}
