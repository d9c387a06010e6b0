#pragma once
// A quick scan over one-byte text for the places where an occurrence of the
// split text can begin: a byte that can start its first character, followed
// (where that character is one byte long) by a byte that can start its
// second. Everything the scan passes over cannot begin an occurrence.

#include <array>
#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lattisaw {

class StartFilter {
public:
    using ByteSet = std::array<bool, 256>;

    /// first: the bytes that can start the first character; second: those
    /// that can start the second, or nullptr when the first character may be
    /// longer than one byte or the text is one character long.
    StartFilter(const ByteSet& first, const ByteSet* second) : m_first(first)
    {
        m_firstList = listOf(first, m_firstCount);
        if (second) {
            m_second = *second;
            m_secondList = listOf(*second, m_secondCount);
            m_pair = true;
        }
#ifdef __SSE2__
        m_firstNeedles = Needles(m_firstList, m_firstCount);
        m_secondNeedles = Needles(m_secondList, m_secondCount);
#endif
    }

    /// The first place in [p, end) where an occurrence can begin, or end.
    const unsigned char* next(const unsigned char* p, const unsigned char* end) const
    {
        if (!m_pair && m_firstCount == 1) {
            auto* q = static_cast<const unsigned char*>(std::memchr(p, m_firstList[0], std::size_t(end - p)));
            return q ? q : end;
        }
#ifdef __SSE2__
        if (m_firstCount <= 4 && (!m_pair || m_secondCount <= 4)) {
            const Needles& a = m_firstNeedles;
            const Needles& b = m_secondNeedles;
            while (end - p >= 17) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                __m128i hit = a.match(v);
                if (m_pair)
                    hit = _mm_and_si128(hit, b.match(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1))));
                if (int mask = _mm_movemask_epi8(hit))
                    return p + __builtin_ctz(unsigned(mask));
                p += 16;
            }
        }
#endif
        for (; p < end; ++p)
            if (m_first[*p] && (!m_pair || p + 1 == end || m_second[p[1]]))
                return p;
        return end;
    }

private:
    static std::array<unsigned char, 4> listOf(const ByteSet& set, std::size_t& count)
    {
        std::array<unsigned char, 4> list{};
        count = 0;
        for (unsigned b = 0; b < 256; ++b)
            if (set[b] && count++ < list.size())
                list[count - 1] = static_cast<unsigned char>(b);
        return list;
    }

#ifdef __SSE2__
    struct Needles {
        __m128i n[4];
        Needles() = default;
        Needles(const std::array<unsigned char, 4>& list, std::size_t c)
        {
            for (std::size_t i = 0; i < 4; ++i)
                n[i] = _mm_set1_epi8(char(list[c ? std::min(i, c - 1) : 0]));
        }
        __m128i match(__m128i v) const
        {
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, n[0]), _mm_cmpeq_epi8(v, n[1])),
                                _mm_or_si128(_mm_cmpeq_epi8(v, n[2]), _mm_cmpeq_epi8(v, n[3])));
        }
    };
#endif

#ifdef __SSE2__
    Needles m_firstNeedles, m_secondNeedles;
#endif
    ByteSet m_first, m_second{};
    std::array<unsigned char, 4> m_firstList{}, m_secondList{};
    std::size_t m_firstCount = 0, m_secondCount = 0;
    bool m_pair = false;
};

}  // namespace lattisaw
