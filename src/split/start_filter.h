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
// Each set of bytes is compared as (byte | 0x20) where that folds it to
// fewer values (ASCII letters in either case become one); then up to four
// values per set are compared 32 (AVX2) or 16 (SSE2) bytes at a time.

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
        m_vector = !alternatives.empty() && alternatives.size() <= maxAlternatives;
        for (std::size_t i = 0; i < alternatives.size() && m_vector; ++i) {
            m_vector = m_needles[i][0].build(alternatives[i].first) &&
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
        if (m_vector) {
            const ScanLevel level = scanLevel();
            if (level == ScanLevel::Avx2)
                p = scanAvx2(p, end);
            if (level >= ScanLevel::Sse2 && p != end)
                p = scanSse2(p, end);
        }
#endif
        for (; p < end; ++p)
            for (const Alternative& a : m_alternatives)
                if (a.first[*p] && (!a.pair || p + 1 == end || a.second[p[1]]))
                    return p;
        return end;
    }

private:
    static constexpr std::size_t maxAlternatives = 3;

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

#ifdef LATTISAW_START_FILTER_X86
    __attribute__((target("avx2"))) static __m256i match32(const Needles& n, __m256i v)
    {
        if (n.orMask)
            v = _mm256_or_si256(v, _mm256_set1_epi8(char(n.orMask)));
        __m256i hit = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(char(n.values[0])));
        for (std::size_t i = 1; i < n.count; ++i)
            hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(char(n.values[i]))));
        return hit;
    }

    __attribute__((target("avx2"))) __m256i hits32(const unsigned char* p) const
    {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        __m256i hit = _mm256_setzero_si256();
        for (std::size_t i = 0; i < m_alternatives.size(); ++i) {
            __m256i h = match32(m_needles[i][0], here);
            if (m_alternatives[i].pair)
                h = _mm256_and_si256(h, match32(m_needles[i][1], next));
            hit = _mm256_or_si256(hit, h);
        }
        return hit;
    }

    __attribute__((target("avx2"))) const unsigned char* scanAvx2(const unsigned char* p, const unsigned char* end) const
    {
        // 64 bytes a round: two blocks, one test.
        for (; end - p >= 65; p += 64) {
            const __m256i a = hits32(p), b = hits32(p + 32);
            if (_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_or_si256(a, b)))
                continue;
            if (const unsigned mask = unsigned(_mm256_movemask_epi8(a)))
                return p + __builtin_ctz(mask);
            return p + 32 + __builtin_ctz(unsigned(_mm256_movemask_epi8(b)));
        }
        for (; end - p >= 33; p += 32)
            if (const unsigned mask = unsigned(_mm256_movemask_epi8(hits32(p))))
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
    std::array<std::array<Needles, 2>, maxAlternatives> m_needles{};
    bool m_vector = false;
    int m_onlyByte = -1;  // the one byte to look for, when that is all
};

}  // namespace lattisaw
