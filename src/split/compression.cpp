// SPDX-License-Identifier: GPL-3.0-or-later
#include "compression.h"

#include <cstring>
#include <string>

namespace lattisaw {

namespace {

// The size test comes before memcmp, so a short buffer is never read past its end.
bool startsWith(const unsigned char* data, std::size_t size, std::string_view magic)
{
    return size >= magic.size() && std::memcmp(data, magic.data(), magic.size()) == 0;
}

}  // namespace

Compression compressionFromMagic(const unsigned char* data, std::size_t size)
{
    using namespace std::string_view_literals;
    // gzip with its one method (deflate).
    if (startsWith(data, size, "\x1f\x8b\x08"sv))
        return Compression::Gzip;
    // A zstd frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F)
    // that zstd readers pass over.
    if (startsWith(data, size, "\x28\xb5\x2f\xfd"sv) ||
        (size >= 4 && (data[0] & 0xF0) == 0x50 && startsWith(data + 1, size - 1, "\x2a\x4d\x18"sv)))
        return Compression::Zstd;
    // The literal is split after \xfd because a hex escape would otherwise swallow the following
    // '7' as another hex digit.
    if (startsWith(data, size, "\xfd" "7zXZ\x00"sv))
        return Compression::Xz;
    // "BZh", the block size, then the magic of a block or of the stream's
    // end: "BZh5" alone is too common a start of text to go by.
    if (startsWith(data, size, "BZh"sv) && size >= 10 && data[3] >= '1' && data[3] <= '9' &&
        (startsWith(data + 4, size - 4, "\x31\x41\x59\x26\x53\x59"sv) ||
         startsWith(data + 4, size - 4, "\x17\x72\x45\x38\x50\x90"sv)))
        return Compression::Bzip2;
    // Also returned for data shorter than every magic.
    return Compression::None;
}

std::string_view compressionName(Compression c)
{
    switch (c) {
    case Compression::Gzip: return "gzip";
    case Compression::Zstd: return "zstd";
    case Compression::Xz: return "xz";
    case Compression::Bzip2: return "bzip2";
    case Compression::None: break;
    }
    // None has an empty name, and an empty suffix below.
    return "";
}

std::string_view compressionSuffix(Compression c)
{
    switch (c) {
    case Compression::Gzip: return ".gz";
    case Compression::Zstd: return ".zst";
    case Compression::Xz: return ".xz";
    case Compression::Bzip2: return ".bz2";
    case Compression::None: break;
    }
    return "";
}

// Only the first matching suffix is removed: "a.gz.xz" gives "a.gz". The name must be longer than
// the suffix, so ".gz" alone comes back unchanged.
std::string_view withoutCompressionSuffix(std::string_view name)
{
    for (Compression c : {Compression::Gzip, Compression::Zstd, Compression::Xz, Compression::Bzip2}) {
        const std::string_view suffix = compressionSuffix(c);
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            return name.substr(0, name.size() - suffix.size());
    }
    return name;
}

// bzip2 is recognised when reading, but it cannot be chosen for parts.
bool canCompressParts(Compression c)
{
    return c == Compression::Gzip || c == Compression::Zstd || c == Compression::Xz;
}

// Formats that cannot compress parts get a default-constructed range.
LevelRange levelRange(Compression c)
{
    switch (c) {
    case Compression::Gzip: return {1, 9, 6};
    case Compression::Zstd: return {1, 19, 3};
    case Compression::Xz: return {0, 9, 6};
    default: return {};
    }
}

// Matching is exact and case-sensitive, so "GZ" fails. On failure c is left untouched.
Reason parseCompression(std::string_view text, Compression& c)
{
    struct Name {
        std::string_view text;
        Compression format;
    };
    static constexpr Name names[] = {{"none", Compression::None}, {"gz", Compression::Gzip},
                                     {"gzip", Compression::Gzip}, {"zst", Compression::Zstd},
                                     {"zstd", Compression::Zstd}, {"xz", Compression::Xz}};
    for (const Name& n : names) {
        if (text == n.text) {
            c = n.format;
            return std::nullopt;
        }
    }
    return "The compression of the parts must be gz, zst or xz (or none).";
}

Reason parseCompressionLevel(std::string_view text, Compression c, int& level)
{
    const LevelRange range = levelRange(c);
    // The message is built before the checks, so every failure shares it. For zstd it reads "from
    // 1 to 19".
    const std::string reason = "The " + std::string(compressionName(c)) + " level must be a whole number from " +
                               std::to_string(range.min) + " to " + std::to_string(range.max) + ".";
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // This is checked before the text itself, so any level given with none or bzip2 gets this
    // message.
    if (!canCompressParts(c))
        return std::string("A compression level needs a compression of the parts (gz, zst or xz).");
    // At most two digits, with no sign and no inner space, keeps stoi from overflowing or
    // throwing. "07" gives 7, while "-1" and "100" are refused.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return reason;
    const int n = std::stoi(std::string(text));
    // The range differs by format: "0" passes for xz but not for gzip.
    if (n < range.min || n > range.max)
        return reason;
    level = n;
    return std::nullopt;
}

}  // namespace lattisaw
