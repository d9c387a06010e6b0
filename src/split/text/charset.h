// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Decoding text into code points, for the places where characters matter
/// (the string rule and the preview). Bytes that do not decode become
/// characters of their own (invalidByte) that match only themselves.

#include <array>
#include <string>
#include <string_view>

#include "split/text/text_format.h"

namespace lattisaw {

/// The code point that stands for a byte (or code unit) that does not decode.
/// It lies outside Unicode, so it equals only the same undecodable byte.
constexpr char32_t invalidByte(unsigned value) { return char32_t(0x80000000u | value); }
constexpr bool isInvalidByte(char32_t c) { return (c & 0x80000000u) != 0; }

/// The character set of unmarked ("ANSI") text: UTF-8, or a single-byte
/// code page given as a table of 256 code points.
struct AnsiCharset {
    bool utf8 = true;
    std::array<char32_t, 256> table{};  // used when !utf8

    /// The character set of the current LC_CTYPE locale (call setlocale
    /// first). UTF-8 for UTF-8 locales and for the plain "C"/ASCII locale,
    /// whose bytes >= 0x80 are undecodable either way; a single-byte table
    /// for 8-bit code pages; UTF-8 as a fallback for multi-byte code pages.
    static AnsiCharset fromLocale();
    static AnsiCharset utf8Charset() { return {}; }
    /// A single-byte code page by its iconv name; UTF-8 if iconv lacks it.
    static AnsiCharset singleByte(const char* iconvName);
};

/// Decodes a whole text held in memory (no mark) into code points.
std::u32string decodeText(std::string_view bytes, TextFormat format, const AnsiCharset& ansi);

/// Encodes code points as UTF-8; undecodable bytes are written back as they
/// were when forDisplay is false, or as U+FFFD when it is true.
std::string toUtf8(std::u32string_view text, bool forDisplay);

/// Appends one code point as UTF-8; what is not a character (an undecodable
/// byte, a lone surrogate) becomes U+FFFD.
void appendUtf8Char(std::string& out, char32_t c);

/// Unicode simple case folding (the comparison of the string rule).
char32_t foldCase(char32_t c);

/// Every code point whose simple case folding is f (f itself included when
/// it is a character). Computed once per f and kept.
const std::u32string& charsFoldingTo(char32_t f);

}  // namespace lattisaw
