// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A quick scan over one-byte text for the places where an occurrence of the
// split text can begin. It is a union of alternatives, each a byte that can
// start the text's first character, followed (where that is known) by a
// byte that can start or continue it: 's' or 'S' then the second
// character's first byte, or C5 BF (the long s), say. Everything the scan
// passes over cannot begin an occurrence; what it stops at may not (it is
// a filter, the search decides).
//
// With AVX2, 64 bytes a round are classified by two nibble-table lookups
// per byte (a bit per alternative, the same few instructions whatever the
// sets hold; a set whose nibbles combine to more bytes than it has lets
// those through too, which the search then rejects). With SSE2 only, each
// set is compared as (byte | 0x20) where that folds it to fewer values
// (ASCII letters in either case become one), up to four values per set, 16
// bytes at a time.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "line_scan.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#include <immintrin.h>
#define LATTISAW_START_FILTER_X86 1
#endif

namespace lattisaw {

class StartFilter {
public:
    using ByteSet = std::array<bool, 256>;

    struct Alternative {
        ByteSet first{};
        bool pair = false;  ///< whether `second` applies to the byte after
        ByteSet second{};
    };

    explicit StartFilter(const std::vector<Alternative>& alternatives) : m_alternatives(alternatives)
    {
        m_classify = !alternatives.empty() && alternatives.size() <= 8;
        for (std::size_t i = 0; i < alternatives.size() && m_classify; ++i) {
            const auto bit = static_cast<unsigned char>(1u << i);
            m_firstTable.add(alternatives[i].first, bit);
            if (alternatives[i].pair)
                m_secondTable.add(alternatives[i].second, bit);
            else
                m_secondTable.add(allBytes(), bit);
        }
        m_sse2 = !alternatives.empty() && alternatives.size() <= maxAlternatives;
        for (std::size_t i = 0; i < alternatives.size() && m_sse2; ++i) {
            m_sse2 = m_needles[i][0].build(alternatives[i].first) &&
                       (!alternatives[i].pair || m_needles[i][1].build(alternatives[i].second));
        }
        if (alternatives.size() == 1 && !alternatives[0].pair) {
            int count = 0;
            for (unsigned b = 0; b < 256; ++b)
                if (alternatives[0].first[b] && count++ == 0)
                    m_onlyByte = int(b);
            if (count != 1)
                m_onlyByte = -1;
        }
    }

    /// The first place in [p, end) where an occurrence can begin, or end.
    const unsigned char* next(const unsigned char* p, const unsigned char* end) const
    {
        if (m_onlyByte >= 0) {
            auto* q = static_cast<const unsigned char*>(std::memchr(p, m_onlyByte, std::size_t(end - p)));
            return q ? q : end;
        }
#ifdef LATTISAW_START_FILTER_X86
        const ScanLevel level = scanLevel();
        if (level == ScanLevel::Avx2 && m_classify) {
            // The tables may let a few other bytes through: check each stop.
            for (;;) {
                p = scanAvx2(p, end);
                if (end - p < 33)
                    break;
                if (canBeginAt(p, end))
                    return p;
                ++p;
            }
        }
        if (level >= ScanLevel::Sse2 && m_sse2 && p != end)
            p = scanSse2(p, end);
#endif
        for (; p < end; ++p)
            if (canBeginAt(p, end))
                return p;
        return end;
    }

private:
    static constexpr std::size_t maxAlternatives = 3;

    bool canBeginAt(const unsigned char* p, const unsigned char* end) const
    {
        for (const Alternative& a : m_alternatives)
            if (a.first[*p] && (!a.pair || p + 1 == end || a.second[p[1]]))
                return true;
        return false;
    }

    /// Up to four byte values, compared after OR-ing the mask into the text.
    struct Needles {
        unsigned char orMask = 0;
        std::array<unsigned char, 4> values{};
        std::size_t count = 0;

        bool build(const ByteSet& set)
        {
            for (unsigned char mask : {0x20, 0x00}) {
                std::vector<unsigned char> folded;
                for (unsigned b = 0; b < 256; ++b) {
                    const unsigned char v = static_cast<unsigned char>(b | mask);
                    if (set[b] && std::find(folded.begin(), folded.end(), v) == folded.end())
                        folded.push_back(v);
                }
                if (folded.empty() || folded.size() > 4)
                    continue;
                if (mask && folded.size() == std::size_t(std::count(set.begin(), set.end(), true)))
                    continue;  // folding gains nothing: compare exactly
                orMask = mask;
                count = folded.size();
                for (std::size_t i = 0; i < 4; ++i)
                    values[i] = folded[std::min(i, folded.size() - 1)];
                return true;
            }
            return false;
        }
    };

