// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace lattisaw::test {

TempDir::TempDir()
{
    // Shared by every TempDir in the process and atomic, so two made at once still differ.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    // Names join the process id, the counter and a random number, as in
    // lattisaw-test-4242-0-31337; create_directory returns false when the name exists, so another
    // is tried, and after 100 attempts the constructor throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() /
                             ("lattisaw-test-" + std::to_string(::getpid()) + "-" +
                              std::to_string(counter++) + "-" + std::to_string(random() % 100000));
        if (fs::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // Only error_code overloads are used, so the destructor never throws; a failure just leaves
    // files behind.
    std::error_code ec;
    // Folders a test made read-only must become writable again to be removed.
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Symbolic links are skipped so that permissions are never changed on a link's target,
        // which may lie outside the folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The iterator lists only entries below m_path, so the folder itself is made writable here
    // before removal.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

fs::path TempDir::write(const fs::path& relative, std::string_view bytes) const
{
    fs::path file = m_path / relative;
    // The throwing overload: if the folders cannot be made, std::filesystem::filesystem_error is
    // thrown before any write.
    fs::create_directories(file.parent_path());
    writeBytes(file, bytes);
    return file;
}

void writeBytes(const fs::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes, so a failure of the final write shows in the stream state checked next.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::string readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    // Binary mode and reading to end of file return the bytes unchanged, CR LF included.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    // The throwing iterator is used, so a folder that cannot be listed throws rather than being
    // skipped.
    for (auto it = fs::recursive_directory_iterator(root);
         it != fs::recursive_directory_iterator(); ++it) {
        // generic_string uses '/' separators, so keys such as "a/b.txt" look the same on every
        // platform; the map keeps them sorted, so two snapshots compare with ==.
        std::string name = fs::relative(it->path(), root).generic_string();
        // Checked before is_directory, which follows links, so a link to a folder is recorded as a
        // link rather than as "<dir>".
        if (it->is_symlink())
            entries[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            entries[name] = "<dir>";
        else {
            std::ifstream in(it->path(), std::ios::binary);
            entries[name] = in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
                               : "<unreadable>";
        }
    }
    return entries;
}

// Effective user id, the one permission checks use.
bool runningAsRoot() { return ::geteuid() == 0; }

std::u32string fromUtf8(std::string_view s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the count of continuation bytes: below 0x80 none, below 0xE0 one,
        // below 0xF0 two, otherwise three; its low bits begin the code point. For C3 A9: extra 1,
        // c = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // The whole sequence must fit in s; the continuation bytes themselves are not checked.
        if (i + extra >= s.size())
            throw std::invalid_argument("truncated UTF-8 in test text");
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += 1 + extra;
    }
    return out;
}

std::string toUtf8Bytes(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text) {
        // The shortest form by range: U+20AC gives E2 82 AC.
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
    return out;
}

namespace {

// Writes the low `bytes` bytes of unit, most significant first when bigEndian: 0xFEFF as 2 bytes
// gives FE FF, or FF FE little-endian.
void putUnit(std::string& out, std::uint32_t unit, int bytes, bool bigEndian)
{
    for (int k = 0; k < bytes; ++k) {
        int shift = bigEndian ? 8 * (bytes - 1 - k) : 8 * k;
        out += char((unit >> shift) & 0xFF);
    }
}

}  // namespace

std::string encodeText(std::u32string_view text, TextFormat format)
{
    switch (format) {
    case TextFormat::Ansi:
        return toUtf8Bytes(text);
    case TextFormat::Utf8:
        return "\xEF\xBB\xBF" + toUtf8Bytes(text);
    case TextFormat::Utf16LE:
    case TextFormat::Utf16BE: {
        bool be = format == TextFormat::Utf16BE;
        std::string out;
        // The byte order mark, in the same order as the text after it.
        putUnit(out, 0xFEFF, 2, be);
        for (char32_t c : text) {
            // Code points above 0xFFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
            // so D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
            if (c >= 0x10000) {
                putUnit(out, 0xD800 + ((c - 0x10000) >> 10), 2, be);
                putUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, be);
            } else {
                putUnit(out, c, 2, be);
            }
        }
        return out;
    }
    case TextFormat::Utf32LE:
    case TextFormat::Utf32BE: {
        bool be = format == TextFormat::Utf32BE;
        std::string out;
        putUnit(out, 0xFEFF, 4, be);
        for (char32_t c : text)
            putUnit(out, c, 4, be);
        return out;
    }
    }
    // Reached only for a value outside the listed formats, and gives no bytes.
    return {};
}

std::string showBytes(std::string_view bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char ch : bytes) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b == '\n')
            out += "\\n";
        else if (b == '\r')
            out += "\\r";
        else if (b == '\t')
            out += "\\t";
        else if (b == '\\')
            out += "\\\\";
        else if (b == '"')
            out += "\\\"";
        else if (b >= 0x20 && b < 0x7F)
            out += char(b);
        else {
            // Any other byte becomes two upper-case hex digits: 0x1B shows as \x1B.
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out + "\"";
}

std::string numberedLines(int count)
{
    std::string text;
    for (int k = 0; k < count; ++k)
        text += "line " + std::to_string(k) + "\n";
    return text;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of ending the
    // process; the previous handler is kept for the destructor.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    // Only the soft limit changes, and the hard limit stays as it was, so the destructor can put
    // the old soft limit back.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    // The limit is restored first, so the old handler never returns while the low limit still
    // holds.
    std::signal(SIGXFSZ, m_oldHandler);
}

}  // namespace lattisaw::test
