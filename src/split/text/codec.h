// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Code units and decoders of the five marked formats and of unmarked text.
// Internal to the engine.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "split/text/charset.h"
#include "split/text/text_format.h"

namespace lattisaw {

using Byte = unsigned char;

inline constexpr char32_t unitLF = 0x0A;
inline constexpr char32_t unitCR = 0x0D;
inline constexpr char32_t unitSpace = 0x20;

/// One code unit of N bytes in a given byte order.
template <std::size_t N, bool BigEndian>
struct Unit {
    static constexpr std::size_t size = N;
    static constexpr bool bigEndian = BigEndian;

    static char32_t load(const Byte* p)
    {
        if constexpr (N == 1) {
            return p[0];
        } else if constexpr (N == 2) {
            return BigEndian ? char32_t(p[0] << 8 | p[1]) : char32_t(p[1] << 8 | p[0]);
        } else {
            return BigEndian ? char32_t(std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3])
                             : char32_t(std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
        }
    }

    static void store(char32_t u, Byte* out)
    {
        for (std::size_t i = 0; i < N; ++i) {
            std::size_t shift = BigEndian ? 8 * (N - 1 - i) : 8 * i;
            out[i] = Byte(u >> shift);
        }
    }

    /// The first whole unit equal to LF in [p, end), or end. p is unit-aligned.
    static const Byte* findLF(const Byte* p, const Byte* end)
    {
        if constexpr (N == 1) {
            auto* q = static_cast<const Byte*>(std::memchr(p, '\n', std::size_t(end - p)));
            return q ? q : end;
        } else {
            // The 0x0A byte sits first (little-endian) or last (big-endian) in the unit.
            constexpr std::size_t at = BigEndian ? N - 1 : 0;
            const Byte* from = p + at;
            while (from < end) {
                auto* q = static_cast<const Byte*>(std::memchr(from, '\n', std::size_t(end - from)));
                if (!q)
                    break;
                const Byte* unit = q - at;
                if (std::size_t(q - p - at) % N == 0 && unit + N <= end && load(unit) == unitLF)
                    return unit;
                from = q + 1;
            }
            return end;
        }
    }
};

using Unit8 = Unit<1, false>;
using Unit16LE = Unit<2, false>;
using Unit16BE = Unit<2, true>;
using Unit32LE = Unit<4, false>;
using Unit32BE = Unit<4, true>;

/// The bytes of code units, in a unit type's encoding.
template <class U>
std::string encodeUnits(std::initializer_list<char32_t> units)
{
    std::string s;
    for (char32_t u : units) {
        Byte b[4];
        U::store(u, b);
        s.append(reinterpret_cast<const char*>(b), U::size);
    }
    return s;
}

/// Decoders turn the bytes at p into one code point. They return the bytes
/// used, or 0 when the bytes end in the middle of a character and more may
/// follow (atEnd false). A byte or unit that does not decode is a character
/// of its own.
struct Utf8Decoder {
    using U = Unit8;
    std::size_t decode(const Byte* p, const Byte* end, bool atEnd, char32_t& c) const
    {
        Byte b = p[0];
        if (b < 0x80) {
            c = b;
            return 1;
        }
        std::size_t len;
        Byte lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            c = invalidByte(b);
            return 1;
        }
        char32_t v = b & (0x7F >> len);
        for (std::size_t i = 1; i < len; ++i) {
            if (p + i >= end) {
                if (!atEnd)
                    return 0;
                c = invalidByte(b);
                return 1;
            }
            Byte cb = p[i];
            Byte l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
            if (cb < l || cb > h) {
                c = invalidByte(b);
                return 1;
            }
            v = v << 6 | (cb & 0x3F);
        }
        c = v;
        return len;
    }
};

struct TableDecoder {
    using U = Unit8;
    const char32_t* table;
    std::size_t decode(const Byte* p, const Byte*, bool, char32_t& c) const
    {
        c = table[p[0]];
        return 1;
    }
};

template <bool BigEndian>
struct Utf16Decoder {
    using U = Unit<2, BigEndian>;
    std::size_t decode(const Byte* p, const Byte* end, bool atEnd, char32_t& c) const
    {
        if (end - p < 2) {  // half a unit at the very end of the file
            if (!atEnd)
                return 0;
            c = invalidByte(p[0]);
            return 1;
        }
        char32_t u = U::load(p);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (end - p < 4) {
                if (!atEnd)
                    return 0;
                c = u;
                return 2;
            }
            char32_t v = U::load(p + 2);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                c = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
                return 4;
            }
        }
        c = u;  // a lone surrogate stands for itself
        return 2;
    }
};

template <bool BigEndian>
struct Utf32Decoder {
    using U = Unit<4, BigEndian>;
    std::size_t decode(const Byte* p, const Byte* end, bool atEnd, char32_t& c) const
    {
        if (end - p < 4) {
            if (!atEnd)
                return 0;
            c = invalidByte(p[0]);
            return 1;
        }
        c = U::load(p);
        return 4;
    }
};

/// A decoder chosen at run time, for code off the hot path.
class AnyDecoder {
public:
    AnyDecoder(TextFormat f, const AnsiCharset& ansi) : m_format(f), m_ansi(ansi) {}
    std::size_t decode(const Byte* p, const Byte* end, bool atEnd, char32_t& c) const
    {
        switch (m_format) {
        case TextFormat::Utf16LE: return Utf16Decoder<false>{}.decode(p, end, atEnd, c);
        case TextFormat::Utf16BE: return Utf16Decoder<true>{}.decode(p, end, atEnd, c);
        case TextFormat::Utf32LE: return Utf32Decoder<false>{}.decode(p, end, atEnd, c);
        case TextFormat::Utf32BE: return Utf32Decoder<true>{}.decode(p, end, atEnd, c);
        case TextFormat::Utf8: return Utf8Decoder{}.decode(p, end, atEnd, c);
        case TextFormat::Ansi:
            return m_ansi.utf8 ? Utf8Decoder{}.decode(p, end, atEnd, c)
                               : TableDecoder{m_ansi.table.data()}.decode(p, end, atEnd, c);
        }
        return 0;
    }

private:
    TextFormat m_format;
    const AnsiCharset& m_ansi;
};

inline AnyDecoder makeDecoder(TextFormat f, const AnsiCharset& ansi) { return AnyDecoder(f, ansi); }

}  // namespace lattisaw
