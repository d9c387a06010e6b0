// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/scan/csv_scan.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define LATTISAW_X86 1
#include <immintrin.h>
#endif

namespace lattisaw::scan {

namespace {

/// The units of one 64-byte block that are a quote, LF, or a separator (the
/// delimiter or LF): a bit at the first byte of each.
struct Masks {
    std::uint64_t quote, lf, separator;
};

/// The last record end found, and the lines passed up to it.
struct LastEnd {
    const Byte* at = nullptr;
    std::uint64_t lines = 0;
};

/// Bits 0 to bit.
constexpr std::uint64_t through(int bit) { return (2ULL << bit) - 1; }

/// A block the loop remembers, and a mask of some of its units.
struct BlockMark {
    const Byte* at = nullptr;
    std::uint64_t mask = 0;

    /// Remembers the block when mask has a unit (with conditional moves: no branch).
    void note(const Byte* block, std::uint64_t m)
    {
        at = m ? block : at;
        mask = m ? m : mask;
    }
    /// The last unit of the mask.
    const Byte* last() const { return at + (63 - __builtin_clzll(mask)); }
};

/// A mode as the block loop carries it from one block to the next.
struct Carry {
    std::uint64_t inside;      ///< all ones inside quotes, else 0
    std::uint64_t fieldStart;  ///< 1 when the last unit was a delimiter or LF
    std::uint64_t afterQuote;  ///< 1 when the last unit was a quote (not a plain character)
};

constexpr Carry carryOf(CsvMode mode)
{
    return {mode == CsvMode::Quoted ? ~0ULL : 0, std::uint64_t(mode == CsvMode::FieldStart),
            std::uint64_t(mode == CsvMode::QuoteInQuoted)};
}

constexpr CsvMode modeOf(const Carry& c)
{
    return c.inside       ? CsvMode::Quoted
           : c.afterQuote ? CsvMode::QuoteInQuoted
           : c.fieldStart ? CsvMode::FieldStart
                          : CsvMode::Unquoted;
}

/// The bits of a byte mask that stand at the first byte of a unit.
template <std::size_t N>
constexpr std::uint64_t unitStarts()
{
    return N == 1 ? ~0ULL : N == 2 ? 0x5555555555555555ULL : 0x1111111111111111ULL;
}

/// The k-th (k >= 1) set bit of m, which has at least k (once a part, so a plain loop).
inline int nthBit(std::uint64_t m, std::uint64_t k)
{
    while (--k > 0)
        m &= m - 1;
    return __builtin_ctzll(m);
}

// -----------------------------------------------------------------------------
// The plain loop: the grammar one unit at a time.

template <class U, bool FindLast>
const Byte* scanUnits(const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen, CsvState& s,
                      LastEnd& last)
{
    for (; end - p >= std::ptrdiff_t(U::size); p += U::size) {
        const char32_t c = U::load(p);
        const CsvMode before = s.mode;
        s.mode = csvStep(before, c, s.delimiter);
        if (c == unitLF) {
            ++s.lines;
            if (csvEndsRecord(before, c)) {
                if constexpr (FindLast)
                    last = {p, s.lines};
                else if (++seen == n)
                    return p;
            }
        } else if (before == CsvMode::FieldStart && s.mode == CsvMode::Quoted) {
            s.openLine = s.lines + 1;
        }
    }
    return nullptr;
}

// -----------------------------------------------------------------------------
// 64 bytes at a time.

#if defined(LATTISAW_X86) && defined(__SSE2__)

/// A unit's value as it lies in a vector lane of its size.
template <std::size_t N, bool BigEndian>
constexpr std::uint32_t laneValue(char32_t c)
{
    if constexpr (N == 1 || !BigEndian)
        return std::uint32_t(c);
    else if constexpr (N == 2)
        return std::uint32_t(c >> 8 & 0xFF) | std::uint32_t(c & 0xFF) << 8;
    else
        return __builtin_bswap32(std::uint32_t(c));
}

namespace sse2 {

struct Kernel {
    template <std::size_t N>
    static std::uint64_t match16(const Byte* p, std::uint32_t lane)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i e;
        if constexpr (N == 1)
            e = _mm_cmpeq_epi8(v, _mm_set1_epi8(char(lane)));
        else if constexpr (N == 2)
            e = _mm_cmpeq_epi16(v, _mm_set1_epi16(short(lane)));
        else
            e = _mm_cmpeq_epi32(v, _mm_set1_epi32(int(lane)));
        return std::uint32_t(_mm_movemask_epi8(e));
    }
    template <std::size_t N>
    static std::uint64_t match(const Byte* p, std::uint32_t lane)
    {
        return (match16<N>(p, lane) | match16<N>(p + 16, lane) << 16 | match16<N>(p + 32, lane) << 32 |
                match16<N>(p + 48, lane) << 48) &
               unitStarts<N>();
    }
    template <std::size_t N, bool BigEndian>
    static Masks masks(const Byte* p, char32_t delimiter)
    {
        const std::uint64_t lf = match<N>(p, laneValue<N, BigEndian>(unitLF));
        return {match<N>(p, laneValue<N, BigEndian>(unitQuote)), lf,
                lf | match<N>(p, laneValue<N, BigEndian>(delimiter))};
    }
    static std::uint64_t prefixXor(std::uint64_t m) { return scan::prefixXor(m); }
};

#include "split/scan/csv_scan_blocks.inc"
#include "split/scan/csv_scan_rows.inc"

}  // namespace sse2

// Everything in the AVX2 namespace, the included loop too, is built for
// processors with AVX2, BMI1, POPCNT and the carry-less multiply (every
// processor with AVX2 has the others).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,pclmul,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,pclmul,popcnt")
#endif

namespace avx2 {

struct Kernel {
    template <std::size_t N>
    static __m256i equal(__m256i v, std::uint32_t lane)
    {
        if constexpr (N == 1)
            return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(char(lane)));
        else if constexpr (N == 2)
            return _mm256_cmpeq_epi16(v, _mm256_set1_epi16(short(lane)));
        else
            return _mm256_cmpeq_epi32(v, _mm256_set1_epi32(int(lane)));
    }
    static std::uint64_t bits(__m256i a, __m256i b)
    {
        return std::uint32_t(_mm256_movemask_epi8(a)) | std::uint64_t(std::uint32_t(_mm256_movemask_epi8(b))) << 32;
    }
    template <std::size_t N>
    static std::uint64_t match(const Byte* p, std::uint32_t lane)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        return bits(equal<N>(a, lane), equal<N>(b, lane)) & unitStarts<N>();
    }
    template <std::size_t N, bool BigEndian>
    static Masks masks(const Byte* p, char32_t delimiter)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const std::uint32_t quote = laneValue<N, BigEndian>(unitQuote), lf = laneValue<N, BigEndian>(unitLF),
                            delim = laneValue<N, BigEndian>(delimiter);
        const __m256i lfA = equal<N>(a, lf), lfB = equal<N>(b, lf);
        return {bits(equal<N>(a, quote), equal<N>(b, quote)) & unitStarts<N>(), bits(lfA, lfB) & unitStarts<N>(),
                bits(_mm256_or_si256(lfA, equal<N>(a, delim)), _mm256_or_si256(lfB, equal<N>(b, delim))) &
                    unitStarts<N>()};
    }
    /// Bit i of the product of m and all ones is the parity of bits 0..i of m.
    static std::uint64_t prefixXor(std::uint64_t m)
    {
        const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(m)),
                                                     _mm_set1_epi8(static_cast<char>(0xFF)), 0);
        return std::uint64_t(_mm_cvtsi128_si64(product));
    }
};