    /// Bit i of lo[b & 15] & hi[b >> 4] is set when b can be in set i.
    struct NibbleTables {
        std::array<unsigned char, 16> lo{}, hi{};

        void add(const ByteSet& set, unsigned char bit)
        {
            for (unsigned b = 0; b < 256; ++b)
                if (set[b]) {
                    lo[b & 15] |= bit;
                    hi[b >> 4] |= bit;
                }
        }
    };

    static ByteSet allBytes()
    {
        ByteSet all;
        all.fill(true);
        return all;
    }

#ifdef LATTISAW_START_FILTER_X86
    struct Tables32 {
        __m256i firstLo, firstHi, secondLo, secondHi, nibble;
    };

    __attribute__((target("avx2"))) static __m256i broadcast(const std::array<unsigned char, 16>& t)
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())));
    }

    __attribute__((target("avx2"))) static __m256i classify(__m256i v, __m256i lo, __m256i hi, __m256i nibble)
    {
        const __m256i l = _mm256_shuffle_epi8(lo, _mm256_and_si256(v, nibble));
        const __m256i h = _mm256_shuffle_epi8(hi, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
        return _mm256_and_si256(l, h);
    }

    /// Non-zero bytes where an alternative can begin.
    __attribute__((target("avx2"))) static __m256i hits32(const Tables32& t, const unsigned char* p)
    {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        return _mm256_and_si256(classify(here, t.firstLo, t.firstHi, t.nibble),
                                classify(next, t.secondLo, t.secondHi, t.nibble));
    }

    __attribute__((target("avx2"))) static unsigned nonZero(__m256i v)
    {
        return ~unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    }

    __attribute__((target("avx2"))) const unsigned char* scanAvx2(const unsigned char* p, const unsigned char* end) const
    {
        const Tables32 t{broadcast(m_firstTable.lo), broadcast(m_firstTable.hi), broadcast(m_secondTable.lo),
                         broadcast(m_secondTable.hi), _mm256_set1_epi8(0x0F)};
        // 64 bytes a round: two blocks, one test.
        for (; end - p >= 65; p += 64) {
            const __m256i a = hits32(t, p), b = hits32(t, p + 32);
            const __m256i any = _mm256_or_si256(a, b);
            if (_mm256_testz_si256(any, any))
                continue;
            if (const unsigned mask = nonZero(a))
                return p + __builtin_ctz(mask);
            return p + 32 + __builtin_ctz(nonZero(b));
        }
        for (; end - p >= 33; p += 32)
            if (const unsigned mask = nonZero(hits32(t, p)))
                return p + __builtin_ctz(mask);
        return p;
    }

    static __m128i match16(const Needles& n, __m128i v)
    {
        if (n.orMask)
            v = _mm_or_si128(v, _mm_set1_epi8(char(n.orMask)));
        __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(char(n.values[0])));
        for (std::size_t i = 1; i < n.count; ++i)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(n.values[i]))));
        return hit;
    }

    const unsigned char* scanSse2(const unsigned char* p, const unsigned char* end) const
    {
        for (; end - p >= 17; p += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            __m128i hit = _mm_setzero_si128();
            for (std::size_t i = 0; i < m_alternatives.size(); ++i) {
                __m128i h = match16(m_needles[i][0], here);
                if (m_alternatives[i].pair)
                    h = _mm_and_si128(h, match16(m_needles[i][1], next));
                hit = _mm_or_si128(hit, h);
            }
            if (const unsigned mask = unsigned(_mm_movemask_epi8(hit)))
                return p + __builtin_ctz(mask);
        }
        return p;
    }
#endif

    std::vector<Alternative> m_alternatives;
    NibbleTables m_firstTable, m_secondTable;
    bool m_classify = false;  // at most 8 alternatives, one bit each
    std::array<std::array<Needles, 2>, maxAlternatives> m_needles{};
    bool m_sse2 = false;
    int m_onlyByte = -1;  // the one byte to look for, when that is all
};

}  // namespace lattisaw
