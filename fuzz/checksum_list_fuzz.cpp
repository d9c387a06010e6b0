// SPDX-License-Identifier: GPL-3.0-or-later
// The checksum list reader on any bytes: a list comes from wherever a user
// got it, so whatever it holds the reader must refuse it with a reason or
// read it within bounded memory. A head it accepts, written again, must read
// back as the same head, and every part line it accepts, written again, as
// the same part.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "split/checksums/checksum_list.h"

using namespace lattisaw;

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail)
{
    std::fprintf(stderr, "%s: '%.*s'\n", what, int(detail.size()), detail.data());
    std::abort();
}

/// A file of its own for this process, written again for each input.
const std::string& listPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/lattisaw-fuzz-XXXXXX.parts.sha256";
        const int fd = ::mkstemps(name, 13);
        if (fd < 0)
            fail("cannot make a temporary file", name);
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

void writeList(std::string_view bytes)
{
    std::FILE* f = std::fopen(listPath().c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        fail("cannot write the temporary list", listPath());
}

bool sameHead(const ChecksumListHead& a, const ChecksumListHead& b)
{
    return a.input == b.input && a.size == b.size && a.sha256 == b.sha256 && a.rule == b.rule && a.mark == b.mark &&
           a.markPlace == b.markPlace && a.headerBytes == b.headerBytes && a.byKey == b.byKey &&
           a.notJoinable == b.notJoinable && a.parts == b.parts && a.naming.prefix == b.naming.prefix &&
           a.naming.digits == b.naming.digits && a.naming.start == b.naming.start &&
           a.naming.compression == b.naming.compression && a.naming.nameTemplate == b.naming.nameTemplate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    writeList(std::string_view(reinterpret_cast<const char*>(data), size));
    ChecksumListReader reader;
    if (reader.open(listPath()))
        return 0;  // refused, with a reason
    const ChecksumListHead head = reader.head();
    std::string again = formatListHead(head);
    ListedPart part;
    std::uint64_t parts = 0;
    std::string firstName, firstSha;
    while (reader.next(part)) {
        if (part.sha256.size() != 64)
            fail("a part's digest is not 64 hex digits", part.sha256);
        if (parts++ == 0) {
            firstName = part.name;
            firstSha = part.sha256;
        }
        again += formatListEntry(part.sha256, part.name);
    }

    // What it read, written again, reads as the same list.
    writeList(again);
    ChecksumListReader second;
    if (Reason why = second.open(listPath()))
        fail("a head it read, written again, is refused", *why);
    if (!sameHead(second.head(), head))
        fail("a head it read, written again, reads otherwise", again);
    if (parts > 0 && !reader.problem()) {
        if (!second.next(part) || part.name != firstName || part.sha256 != firstSha)
            fail("a part line it read, written again, reads otherwise", again);
    }
    return 0;
}