#include "split/scan/csv_scan_blocks.inc"
#include "split/scan/csv_scan_rows.inc"

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const bool avx2Level = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("pclmul") &&
           __builtin_cpu_supports("popcnt");
}();

#endif

// -----------------------------------------------------------------------------
// A mask one unit at a time, for the rows of a key rule where no vector
// level is used: the rest is the same at every level.

namespace plain {

struct Kernel {
    template <std::size_t N>
    static std::uint64_t match(const Byte* p, std::uint32_t lane)
    {
        static_assert(N == 1, "the rows of a key rule are one-byte text");
        std::uint64_t m = 0;
        for (int i = 0; i < 64; ++i)
            m |= std::uint64_t(p[i] == lane) << i;
        return m;
    }
};

#include "split/scan/csv_scan_rows.inc"

}  // namespace plain

template <class U, bool FindLast>
const Byte* scanAt(const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen, CsvState& s, LastEnd& last)
{
#if defined(LATTISAW_X86) && defined(__SSE2__)
    const ScanLevel level = scanLevel();
    const Byte* found = nullptr;
    if (level == ScanLevel::Avx2 && avx2Level)
        found = avx2::scanBlocks<U::size, U::bigEndian, FindLast>(p, end, n, seen, s, last);
    else if (level != ScanLevel::Scalar)
        found = sse2::scanBlocks<U::size, U::bigEndian, FindLast>(p, end, n, seen, s, last);
    if (found)
        return found;
#endif
    return scanUnits<U, FindLast>(p, end, n, seen, s, last);
}

