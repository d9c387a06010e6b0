// SPDX-License-Identifier: GPL-3.0-or-later
// append_floor: what the system alone charges a file per key, as a yardstick for the key
// cases of bench/run.sh.
//
//   append_floor -n FILES -c CHUNK -s BYTES [-o DIR]
//
// Creates FILES files in DIR (default: the current folder) under temporary names, appends
// CHUNK bytes to each in turn until BYTES are written, and renames every file to its final
// name: the writes and renames a file per key makes when its waiting bytes come out in
// pieces of CHUNK bytes (a pool of P bytes shared by K keys gives about P/K a piece). It
// reads no input and looks at no byte, so its CPU is the least any program can spend to
// write that many files in pieces that size. Every write, close and rename is checked;
// the first failure ends the run with exit status 1, a usage error with 2.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what, const std::string& path)
{
    std::fprintf(stderr, "append_floor: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    std::exit(1);
}

[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr, "append_floor: %s\nusage: append_floor -n FILES -c CHUNK -s BYTES [-o DIR]\n", why);
    std::exit(2);
}

// A count with an optional K, M or G (powers of 1024).
std::uint64_t count(const char* text)
{
    char* end = nullptr;
    errno = 0;
    std::uint64_t value = std::strtoull(text, &end, 10);
    if (errno || end == text)
        usage("not a number");
    switch (*end) {
    case 'K': value <<= 10; ++end; break;
    case 'M': value <<= 20; ++end; break;
    case 'G': value <<= 30; ++end; break;
    default: break;
    }
    if (*end || value == 0)
        usage("not a count of at least 1");
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    std::uint64_t files = 0, chunk = 0, total = 0;
    std::string dir = ".";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            usage("an option without its value");
        if (arg == "-n")
            files = count(argv[++i]);
        else if (arg == "-c")
            chunk = count(argv[++i]);
        else if (arg == "-s")
            total = count(argv[++i]);
        else if (arg == "-o")
            dir = argv[++i];
        else
            usage("unknown option");
    }
    if (!files || !chunk || !total)
        usage("-n, -c and -s are needed");

    std::vector<int> fds(files);
    const auto nameOf = [&](std::uint64_t f, bool temporary) {
        return dir + "/" + (temporary ? ".key-" : "key-") + std::to_string(f) + ".csv";
    };
    for (std::uint64_t f = 0; f < files; ++f)
        if ((fds[f] = ::open(nameOf(f, true).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644)) < 0)
            fail("cannot create", nameOf(f, true));
    const std::vector<char> piece(chunk, 'x');
    for (std::uint64_t written = 0, f = 0; written < total; written += chunk, f = (f + 1) % files)
        if (::write(fds[f], piece.data(), chunk) != ssize_t(chunk))
            fail("cannot write", nameOf(f, true));
    for (std::uint64_t f = 0; f < files; ++f) {
        if (::close(fds[f]) != 0)
            fail("cannot close", nameOf(f, true));
        if (::rename(nameOf(f, true).c_str(), nameOf(f, false).c_str()) != 0)
            fail("cannot rename", nameOf(f, true));
    }
    return 0;
}
