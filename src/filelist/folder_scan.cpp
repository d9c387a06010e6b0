// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <set>
#include <utility>

#include "split/base/file_id.h"

namespace lattisaw {
namespace {

// Folder paths this long (in characters) are not searched for sub-folders,
// and sub-folder names this long are not kept.
constexpr std::size_t longPathChars = 260;

/// Failures that mean "this folder cannot be read" and pass without a word.
bool isDeniedOrMissing(int err)
{
    return err == EACCES || err == EPERM || err == ENOENT || err == ENOTDIR || err == ELOOP;
}

bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

std::u32string decodeName(std::string_view s, const AnsiCharset& charset)
{
    return decodeText(s, TextFormat::Ansi, charset);
}

std::size_t charCount(std::string_view s, const AnsiCharset& charset)
{
    return isAscii(s) ? s.size() : decodeName(s, charset).size();
}

/// A control character (below 32, or 127 to 159) or "?": no name of a file
/// the scan takes holds one.
bool isNameControl(char32_t c) { return c < 32 || (c >= 127 && c <= 159) || c == '?'; }

/// True when a name holds a control character or "?". Bytes that do not
/// decode in the system's set are not control characters: such a name still
/// names its folder here.
bool hasControlChars(std::string_view name, const AnsiCharset& charset)
{
    if (isAscii(name))
        return std::any_of(name.begin(), name.end(), [](char c) { return isNameControl(static_cast<unsigned char>(c)); });
    for (char32_t c : decodeName(name, charset))
        if (!isInvalidByte(c) && isNameControl(c))
            return true;
    return false;
}

/// Name order: letter case ignored for ASCII letters, then byte order, so
/// that the order is the same on every run and every file system.
bool comesBefore(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

char32_t asciiLower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

template <class Text, class Fold>
bool globMatch(const Text& name, const Text& pattern, Fold fold)
{
    std::size_t n = 0, p = 0;
    std::size_t starP = Text::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || fold(char32_t(pattern[p])) == fold(char32_t(name[n])))) {
            ++p;
            ++n;
        } else if (starP != Text::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool wildcardMatch(std::string_view name, std::string_view pattern, const AnsiCharset& charset)
{
    if (isAscii(name) && isAscii(pattern)) {
        return globMatch(name, pattern,
                         [](char32_t c) { return asciiLower(char32_t(static_cast<unsigned char>(c))); });
    }
    return globMatch(decodeName(name, charset), decodeName(pattern, charset),
                     [](char32_t c) { return foldCase(c); });
}

std::string describe(const char* what, const std::string& path, int err)
{
    return std::string(what) + " " + path + ": " + std::system_category().message(err);
}

/// The last name of a path, trailing separators ignored.
std::string_view lastName(std::string_view path, char sep)
{
    while (path.size() > 1 && path.back() == sep)
        path.remove_suffix(1);
    auto cut = path.rfind(sep);
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool isHiddenName(std::string_view name)
{
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

/// The attribute bits of `path` relative to the folder `dirFd`; err is set
/// when they cannot be read.
std::optional<std::uint32_t> attributesAt(int dirFd, const char* path, std::string_view name,
                                          int& err)
{
    struct stat own {};
    if (::fstatat(dirFd, path, &own, AT_SYMLINK_NOFOLLOW) != 0) {
        err = errno;
        return std::nullopt;
    }
    std::uint32_t bits = 0;
    struct stat target = own;
    bool haveTarget = true;
    if (S_ISLNK(own.st_mode)) {
        bits |= fileAttribute::link;
        haveTarget = ::fstatat(dirFd, path, &target, 0) == 0;
    }
    if (haveTarget && S_ISDIR(target.st_mode))
        bits |= fileAttribute::folder;
    else if (haveTarget && S_ISREG(target.st_mode))
        bits |= fileAttribute::archive;
    if (isHiddenName(name))
        bits |= fileAttribute::hidden;
    if (haveTarget && ::faccessat(dirFd, path, W_OK, AT_EACCESS) != 0) {
        int e = errno;
        if (e == EACCES || e == EPERM || e == EROFS || e == ETXTBSY) {
            bits |= fileAttribute::readOnly;
        } else {
            err = e;
            return std::nullopt;
        }
    }
    return bits;
}

/// "*" and "*.*" (and any run of stars, with or without one ".*") match every name.
bool takesEveryName(std::string_view pattern)
{
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        pattern.remove_suffix(2);
    return !pattern.empty() && pattern.find_first_not_of('*') == std::string_view::npos;
}

bool isHiddenSystemFolder(std::uint32_t bits)
{
    constexpr std::uint32_t hiddenSystemFolder =
        fileAttribute::folder | fileAttribute::hidden | fileAttribute::system;
    return bits == hiddenSystemFolder || bits == (hiddenSystemFolder | fileAttribute::link);
}

/// What to keep while one folder is read.
struct ListingRules {
    std::string_view pattern;
    const AnsiCharset* charset = nullptr;
    const FolderScanRequest::Seams* seams = nullptr;
    const std::atomic<bool>* stopRequested = nullptr;
    char separator = nativeSeparator;
    bool matchAll = false;        ///< the pattern takes every name
    bool treeRules = false;       ///< the "~" and attribute-34 tests of the tree scan
    bool wantSubfolders = false;  ///< also collect the sub-folders
};

struct Subfolder {
    std::string name;
    FileId id;
};

/// One folder read once: the files that pass, and (when asked) the
/// sub-folders. error is the errno of a failed open or read; what was
/// gathered before it stays.
struct Listing {
    std::vector<std::string> files;
    std::vector<Subfolder> subfolders;
    std::vector<ScanFailure> fileFailures;  ///< tagged by the caller
    int error = 0;
    bool stopped = false;
};

bool stopSet(const std::atomic<bool>* flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}

class FolderReader {
public:
    FolderReader(const std::string& folderWithSep, const ListingRules& rules)
        : m_folder(folderWithSep), m_rules(rules)
    {
    }

    Listing read()
    {
        Listing out;
        if (int e = injected(0)) {
            out.error = e;
            return out;
        }
        int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            out.error = errno;
            return out;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            out.error = errno;
            ::close(fd);
            return out;
        }
        m_fd = fd;
        // Entries of a folder without search permission cannot be opened.
        m_searchable = ::faccessat(AT_FDCWD, m_folder.c_str(), X_OK, AT_EACCESS) == 0;
        std::size_t entries = 0;
        for (;;) {
            if (entries > 0) {
                if (int e = injected(entries)) {
                    out.error = e;
                    break;
                }
            }
            if ((entries & 255) == 0 && stopSet(m_rules.stopRequested)) {
                out.stopped = true;
                break;
            }
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                out.error = errno;
                break;
            }
            std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            ++entries;
            take(entry->d_name, name, entry->d_type, out);
        }
        if (::closedir(dir) != 0 && out.error == 0)
            out.error = errno;
        return out;
    }

private:
    int injected(std::size_t entriesRead) const
    {
        const auto* seams = m_rules.seams;
        return seams && seams->readError ? seams->readError(m_folder, entriesRead) : 0;
    }

    std::string pathOf(std::string_view name) const
    {
        // The folder without its trailing separator, a separator, the name.
        std::string path = m_folder.substr(0, m_folder.size() - 1);
        path += m_rules.separator;
        path += name;
        return path;
    }

    /// One entry; cName is name as a C string.
    void take(const char* cName, std::string_view name, unsigned char type, Listing& out)
    {
        struct stat target {};
        bool isFolder = false, isFile = false;
        if (type == DT_DIR) {
            isFolder = true;
        } else if (type == DT_REG) {
            isFile = m_searchable;
        } else if (type == DT_LNK || type == DT_UNKNOWN) {
            // Follow the link (or find out what the entry is).
            if (::fstatat(m_fd, cName, &target, 0) == 0) {
                isFolder = S_ISDIR(target.st_mode);
                isFile = S_ISREG(target.st_mode);
            }
        }
        if (isFolder && m_rules.wantSubfolders)
            takeSubfolder(cName, name, out);
        else if (isFile)
            takeFile(cName, name, out);
    }

    void takeSubfolder(const char* cName, std::string_view name, Listing& out)
    {
        const AnsiCharset& cs = *m_rules.charset;
        if (charCount(name, cs) >= longPathChars || hasControlChars(name, cs))
            return;
        struct stat st {};
        if (::fstatat(m_fd, cName, &st, 0) != 0 || !S_ISDIR(st.st_mode))
            return;  // gone, or not reachable: not an existing folder
        out.subfolders.push_back(
            {std::string(name), fileIdOf(st)});
    }

    void takeFile(const char* cName, std::string_view name, Listing& out)
    {
        const AnsiCharset& cs = *m_rules.charset;
        if (!m_rules.matchAll && !matchesPattern(name, m_rules.pattern, cs))
            return;
        if (m_rules.treeRules && name[0] == '~')
            return;
        if (m_rules.treeRules && isWritableHiddenFile(cName, name, out))
            return;
        out.files.emplace_back(name);
    }

    /// The attribute-34 test; a file whose attributes cannot be read is left
    /// out too (reported unless it has just gone or become unreachable).
    bool isWritableHiddenFile(const char* cName, std::string_view name, Listing& out)
    {
        constexpr std::uint32_t writableHiddenFile = fileAttribute::hidden | fileAttribute::archive;
        const auto* seams = m_rules.seams;
        if (seams && seams->attributes) {
            auto bits = seams->attributes(pathOf(name));
            return !bits || *bits == writableHiddenFile;
        }
        // Only a name starting with "." can carry the hidden bit.
        if (!isHiddenName(name))
            return false;
        int err = 0;
        auto bits = attributesAt(m_fd, cName, name, err);
        if (!bits) {
            if (!isDeniedOrMissing(err))
                out.fileFailures.push_back({describe("Cannot read the attributes of", pathOf(name), err),
                                            {}, scanStatement::fileTests});
            return true;
        }
        return *bits == writableHiddenFile;
    }

    const std::string& m_folder;
    const ListingRules& m_rules;
    int m_fd = -1;
    bool m_searchable = true;
};

class TreeScan {
public:
    explicit TreeScan(const FolderScanRequest& request) : m_request(request)
    {
        m_rules.pattern = m_request.pattern;
        m_rules.matchAll = takesEveryName(m_rules.pattern);
        m_rules.charset = &m_request.charset;
        m_rules.seams = &m_request.seams;
        m_rules.stopRequested = m_request.stopRequested;
        m_rules.separator = m_request.separator;
        m_rules.treeRules = true;
    }

    FolderScanResult run()
    {
        m_lastFlush = std::chrono::steady_clock::now();
        std::deque<std::string> folders;
        if (m_request.folder.empty())
            return std::move(m_result);  // not "the root": nothing was chosen
        try {
            const std::string start = m_request.folder + m_request.separator;
            if (auto id = fileIdOf(start))
                m_visited.insert(*id);
            folders.push_back(start);
        } catch (const std::exception& e) {
            fail(e.what(), collectorTag, scanStatement::subfolders);
            return std::move(m_result);
        }
        bool first = true;
        while (!folders.empty()) {
            if (stopSet(m_request.stopRequested)) {
                m_result.stopped = true;
                break;
            }
            std::string folder = std::move(folders.front());
            folders.pop_front();
            try {
                visit(folder, first, folders);
            } catch (const std::exception& e) {
                fail(e.what(), collectorTag, scanStatement::subfolders);
            }
            first = false;
            if (m_result.stopped)
                break;
            if (std::chrono::steady_clock::now() - m_lastFlush >= m_request.flushInterval)
                flush();
        }
        try {
            flush();
        } catch (const std::exception& e) {
            failCommand(e.what(), scanStatement::listFiles);
        }
        return std::move(m_result);
    }

private:
    /// Attributes say "hidden and system folder" (never so with the POSIX
    /// mapping, which has no system bit).
    bool isHiddenSystem(const std::string& folderWithSep) const
    {
        const auto& attributes = m_request.seams.attributes;
        if (!attributes)
            return false;
        auto bits = attributes(folderWithSep.substr(0, folderWithSep.size() - 1));
        return bits && isHiddenSystemFolder(*bits) && !isRootFolder(folderWithSep);
    }

    static bool isRootFolder(const std::string& folder)
    {
        auto id = fileIdOf(folder);
        auto root = fileIdOf("/");
        return id && root && *id == *root;
    }

    void visit(const std::string& folder, bool isStart, std::deque<std::string>& folders)
    {
        ++m_result.foldersVisited;
        ListingRules rules = m_rules;
        // A long path, or a hidden-and-system starting folder (found ones of
        // that kind never get here), is searched for files only.
        rules.wantSubfolders = charCount(folder, m_request.charset) < longPathChars &&
                               !(isStart && isHiddenSystem(folder));
        Listing listing = FolderReader(folder, rules).read();
        if (listing.stopped) {
            m_result.stopped = true;
            return;
        }
        std::sort(listing.subfolders.begin(), listing.subfolders.end(),
                  [](const Subfolder& a, const Subfolder& b) { return comesBefore(a.name, b.name); });
        for (auto& sub : listing.subfolders) {
            std::string path = folder + sub.name + m_request.separator;
            if (isHiddenSystem(path))
                continue;
            if (!m_visited.insert(sub.id).second)
                continue;  // seen already: a link back or across
            folders.push_back(std::move(path));
        }
        if (listing.error != 0) {
            if (rules.wantSubfolders && isDeniedOrMissing(listing.error))
                return;  // the folder is dropped: none of its files, no message
            if (rules.wantSubfolders) {
                // The folder stays: list its files on their own.
                ListingRules filesOnly = rules;
                filesOnly.wantSubfolders = false;
                listing = FolderReader(folder, filesOnly).read();
                if (listing.stopped) {
                    m_result.stopped = true;
                    return;
                }
            }
            if (listing.error != 0) {
                if (!isDeniedOrMissing(listing.error))
                    failCommand(describe("Cannot list the files of", folder, listing.error), scanStatement::listFiles);
                return;
            }
        }
        for (auto& f : listing.fileFailures)
            failCommand(std::move(f.description), f.statement);
        std::sort(listing.files.begin(), listing.files.end(),
                  [](const std::string& a, const std::string& b) { return comesBefore(a, b); });
        // Names hold no separator, so repairing the folder part once is enough.
        const std::string base = collapseSeparators(
            folder.substr(0, folder.size() - 1) + m_request.separator, m_request.separator);
        for (const auto& name : listing.files) {
            std::string path;
            path.reserve(base.size() + name.size());
            path += base;
            path += name;
            add(std::move(path));
        }
    }

    void add(std::string path)
    {
        m_batch.push_back(std::move(path));
        ++m_result.filesFound;
        if (m_batch.size() >= std::max<std::size_t>(m_request.batchSize, 1))
            flush();
    }

    void flush()
    {
        m_lastFlush = std::chrono::steady_clock::now();
        if (m_batch.empty())
            return;
        std::vector<std::string> batch;
        batch.swap(m_batch);
        if (m_request.onBatch)
            m_request.onBatch(std::move(batch));
    }

    void fail(std::string description, const std::string& tag, int statement)
    {
        m_result.failures.push_back({std::move(description), tag, statement});
    }

    void failCommand(std::string description, int statement)
    {
        fail(std::move(description), m_request.commandTag, m_request.commandStatement.value_or(statement));
    }

    const FolderScanRequest& m_request;
    ListingRules m_rules;
    FileIdSet m_visited;
    std::vector<std::string> m_batch;
    std::chrono::steady_clock::time_point m_lastFlush;
    FolderScanResult m_result;
};

}  // namespace

FolderScanResult scanFolderTree(const FolderScanRequest& request)
{
    try {
        return TreeScan(request).run();
    } catch (const std::exception& e) {
        FolderScanResult result;
        result.failures.push_back({e.what(), collectorTag, scanStatement::subfolders});
        return result;
    }
}

std::vector<std::string> filesInFolder(const std::string& folder, std::string_view pattern,
                                       const AnsiCharset& charset, std::error_code& ec)
{
    ec.clear();
    std::string withSep = folder;
    if (withSep.empty() || withSep.back() != nativeSeparator)
        withSep += nativeSeparator;
    ListingRules rules;
    rules.pattern = pattern;
    rules.matchAll = takesEveryName(pattern);
    rules.charset = &charset;
    Listing listing = FolderReader(withSep, rules).read();
    if (listing.error != 0) {
        if (!isDeniedOrMissing(listing.error))
            ec.assign(listing.error, std::system_category());
        return {};
    }
    return std::move(listing.files);
}

bool matchesPattern(std::string_view name, std::string_view pattern, const AnsiCharset& charset)
{
    if (wildcardMatch(name, pattern, charset))
        return true;
    // "name.*" also stands for "name" itself, so "*.*" takes names without a dot.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return wildcardMatch(name, pattern.substr(0, pattern.size() - 2), charset);
    return false;
}

bool hasBadNameChars(std::string_view name, const AnsiCharset& charset)
{
    if (charset.utf8) {
        if (isAscii(name)) {
            for (unsigned char c : name)
                if (isNameControl(c))
                    return true;
            return false;
        }
        for (char32_t c : decodeName(name, charset))
            if (isInvalidByte(c) || isNameControl(c))
                return true;
        return false;
    }
    for (unsigned char b : name)
        if (isNameControl(b) || isInvalidByte(charset.table[b]))
            return true;
    return false;
}

std::optional<std::uint32_t> fileAttributes(const std::string& path)
{
    int err = 0;
    return attributesAt(AT_FDCWD, path.c_str(), lastName(path, nativeSeparator), err);
}

}  // namespace lattisaw
