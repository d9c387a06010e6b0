// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/text/charset.h"

#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <map>
#include <mutex>
#include <string>
#include <unicode/uchar.h>
#include <unicode/uset.h>

#include "split/text/codec.h"

namespace lattisaw {

// Converts each of the 256 byte values on its own through iconv into UTF-32LE and keeps the
// resulting code point in the table. A single byte that iconv reports as incomplete input (EINVAL)
// marks a multi-byte code page, so the whole charset falls back to the default UTF-8 one.
AnsiCharset AnsiCharset::singleByte(const char* iconvName)
{
    AnsiCharset cs;
    iconv_t cd = iconv_open("UTF-32LE", iconvName);
    if (cd == iconv_t(-1))
        return cs;  // unknown to iconv: UTF-8 is the better guess
    cs.utf8 = false;
    for (unsigned b = 0; b < 256; ++b) {
        char in = char(b);
        unsigned char out[8] = {};
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1, outLeft = sizeof out;
        // Resets the conversion state before every byte, so each byte is converted from the
        // initial state and not after the previous one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        if (r == std::size_t(-1) && errno == EINVAL) {
            // A lead byte of a multi-byte code page: not a single-byte set.
            iconv_close(cd);
            return AnsiCharset{};
        }
        // Only exactly one 4-byte output unit is a mapping; a byte iconv rejects, or one that
        // yields no output or two code points, becomes invalidByte(b).
        if (r == std::size_t(-1) || sizeof out - outLeft != 4)
            cs.table[b] = invalidByte(b);
        else
            cs.table[b] = char32_t(out[0] | out[1] << 8 | out[2] << 16 | unsigned(out[3]) << 24);
    }
    iconv_close(cd);
    return cs;
}

AnsiCharset AnsiCharset::fromLocale()
{
    const char* codeset = nl_langinfo(CODESET);
    // Empty, UTF-8 and plain-ASCII codesets all give the UTF-8 charset; any other name is tried as
    // a single-byte page.
    if (!codeset || !*codeset || std::strcmp(codeset, "UTF-8") == 0 ||
        std::strcmp(codeset, "utf8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
        std::strcmp(codeset, "ASCII") == 0)
        return AnsiCharset{};
    return singleByte(codeset);
}

std::u32string decodeText(std::string_view bytes, TextFormat format, const AnsiCharset& ansi)
{
    std::u32string out;
    auto decoder = makeDecoder(format, ansi);
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    auto* end = p + bytes.size();
    // With atEnd true every decoder consumes at least one byte, so the loop always advances. For
    // example, a trailing E2 82 gives invalidByte(0xE2) and then invalidByte(0x82).
    while (p < end) {
        char32_t c = 0;
        std::size_t n = decoder.decode(p, end, true, c);
        out += c;
        p += n;
    }
    return out;
}

namespace {
// Encodes without any validity check; for example, 0x20AC takes the three-byte branch and gives E2
// 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}
}  // namespace

void appendUtf8Char(std::string& out, char32_t c)
{
    // Values above 0x10FFFF, which include every invalidByte value, and surrogates are written as
    // U+FFFD.
    const bool valid = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    appendUtf8(out, valid ? c : 0xFFFD);
}

std::string toUtf8(std::u32string_view text, bool forDisplay)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // The mask checks that bits 8 to 30 are zero, so only invalidByte(0..255) is written back
        // raw. For example, 0x800000FF becomes the single byte FF, while lone UTF-16 surrogates
        // still become U+FFFD.
        if (!forDisplay && isInvalidByte(c) && (c & 0x7FFFFF00u) == 0)
            out += char(c & 0xFF);  // an undecodable byte stands for itself
        else
            appendUtf8Char(out, c);
    }
    return out;
}

char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Values outside Unicode, such as invalidByte values, are left unfolded, so an undecodable
    // byte compares equal only to itself.
    if (c > 0x10FFFF)
        return c;
    return char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
}

const std::u32string& charsFoldingTo(char32_t f)
{
    static std::mutex mutex;
    static std::map<char32_t, std::u32string> known;
    // The lock covers the whole computation, and entries are never erased, so the returned
    // reference stays valid.
    std::lock_guard lock(mutex);
    auto [it, added] = known.try_emplace(f);
    if (added) {
        if (f <= 0x10FFFF && !(f >= 0xD800 && f <= 0xDFFF) && foldCase(f) == f)
            it->second += f;
        // Only characters that change under case folding can fold to another.
        UErrorCode status = U_ZERO_ERROR;
        const USet* changing = u_getBinaryPropertySet(UCHAR_CHANGES_WHEN_CASEFOLDED, &status);
        // If ICU fails, n is 0 and the result holds at most f itself; for 's' a success gives 's',
        // 'S' and U+017F.
        for (int32_t i = 0, n = U_SUCCESS(status) ? uset_getItemCount(changing) : 0; i < n; ++i) {
            UChar32 start, end;
            // A nonzero return is the length of a string item; only code point ranges are scanned.
            if (uset_getItem(changing, i, &start, &end, nullptr, 0, &status) != 0)
                continue;  // a string, not a range
            for (UChar32 c = start; c <= end; ++c)
                if (char32_t(c) != f && foldCase(char32_t(c)) == f)
                    it->second += char32_t(c);
        }
    }
    return it->second;
}

}  // namespace lattisaw
