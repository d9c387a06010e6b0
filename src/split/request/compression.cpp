// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/request/compression.h"

#include <initializer_list>
#include <string>

#include "split/base/i18n.h"

namespace lattisaw {

namespace {

/// A format's first bytes: each a range of values.
struct MagicByte {
    unsigned char low, high;
};
struct Magic {
    Compression format;
    std::initializer_list<MagicByte> bytes;
};

constexpr MagicByte is(unsigned char b) { return {b, b}; }

// gzip with its one method (deflate); a zstd frame, or a skippable frame
// (0x184D2A50 to 0x184D2A5F) that zstd readers pass over; xz; bzip2: "BZh",
// the block size, then the magic of a block or of the stream's end ("BZh5"
// alone is too common a start of text to go by).
const Magic magics[] = {
    {Compression::Gzip, {is(0x1f), is(0x8b), is(0x08)}},
    {Compression::Zstd, {is(0x28), is(0xb5), is(0x2f), is(0xfd)}},
    {Compression::Zstd, {{0x50, 0x5f}, is(0x2a), is(0x4d), is(0x18)}},
    {Compression::Xz, {is(0xfd), is('7'), is('z'), is('X'), is('Z'), is(0x00)}},
    {Compression::Bzip2,
     {is('B'), is('Z'), is('h'), {'1', '9'}, is(0x31), is(0x41), is(0x59), is(0x26), is(0x53), is(0x59)}},
    {Compression::Bzip2,
     {is('B'), is('Z'), is('h'), {'1', '9'}, is(0x17), is(0x72), is(0x45), is(0x38), is(0x50), is(0x90)}},
};

/// True when data's first bytes agree with the magic as far as both go.
bool agrees(const Magic& m, const unsigned char* data, std::size_t size)
{
    std::size_t k = 0;
    for (const MagicByte& b : m.bytes) {
        if (k == size)
            break;
        if (data[k] < b.low || data[k] > b.high)
            return false;
        ++k;
    }
    return true;
}

}  // namespace

Compression compressionFromMagic(const unsigned char* data, std::size_t size)
{
    for (const Magic& m : magics)
        if (size >= m.bytes.size() && agrees(m, data, size))
            return m.format;
    return Compression::None;
}

bool mayBeginMagic(const unsigned char* data, std::size_t size)
{
    for (const Magic& m : magics)
        if (size < m.bytes.size() && agrees(m, data, size))
            return true;
    return false;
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

std::string_view withoutCompressionSuffix(std::string_view name)
{
    for (Compression c : {Compression::Gzip, Compression::Zstd, Compression::Xz, Compression::Bzip2}) {
        const std::string_view suffix = compressionSuffix(c);
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            return name.substr(0, name.size() - suffix.size());
    }
    return name;
}

bool canCompressParts(Compression c)
{
    return c == Compression::Gzip || c == Compression::Zstd || c == Compression::Xz;
}

LevelRange levelRange(Compression c)
{
    switch (c) {
    case Compression::Gzip: return {1, 9, 6};
    case Compression::Zstd: return {1, 19, 3};
    case Compression::Xz: return {0, 9, 6};
    default: return {};
    }
}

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
    return _("The compression of the parts must be gz, zst or xz (or none).");
}

Reason parseCompressionLevel(std::string_view text, Compression c, int& level)
{
    const LevelRange range = levelRange(c);
    // TRANSLATORS: %1 is gzip, zstd or xz; %2 and %3 are the lowest and the highest level.
    const std::string reason = formatMessage(_("The %1 level must be a whole number from %2 to %3."),
                                             compressionName(c), range.min, range.max);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!canCompressParts(c))
        return _("A compression level needs a compression of the parts (gz, zst or xz).");
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return reason;
    const int n = std::stoi(std::string(text));
    if (n < range.min || n > range.max)
        return reason;
    level = n;
    return std::nullopt;
}

}  // namespace lattisaw
