// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/scan/line_scan.h"

#include <atomic>
#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#define LATTISAW_X86 1
#include <immintrin.h>
#endif

namespace lattisaw {

namespace {

// Set as a side effect of detectBest, which runs during the initialization of best just below;
// nthBit reads it on every call to choose between pdep and the bit-clearing loop.
bool hasBmi2 = false;

// Picks the AVX2 level when the processor reports AVX2, SSE2 otherwise on x86, and the plain loops
// elsewhere.
ScanLevel detectBest()
{
#ifdef LATTISAW_X86
    __builtin_cpu_init();
    hasBmi2 = __builtin_cpu_supports("bmi2");
    if (__builtin_cpu_supports("avx2"))
        return ScanLevel::Avx2;
    return ScanLevel::Sse2;
#else
    return ScanLevel::Scalar;
#endif
}

const ScanLevel best = detectBest();
// The level the scans use; it starts at best, and setScanLevel can lower it but clamps any request
// to best, so a level the processor lacks is never chosen.
std::atomic<ScanLevel> level{best};

// -----------------------------------------------------------------------------
// Plain loops: the reference the vector paths must agree with.

template <class U>
std::uint64_t countScalar(const Byte* p, const Byte* end)
{
    std::uint64_t n = 0;
    // Each search restarts one unit past the LF just found. This loop also counts the tail that
    // the 64-byte loops leave behind, which is always shorter than a block.
    for (p = U::findLF(p, end); p != end; p = U::findLF(p + U::size, end))
        ++n;
    return n;
}

template <class U>
const Byte* nthScalar(const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen)
{
    // seen is not reset here, so the count continues from whatever the block loop already passed,
    // and n is reached across both loops.
    for (p = U::findLF(p, end); p != end; p = U::findLF(p + U::size, end))
        if (++seen == n)
            return p;
    return end;
}

const Byte* blankCandidateScalar(const Byte* p, const Byte* end)
{
    // Returns the first LF followed by LF, CR or a space, or ending the range. For "a\n\r\n" that
    // is the LF at offset 1. The caller decides whether the line is really blank.
    for (p = Unit8::findLF(p, end); p != end; p = Unit8::findLF(p + 1, end))
        if (p + 1 == end || p[1] == '\n' || p[1] == '\r' || p[1] == ' ')
            return p;
    return end;
}

// -----------------------------------------------------------------------------
// 64 bytes at a time: a mask with one bit at the first byte of every LF unit.

/// The bits of a byte mask that stand at the first byte of a unit.
template <std::size_t N>
constexpr std::uint64_t unitStarts()
{
    // A 16-bit compare sets both bytes of a matching lane in movemask. Keeping only the even bits
    // (0x55…) leaves one bit per unit, so popcount counts units and a bit's position is the unit's
    // first byte.
    return N == 1 ? ~0ULL : N == 2 ? 0x5555555555555555ULL : 0x1111111111111111ULL;
}

#ifdef LATTISAW_X86
__attribute__((target("bmi2"))) std::uint64_t nthBitPdep(std::uint64_t m, std::uint64_t k)
{
    // pdep places bit k-1 of the source on the k-th set bit of m. For m = 0b10110 and k = 2, the
    // result is 0b00100, so the answer is 2.
    return std::uint64_t(__builtin_ctzll(_pdep_u64(1ULL << (k - 1), m)));
}
#endif

/// The k-th (k >= 1) set bit of m, which has at least k.
std::uint64_t nthBit(std::uint64_t m, std::uint64_t k)
{
#ifdef LATTISAW_X86
    if (hasBmi2)
        return nthBitPdep(m, k);
#endif
    // Clears the lowest set bit k-1 times. With the same m and k it leaves 0b10100, whose lowest
    // bit is 2.
    while (--k > 0)
        m &= m - 1;
    return std::uint64_t(__builtin_ctzll(m));
}

#ifdef LATTISAW_X86

template <std::size_t N, bool BigEndian>
struct Avx2 {
    __attribute__((target("avx2"))) static std::uint64_t mask(const Byte* p)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        __m256i ea, eb;
        if constexpr (N == 1) {
            const __m256i lf = _mm256_set1_epi8('\n');
            ea = _mm256_cmpeq_epi8(a, lf);
            eb = _mm256_cmpeq_epi8(b, lf);
        } else if constexpr (N == 2) {
            // A big-endian LF unit is the bytes 00 0A, which a little-endian lane load reads as
            // 0x0A00.
            const __m256i lf = _mm256_set1_epi16(BigEndian ? 0x0A00 : 0x000A);
            ea = _mm256_cmpeq_epi16(a, lf);
            eb = _mm256_cmpeq_epi16(b, lf);
        } else {
            const __m256i lf = _mm256_set1_epi32(BigEndian ? 0x0A000000 : 0x0000000A);
            ea = _mm256_cmpeq_epi32(a, lf);
            eb = _mm256_cmpeq_epi32(b, lf);
        }
        // Joins the two 32-byte halves into one 64-bit mask with one bit per byte, the lower half
        // first.
        const std::uint64_t m = std::uint32_t(_mm256_movemask_epi8(ea)) |
                                std::uint64_t(std::uint32_t(_mm256_movemask_epi8(eb))) << 32;
        return m & unitStarts<N>();
    }

