// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/sample_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "filelist/folder_scan.h"
#include "split/base/sys_io.h"

namespace lattisaw {
namespace {

// Both transforms check before building any output. An empty key would make `i % key.size()`
// divide by zero, so it is rejected here. The length limit applies to unscrambling as well as
// scrambling.
void checkScrambleArguments(std::string_view text, std::string_view key)
{
    if (text.size() > maxScrambleLength)
        throw std::overflow_error("Overflow");
    if (key.empty())
        throw std::invalid_argument("The scrambling key is empty");
}

// Pairs each byte with the key byte at the same index modulo the key length. With a 3-byte key,
// text bytes 0, 3 and 6 all use key[0]. The result always has the text's length.
template <class Step>
std::string transform(std::string_view text, std::string_view key, Step step)
{
    checkScrambleArguments(text, key);
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Going through unsigned char keeps codes in 0..255 even where char is signed. Otherwise a
        // byte such as 0xE9 would come out negative and break the wrap arithmetic in the steps.
        int c = static_cast<unsigned char>(text[i]);
        int k = static_cast<unsigned char>(key[i % key.size()]);
        out[i] = static_cast<char>(step(c, k));
    }
    return out;
}

/// True when something exists at path (a file or a folder).
bool pathExists(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as not existing. The empty check
    // runs first, so stat never sees "".
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Follows links: a link to a regular file passes, while folders, devices and dangling links do
// not.
bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// The paths of a "Snapshot" value, in record order; none for an empty record.
std::vector<std::string> recordedPaths(std::string_view snapshot)
{
    // The whole value is unscrambled before it is split, so a '|' can only be found in the plain
    // record.
    const std::string record = unscrambleText(snapshot, sampleRecordKey);
    std::vector<std::string> paths;
    if (record.empty())
        return paths;
    // Empty pieces are kept. "a||b" gives "a", "", "b". A trailing '|' gives an empty last path,
    // which pathExists and the prefix check later reject.
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = record.find('|', start);
        // On the last piece bar is npos, and substr takes npos as "to the end". For "a|b", the
        // second pass takes substr(2, npos) = "b".
        paths.push_back(record.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return paths;
}

// generic_category turns the errno value into the system's text for it, which appears after `what`
// in the exception's message.
[[noreturn]] void throwErrno(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

/// Copies source to target: written under a temporary name beside target,
/// then renamed. Every read, write and close is checked; on failure the
/// temporary file is removed and std::system_error thrown.
void copyFile(const std::string& source, const std::string& target, char separator)
{
    UniqueFd in(openRetrying(source.c_str(), O_RDONLY | O_CLOEXEC, 0, nullptr));
    if (!in)
        throwErrno(errno, "Cannot open " + source);
    // fstat reads the mode of the file actually opened, so the permissions copied later are the
    // source's own, even when it was reached through a link.
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        throwErrno(errno, "Cannot read " + source);

    // A hidden name in the same folder, so the rename stays on one file system.
    const std::size_t cut = target.rfind(separator) + 1;
    // For target "/u/Samples/a.txt" the template is "/u/Samples/.a.txt.XXXXXX". With no separator,
    // rfind gives npos and npos + 1 wraps to 0, so the temporary file is named ".a.txt.XXXXXX" in
    // the current folder.
    std::string temp = target.substr(0, cut) + "." + target.substr(cut) + ".XXXXXX";
    // mkostemp rewrites the six X's inside temp itself, so temp then holds the real name that
    // unlink and rename use. The file is created new, with owner-only permissions.
    UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out)
        throwErrno(errno, "Cannot create a file beside " + target);
    // Declared after `out`, so while the stack unwinds it runs before the descriptor closes; POSIX
    // allows unlinking an open file. It holds a reference to temp, which outlives it.
    struct RemoveUnlessKept {
        const std::string& path;
        bool keep = false;
        ~RemoveUnlessKept()
        {
            if (!keep)
                ::unlink(path.c_str());
        }
    } tempFile{temp};

    char buffer[64 * 1024];
    for (;;) {
        // A return of 0 means end of file. Each chunk is written fully before the next read.
        const ssize_t got = readRetrying(in.get(), buffer, sizeof buffer, nullptr);
        if (got < 0)
            throwErrno(errno, "Cannot read " + source);
        if (got == 0)
            break;
        // writeAll's result is used as an errno value, with 0 meaning every byte was written.
        if (int err = writeAll(out.get(), buffer, std::size_t(got), nullptr))
            throwErrno(err, "Cannot write " + target);
    }
    // The shipped file's read permissions, and always the owner's read and write.
    if (::fchmod(out.get(), (st.st_mode & 0666) | S_IRUSR | S_IWUSR) != 0)
        throwErrno(errno, "Cannot set the permissions of " + target);
    // close is checked on its own because a failed close can mean written data was lost. The copy
    // must not be renamed into place then.
    if (int err = out.close())
        throwErrno(err, "Cannot write " + target);
    // rename within one folder replaces the name in a single step, so a reader sees either no copy
    // or a whole one.
    if (::rename(temp.c_str(), target.c_str()) != 0)
        throwErrno(errno, "Cannot create " + target);
    // Set only after the rename succeeds. Every earlier throw leaves keep false, so the temporary
    // file is unlinked.
    tempFile.keep = true;
}

}  // namespace

std::string scrambleText(std::string_view text, std::string_view key)
{
    return transform(text, key, [](int c, int k) {
        // Sum of two codes, at most 510; above 255, 255 is subtracted. For example, 200 + 100 =
        // 300 gives 45.
        int v = c + k;
        return v > 255 ? v - 255 : v;
    });
}

std::string unscrambleText(std::string_view text, std::string_view key)
{
    return transform(text, key, [](int c, int k) {
        // Undoes the sum: 45 − 100 = −55 gives 200. A result of 0 or below has 255 added, so c ==
        // k gives 255, the code that scrambled to k.
        int v = c - k;
        return v < 1 ? v + 255 : v;
    });
}

std::string makeSnapshot(std::string_view shippedFolder, std::string_view copiesFolder,
                         const AnsiCharset& charset, char separator)
{
    const std::string folder(shippedFolder);
    std::error_code ec;
    // Any error reported by the listing aborts the record rather than storing a partial one.
    const auto names = filesInFolder(folder, "*.*", charset, ec);
    if (ec)
        throw std::system_error(ec, "Cannot list " + folder);
    std::string record;
    // With copiesFolder "/u/Samples" and names a.txt and b.csv, the record is
    // "/u/Samples/a.txt|/u/Samples/b.csv". No names gives "", and scrambling "" returns "".
    for (const auto& name : names) {
        if (!record.empty())
            record += '|';
        record += copiesFolder;
        record += separator;
        record += name;
    }
    // Throws std::overflow_error when the joined record is longer than maxScrambleLength.
    return scrambleText(record, sampleRecordKey);
}

int copyRecordedSamples(std::string_view snapshot, std::string_view shippedFolder,
                        std::string_view copiesFolder, char separator)
{
    // Only paths that start with copiesFolder followed by one separator are candidates.
    const std::string prefix = std::string(copiesFolder) + separator;
    bool folderMade = false;
    int made = 0;
    for (const std::string& path : recordedPaths(snapshot)) {
        // Skips "/u/Samples/" itself, where the name would be empty, and any path outside the
        // copies folder.
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string name = path.substr(prefix.size());
        // Names in a subfolder, "." and "..", and any path where something already exists are
        // passed over, so no existing file or folder is replaced.
        if (name.find(separator) != std::string::npos || name == "." || name == ".." || pathExists(path))
            continue;
        const std::string source = std::string(shippedFolder) + separator + name;
        // The shipped file must be a regular file, following links. A missing name leaves the copy
        // missing and the loop goes on.
        if (!isRegularFile(source))
            continue;
        // The copies folder is made only when the first copy is actually due, so nothing is
        // created when every copy exists or no source is found.
        if (!folderMade) {
            std::error_code ec;
            std::filesystem::create_directories(std::string(copiesFolder), ec);
            if (ec)
                throw std::system_error(ec, "Cannot create " + std::string(copiesFolder));
            folderMade = true;
        }
        // A throw here leaves the copies made before it in place, and their count is not returned.
        copyFile(source, path, separator);
        ++made;
    }
    return made;
}

bool namesOnlyMissingFiles(std::string_view snapshot)
{
    const std::vector<std::string> paths = recordedPaths(snapshot);
    // An empty record gives false, so a value naming nothing is never taken as a gone folder.
    return !paths.empty() && std::none_of(paths.begin(), paths.end(), pathExists);
}

std::vector<std::string> samplesToLoad(std::string_view snapshot,
                                       const std::vector<std::string>& listed)
{
    std::vector<std::string> chosen;
    // Linear search with exact byte comparison.
    const auto isRow = [](const std::vector<std::string>& rows, const std::string& path) {
        return std::find(rows.begin(), rows.end(), path) != rows.end();
    };
    // Iterates a temporary vector and moves its strings into chosen. A path recorded twice is
    // added once, because chosen is searched too.
    for (std::string& path : recordedPaths(snapshot))
        if (pathExists(path) && !isRow(listed, path) && !isRow(chosen, path))
            chosen.push_back(std::move(path));
    return chosen;
}

}  // namespace lattisaw