template <bool FindLast>
const Byte* scanLayout(Layout layout, const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen,
                       CsvState& s, LastEnd& last)
{
    switch (layout) {
    case Layout::Byte: return scanAt<Unit8, FindLast>(p, end, n, seen, s, last);
    case Layout::Le16: return scanAt<Unit16LE, FindLast>(p, end, n, seen, s, last);
    case Layout::Be16: return scanAt<Unit16BE, FindLast>(p, end, n, seen, s, last);
    case Layout::Le32: return scanAt<Unit32LE, FindLast>(p, end, n, seen, s, last);
    case Layout::Be32: return scanAt<Unit32BE, FindLast>(p, end, n, seen, s, last);
    }
    return nullptr;
}

}  // namespace

const Byte* csvFindNth(Layout layout, const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen,
                       CsvState& state)
{
    seen = 0;
    LastEnd unused;
    const Byte* found = scanLayout<false>(layout, p, end, n, seen, state, unused);
    return found ? found : end;
}

const Byte* csvFindLast(Layout layout, const Byte* p, const Byte* end, CsvState& state)
{
    std::uint64_t seen = 0;
    LastEnd last;
    scanLayout<true>(layout, p, end, 0, seen, state, last);
    if (last.at) {
        state.mode = CsvMode::FieldStart;
        state.lines = last.lines;
    }
    return last.at;
}

bool csvHasAvx2Level()
{
#if defined(LATTISAW_X86) && defined(__SSE2__)
    return avx2Level;
#else
    return false;
#endif
}

}  // namespace lattisaw::scan

namespace lattisaw {

std::size_t findFieldRows(const Byte* p, const Byte* end, char32_t delimiter, std::uint64_t field, bool csv,
                          FieldRow* rows, std::size_t max)
{
    // The offsets are 32 bits wide: a longer range is looked at in part.
    if (end - p > INT32_MAX)
        end = p + INT32_MAX;
    max = std::min<std::size_t>(max, 64);
#if defined(LATTISAW_X86) && defined(__SSE2__)
    const ScanLevel level = scanLevel();
    if (level == ScanLevel::Avx2 && scan::avx2Level)
        return scan::avx2::fieldRows(p, end, delimiter, field, csv, rows, max);
    if (level != ScanLevel::Scalar)
        return scan::sse2::fieldRows(p, end, delimiter, field, csv, rows, max);
#endif
    return scan::plain::fieldRows(p, end, delimiter, field, csv, rows, max);
}

}  // namespace lattisaw