    __attribute__((target("avx2,popcnt"))) static std::uint64_t count(const Byte*& p, const Byte* end)
    {
        std::uint64_t n = 0;
        // p is advanced through the reference, so countAt's plain loop counts only the bytes after
        // the last whole block.
        for (; end - p >= 64; p += 64)
            n += std::uint64_t(__builtin_popcountll(mask(p)));
        return n;
    }

    __attribute__((target("avx2,popcnt"))) static const Byte* nth(const Byte*& p, const Byte* end, std::uint64_t n,
                                                                  std::uint64_t& seen)
    {
        for (; end - p >= 64; p += 64) {
            const std::uint64_t m = mask(p);
            const std::uint64_t c = std::uint64_t(__builtin_popcountll(m));
            // The n-th LF lies in this block, and n - seen is its rank there. For example, with
            // seen = 10, n = 12 and five bits set, it is the block's second LF.
            if (seen + c >= n) {
                const std::uint64_t at = nthBit(m, n - seen);
                seen = n;
                return p + at;
            }
            seen += c;
        }
        // On nullptr, p stands at the first unscanned byte and seen holds the LFs passed; nthAt
        // hands both to nthScalar.
        return nullptr;
    }
};

__attribute__((target("avx2"))) const Byte* blankCandidateAvx2(const Byte*& p, const Byte* end)
{
    const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'), sp = _mm256_set1_epi8(' ');
    // next reads one byte past each position, so 33 bytes must remain. An LF in the range's last
    // byte is left to the plain loop, which treats the range's end as a blank-line candidate.
    for (; end - p >= 33; p += 32) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i follows = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(next, cr)),
                                                _mm256_cmpeq_epi8(next, sp));
        const unsigned m = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, lf), follows)));
        if (m)
            return p + __builtin_ctz(m);
    }
    return nullptr;
}

#endif

#if defined(LATTISAW_X86) && defined(__SSE2__)

template <std::size_t N, bool BigEndian>
struct Sse2 {
    static std::uint64_t mask16(const Byte* p)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i e;
        if constexpr (N == 1)
            e = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
        else if constexpr (N == 2)
            e = _mm_cmpeq_epi16(v, _mm_set1_epi16(BigEndian ? 0x0A00 : 0x000A));
        else
            e = _mm_cmpeq_epi32(v, _mm_set1_epi32(BigEndian ? 0x0A000000 : 0x0000000A));
        return std::uint32_t(_mm_movemask_epi8(e));
    }
    static std::uint64_t mask(const Byte* p)
    {
        // Each 16-byte quarter's byte mask is shifted into its place; mask16 returns 64 bits, so
        // the shift by 48 keeps every bit.
        return (mask16(p) | mask16(p + 16) << 16 | mask16(p + 32) << 32 | mask16(p + 48) << 48) & unitStarts<N>();
    }
    static std::uint64_t count(const Byte*& p, const Byte* end)
    {
        std::uint64_t n = 0;
        for (; end - p >= 64; p += 64)
            n += std::uint64_t(std::popcount(mask(p)));
        return n;
    }
    static const Byte* nth(const Byte*& p, const Byte* end, std::uint64_t n, std::uint64_t& seen)
    {
        for (; end - p >= 64; p += 64) {
            const std::uint64_t m = mask(p);
            const std::uint64_t c = std::uint64_t(std::popcount(m));
            if (seen + c >= n) {
                const std::uint64_t at = nthBit(m, n - seen);
                seen = n;
                return p + at;
            }
            seen += c;
        }
        return nullptr;
    }
};

#endif

template <class U>
std::uint64_t countAt(const Byte* p, const Byte* end)
{
    std::uint64_t n = 0;
#ifdef LATTISAW_X86
    // The level is read once per call, so a concurrent setScanLevel cannot switch levels in the
    // middle of a range.
    const ScanLevel l = level.load(std::memory_order_relaxed);
    if (l == ScanLevel::Avx2)
        n = Avx2<U::size, U::bigEndian>::count(p, end);
#ifdef __SSE2__
    else if (l == ScanLevel::Sse2)
        n = Sse2<U::size, U::bigEndian>::count(p, end);
#endif
#endif
    // count has moved p past the whole blocks, so no LF is counted twice.
    return n + countScalar<U>(p, end);
}

template <class U>
const Byte* nthAt(const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen)
{
    // Unlike nthScalar, this resets seen, so each findNthLF call counts from zero.
    seen = 0;
#ifdef LATTISAW_X86
    const ScanLevel l = level.load(std::memory_order_relaxed);
    const Byte* found = nullptr;
    if (l == ScanLevel::Avx2)
        found = Avx2<U::size, U::bigEndian>::nth(p, end, n, seen);
#ifdef __SSE2__
    else if (l == ScanLevel::Sse2)
        found = Sse2<U::size, U::bigEndian>::nth(p, end, n, seen);
#endif
    if (found)
        return found;
#endif
    return nthScalar<U>(p, end, n, seen);
}

}  // namespace

ScanLevel bestScanLevel() { return best; }
ScanLevel scanLevel() { return level.load(); }
// Relies on ScanLevel's order under std::min: a wanted level above best becomes best.
void setScanLevel(ScanLevel wanted) { level.store(std::min(wanted, best)); }

namespace scan {

std::uint64_t countLF(Layout layout, const Byte* p, const Byte* end)
{
    switch (layout) {
    case Layout::Byte: return countAt<Unit8>(p, end);
    case Layout::Le16: return countAt<Unit16LE>(p, end);
    case Layout::Be16: return countAt<Unit16BE>(p, end);
    case Layout::Le32: return countAt<Unit32LE>(p, end);
    case Layout::Be32: return countAt<Unit32BE>(p, end);
    }
    // Reached only for a value outside the enumeration.
    return 0;
}

const Byte* findNthLF(Layout layout, const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen)
{
    switch (layout) {
    case Layout::Byte: return nthAt<Unit8>(p, end, n, seen);
    case Layout::Le16: return nthAt<Unit16LE>(p, end, n, seen);
    case Layout::Be16: return nthAt<Unit16BE>(p, end, n, seen);
    case Layout::Le32: return nthAt<Unit32LE>(p, end, n, seen);
    case Layout::Be32: return nthAt<Unit32BE>(p, end, n, seen);
    }
    // end means no n-th LF was found; seen tells how many were passed.
    return end;
}

}  // namespace scan

const Byte* findBlankLineCandidate(const Byte* p, const Byte* end)
{
#ifdef LATTISAW_X86
    // Only AVX2 has a vector path for blank lines; the other levels use the byte loop. The AVX2
    // loop advances p, so the plain loop resumes where it stopped.
    if (level.load(std::memory_order_relaxed) == ScanLevel::Avx2)
        if (const Byte* q = blankCandidateAvx2(p, end))
            return q;
#endif
    return blankCandidateScalar(p, end);
}

LineCounter::LineCounter(TextFormat format)
{
    // UTF-16 and UTF-32 get their encoded LF and matching layout; every other format is scanned as
    // one-byte text.
    switch (format) {
    case TextFormat::Utf16LE: m_lf = encodeUnits<Unit16LE>({unitLF}); m_layout = scan::layoutOf<Unit16LE>(); break;
    case TextFormat::Utf16BE: m_lf = encodeUnits<Unit16BE>({unitLF}); m_layout = scan::layoutOf<Unit16BE>(); break;
    case TextFormat::Utf32LE: m_lf = encodeUnits<Unit32LE>({unitLF}); m_layout = scan::layoutOf<Unit32LE>(); break;
    case TextFormat::Utf32BE: m_lf = encodeUnits<Unit32BE>({unitLF}); m_layout = scan::layoutOf<Unit32BE>(); break;
    default: m_lf = "\n"; m_layout = scan::Layout::Byte; break;
    }
}

void LineCounter::count(const void* data, std::size_t size, bool countLines, std::uint64_t& lines,
                        bool& endsWithLF) const
{
    // An empty chunk leaves both lines and endsWithLF untouched, so endsWithLF keeps the value
    // from the previous chunk.
    if (size == 0)
        return;
    auto* p = static_cast<const Byte*>(data);
    const std::size_t n = m_lf.size();
    if (countLines)
        lines += scan::countLF(m_layout, p, p + size / n * n);
    // This is set even when lines are not counted. A chunk shorter than one unit gives false.
    endsWithLF = size >= n && std::memcmp(p + size - n, m_lf.data(), n) == 0;
}

}  // namespace lattisaw
