// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/output/part_sinks.h"


#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "split/base/threads.h"
#include "split/output/encoders.h"
#include "split/base/i18n.h"

// Writes the parts of a split to files in a folder, to a shell command's standard input, or to an
// open descriptor such as standard output. Each destination sits behind the same begin, write, end
// and abandon calls, and errors are recorded through fail and failWith. FileSink writes each part
// to an unnamed or hidden temporary file and only links or renames it to its name at end. Before
// that, it locks the part names against other runs and refuses names that would replace an input,
// a folder or an unwritable file. FilterSink runs /bin/sh -c for each part, with FILE set to the
// part's path, in an environment copied from environ. makeSink picks the sink and layers a wrapper
// and compression around it.
extern char** environ;

namespace lattisaw {

// ---------------------------------------------------------------------------
// FileSink

namespace {

// Draws eight characters from the 62 letters and digits; sizeof counts the terminating NUL, hence
// the minus one, so the NUL is never drawn. One token serves a sink for its whole life, and
// isTemporaryName expects exactly eight alphanumerics.
std::string randomToken()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string token;
    for (int i = 0; i < 8; ++i)
        token += alphabet[device() % (sizeof alphabet - 1)];
    return token;
}

// Read once in each FileSink constructor. Best allows unnamed files linked by their descriptor,
// NamedTemporary forces hidden named files, and any other value allows unnamed files linked only
// through /proc.
std::atomic<PartFileMethod> partFileMethod{PartFileMethod::Best};

}  // namespace

// Affects only FileSinks constructed after the call.
void setPartFileMethod(PartFileMethod method) { partFileMethod = method; }

// A name template (m_makeFolders) lets part names contain folders under the output folder
// m_rootPrefix. When the request asks for one part only, that part's name, numbered naming.start,
// narrows the lock and the leftover sweep to that single name.
FileSink::FileSink(const SplitRequest& request, const FileIdSet& protectedFiles)
    : m_protected(protectedFiles), m_firstParts(request.firstParts), m_input(request.inputPath),
      m_frame(partNameFrame(request.inputPath, request.naming, request.separator)), m_stop(request.stopRequested),
      m_token(randomToken()), m_makeFolders(!request.naming.nameTemplate.empty()),
      m_rootPrefix(joinFolder(request.outputFolder, "", request.separator)),
      m_outline(nameOutline(request.inputPath, request.naming, request.separator))
{
    // An unnamed file gets its name through /proc when it cannot be linked
    // by its descriptor; without /proc it cannot be named at all.
    const PartFileMethod method = partFileMethod;
    // begin can still turn this off when the file system rejects O_TMPFILE.
    m_unnamedFiles = method != PartFileMethod::NamedTemporary && ::access("/proc/self/fd", X_OK) == 0;
    m_linkByDescriptor = method == PartFileMethod::Best;
    if (request.rule.part > 0) {
        m_onlyNumber = request.naming.start;
        m_onlyName = partFileName(request.inputPath, m_onlyNumber, request.naming, request.separator);
    }
}

// For one file at an exact path: the frame's head is the path's base name and its tail is empty.
// As a result, isTemporaryName and the lock name match only this file, and refusalOf also requires
// a regular file at the name.
FileSink::FileSink(const std::string& path, StopFlag stop, const FileIdSet& protectedFiles)
    : FileSink(SplitRequest{}, protectedFiles)
{
    m_input = path;
    m_frame = PartNameFrame{fileNamePart(path, '/'), std::string()};
    m_oneFile = true;
    m_stop = stop;
}

// abandon runs first, while m_dir is still open, so an unfinished temporary can be unlinked in its
// folder; then the lock file is removed and the lock dropped.
FileSink::~FileSink()
{
    abandon();
    releaseNames();
}

// Keeps one open folder descriptor and reuses it while consecutive parts go to the same folder;
// folder ends with '/', as enter gives it. Example: root "out/" and folder "out/a/b/": "a" is made
// and opened in out, then "b" in a, and m_dir ends up on out/a/b/.
bool FileSink::openFolder(const std::string& folder, SplitStep step)
{
    if (m_dir && folder == m_folder)
        return true;
    if (!m_makeFolders || folder.compare(0, m_rootPrefix.size(), m_rootPrefix) != 0) {
        // An empty folder means the current one.
        int fd = openRetrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, m_stop);
        if (fd < 0)
            return failWith(step, errno);
        m_dir.reset(fd);
        m_folder = folder;
        return true;
    }
    // The folders a name template makes: one level at a time, each made
    // and opened in the one above it, never through a link at its name.
    if (!m_root) {
        const int fd = openRetrying(m_rootPrefix.empty() ? "." : m_rootPrefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC,
                                    0, m_stop);
        if (fd < 0)
            return failWith(step, errno);
        m_root.reset(fd);
    }
    // A duplicate, so replacing at while walking down never closes m_root, which stays open for
    // later folders.
    UniqueFd at(::fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0));
    if (!at)
        return failWith(step, errno);
    std::string made = m_rootPrefix;
    for (std::size_t from = m_rootPrefix.size(); from < folder.size();) {
        // The folder ends with '/', so each component has its slash, and from steps past it to the
        // next component.
        const std::size_t slash = folder.find('/', from);
        const std::string name = folder.substr(from, slash - from);
        made += name + "/";
        // EEXIST is accepted, since an earlier part or run may have made the folder; whether it
        // really is a folder is settled by the O_NOFOLLOW | O_DIRECTORY open below.
        if (::mkdirat(at.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
            return failWith(step, errno,
                            formatMessage(_("cannot create the folder %1: %2"), made, errorText(errno)));
        const int fd = openAtRetrying(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0, m_stop);
        if (fd < 0) {
            const int err = errno;
            return failWith(step, err,
                            err == ELOOP || err == ENOTDIR
                                ? formatMessage(_("%1 is not a folder (a link or a file stands at its name), so "
                                                  "nothing is written into it"),
                                                made)
                                : formatMessage(_("cannot open the folder %1: %2"), made, errorText(err)));
        }
        at.reset(fd);
        from = slash + 1;
    }
    m_dir = std::move(at);
    m_folder = folder;
    // Once a stale lock was found, each template folder is swept for leftover temporaries on its
    // first opening; m_cleaned limits each folder to one sweep.
    if (m_cleanFolders && m_cleaned.insert(folder).second)
        removeLeftovers();
    return true;
}

// Trailing slashes are trimmed but a lone "/" is kept, and an empty folder shows as "."; "out/a//"
// shows as "out/a".
std::string FileSink::folderShown() const
{
    std::string folder = m_folder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.empty() ? std::string(".") : escapeForDisplay(folder);
}

// Part "log-007.txt" with token "Ab3dE9xZ" gives ".log-007.txt.Ab3dE9xZ". A name longer than
// NAME_MAX falls back to the hashed stem, "-" and the token, which isTemporaryName also accepts.
std::string FileSink::tempNameFor(const std::string& name) const
{
    // Hidden, so that listings and globs of part names pass it over.
    std::string temp = "." + name + "." + m_token;
    return temp.size() > NAME_MAX ? shortNameStem() + "-" + m_token : temp;
}

// Hashes the name pattern rather than a part's name, so every part of this split shares the stem.
// With a template the outline is hashed, otherwise head and tail joined by '/', and the 64-bit
// result is printed as 16 hex digits.
std::string FileSink::shortNameStem() const
{
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (unsigned char c : m_makeFolders ? m_outline : m_frame.head + '/' + m_frame.tail)
        hash = (hash ^ c) * 1099511628211ULL;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(".lattisaw-") + hex;
}

// Decides whether a hidden name belongs to this split's temporaries, so that removeLeftovers
// deletes nothing else. Example: head "log-", tail ".txt" and name ".log-007.txt.Ab3dE9xZ". The
// token sits in the last eight characters, tailAt points at ".txt", and the middle "007" uses only
// allowed characters, so the name is accepted.
bool FileSink::isTemporaryName(const std::string& name) const
{
    // "." + a part name + "." + a token, or the short stem + "-" + a token.
    // Between a part name's head and tail stands its number, or the escaped
    // key of a key's file (letters, digits, . _ - + %; nothing for the empty key).
    constexpr std::size_t tokenSize = 8;
    auto isToken = [&](std::size_t at) {
        return name.size() == at + tokenSize &&
               std::all_of(name.begin() + std::ptrdiff_t(at), name.end(), [](unsigned char c) { return std::isalnum(c); });
    };
    if (!m_onlyName.empty())  // the short stem is every part's: only the one part's own name tells
        return name.compare(0, m_onlyName.size() + 2, "." + m_onlyName + ".") == 0 && isToken(m_onlyName.size() + 2);
    // Any name with the shared stem belongs to this split, whichever part it came from.
    const std::string stem = shortNameStem() + "-";
    if (name.compare(0, stem.size(), stem) == 0)
        return isToken(stem.size());
    const std::string& head = m_frame.head;
    const std::string& tail = m_frame.tail;
    // The shortest possible name is the dot, head, tail, separating dot and token, with an empty
    // middle.
    if (name.size() < 1 + head.size() + tail.size() + 1 + tokenSize || name[0] != '.' ||
        name.compare(1, head.size(), head) != 0)
        return false;
    const std::size_t tokenAt = name.size() - tokenSize;
    const std::size_t tailAt = tokenAt - 1 - tail.size();
    // tailAt below 1 + head.size() means head and tail would overlap. A single file has no number
    // or key, so its middle must be empty.
    if (!isToken(tokenAt) || name[tokenAt - 1] != '.' || tailAt < 1 + head.size() ||
        name.compare(tailAt, tail.size(), tail) != 0 || (m_oneFile && tailAt != 1 + head.size()))
        return false;
    return std::all_of(name.begin() + std::ptrdiff_t(1 + head.size()), name.begin() + std::ptrdiff_t(tailAt),
                       [](unsigned char c) { return std::isalnum(c) || std::strchr("._-+%", c); });
}

// Takes an exclusive flock on a lock file beside the parts, so two runs cannot write the same part
// names at once. The lock name derives from the name pattern, or from the one part's name, so runs
// with other patterns are not blocked. names is the pattern shown in messages, with '*' where
// numbers or keys go.
bool FileSink::lockNames(SplitStep step)
{
    // With a name template the lock is on its names in the output folder;
    // part K of N alone locks its own name only.
    const int dir = m_makeFolders ? m_root.get() : m_dir.get();
    // Duplicated so that releaseNames can still reach the lock file after m_dir has moved to
    // another folder.
    m_lockDir.reset(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (!m_lockDir)
        return failWith(step, errno);
    const std::string only = m_onlyName.empty() ? "" : "-" + std::to_string(m_onlyNumber);
    // Head "log-" and tail ".txt" give ".log-#.txt.lock"; part 3 alone gives its own name with a
    // leading dot and ".lock".
    if (m_makeFolders)
        m_lockName = shortNameStem() + only + ".lock";
    else
        m_lockName = m_onlyName.empty() ? "." + m_frame.head + "#" + m_frame.tail + ".lock" : "." + m_onlyName + ".lock";
    // A name too long for the folder falls back to the hashed stem, still keeping the one part's
    // number.
    if (m_lockName.size() > NAME_MAX)
        m_lockName = shortNameStem() + only + ".lock";
    std::string names = m_onlyName.empty() ? m_frame.head + "*" + m_frame.tail : m_onlyName;
    if (m_makeFolders && m_onlyName.empty()) {
        names = m_outline;
        for (const std::string_view field : {std::string_view("{n}"), std::string_view("{key}")})
            for (std::size_t at = names.find(field); at != std::string::npos; at = names.find(field, at))
                names.replace(at, field.size(), "*");
    }
    const auto failToLock = [&](int err) {
        // A folder the user may not write in: the lock is the first thing made there.
        if (err == EACCES || err == EPERM || err == EROFS)
            return failWith(step, err, formatMessage(_("cannot write in %1: %2"), folderShown(), errorText(err)));
        return failWith(step, err,
                        formatMessage(_("cannot lock the part names %1 here (%2): %3"), names, m_lockName, errorText(err)));
    };
    // The file at the name may be removed by the run that held it as we
    // open it: then the lock we get is on a file no other run can find.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Up to 16 tries; each retry follows a lock file that was removed or replaced between
        // opening and checking it.
        bool leftBehind = false;
        // O_EXCL tells whether the file was already there. If it was, and the lock below is then
        // won without contention, a run left it behind without removing it (leftBehind).
        int fd = ::openat(m_lockDir.get(), m_lockName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            leftBehind = true;
            // O_NONBLOCK keeps the open from waiting on something other than a regular file at the
            // name; the S_ISREG check below then refuses it.
            fd = ::openat(m_lockDir.get(), m_lockName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == EACCES)  // another user's: a lock needs no more than reading
                fd = ::openat(m_lockDir.get(), m_lockName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            // The holder removed it between the two opens, so start over.
            if (fd < 0 && errno == ENOENT)
                continue;
        }
        if (fd < 0)
            return failToLock(errno);
        UniqueFd lock(fd);
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode))
            return fail(step, formatMessage(_("cannot lock the part names %1 here: %2 is not a regular file"), names,
                                            m_lockName));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                char text[32] = {};
                // The holder's process id, stored as decimal text, is read for the message only;
                // an empty or unreadable file gives 0 and a message without a number.
                const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
                const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
                if (m_oneFile) {
                    const std::string file = escapeForDisplay(m_folder + m_frame.head);
                    return fail(step, pid > 0 ? formatMessage(_("another run (process %1) is writing %2"), pid, file)
                                              : formatMessage(_("another run is writing %1"), file));
                }
                return fail(step, pid > 0 ? formatMessage(_("another run (process %1) is writing parts named %2 in "
                                                            "this folder"),
                                                          pid, names)
                                          : formatMessage(_("another run is writing parts named %1 in this folder"),
                                                          names));
            }
            // These three errors mean the file system offers no flock; any other error fails.
            if (errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL)
                return failToLock(errno);
            // A file system without locks: the parts are written as they were before locks.
        }
        // The lock counts only while the name still leads to the locked file; otherwise its holder
        // removed it, and perhaps another run made a new one.
        struct stat named {};
        if (::fstatat(m_lockDir.get(), m_lockName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            fileIdOf(named) != fileIdOf(held))
            continue;
        // Who holds the lock, for another run's message only: a failure to
        // say so (a file of another user) changes nothing.
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0)
            static_cast<void>(::pwrite(fd, pid.data(), pid.size(), 0));
        m_lock = std::move(lock);
        // Only now, with the lock held, is it known that the found lock file had no live holder,
        // so its temporaries can be swept.
        if (leftBehind) {
            removeLeftovers();
            // The folders of a name template are cleaned as they are opened.
            m_cleanFolders = m_makeFolders;
            m_cleaned.insert(m_folder);
        }
        return true;
    }
    return fail(step, formatMessage(_("cannot lock the part names %1 here: %2 keeps changing"), names, m_lockName));
}

// The lock file is unlinked only if the name still leads to the file held, so another run's newer
// lock file is left alone. It is unlinked before the lock is dropped, and a run that opened it
// meanwhile fails its identity check and tries again.
void FileSink::releaseNames()
{
    if (!m_lock)
        return;
    struct stat held {}, named {};
    if (::fstat(m_lock.get(), &held) == 0 &&
        ::fstatat(m_lockDir.get(), m_lockName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        fileIdOf(named) == fileIdOf(held))
        ::unlinkat(m_lockDir.get(), m_lockName.c_str(), 0);
    m_lock.reset();  // the lock goes with the descriptor
    m_lockDir.reset();
}

// Reads the folder through a fresh descriptor, because fdopendir takes ownership of it and
// closedir closes it, while m_dir stays open. Only hidden names that isTemporaryName accepts are
// unlinked, and unlink failures are ignored.
void FileSink::removeLeftovers()
{
    // The lock file was there, unlocked: the run that made it died before
    // it could remove it, and perhaps its temporary files.
    const int fd = ::openat(m_dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!folder) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name[0] == '.' && isTemporaryName(name))
            ::unlinkat(m_dir.get(), name.c_str(), 0);
    }
    ::closedir(folder);
}

// Returns why a part may not take this name, or an empty string when the name is free or may be
// replaced. Identity and folder checks follow a link to its target, so a link to an input is
// refused. The write check applies only to a regular file at the name itself, since replacing a
// link does not write through it. The checks run in this order: inputs, parts this run wrote,
// folders, write access.
std::string replaceRefusal(int dirFd, const std::string& name, const FileIdSet& protectedFiles,
                           const FirstParts* firstParts)
{
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    struct stat target = st;
    if (S_ISLNK(st.st_mode) && ::fstatat(dirFd, name.c_str(), &target, 0) != 0)
        target = st;  // a dangling link: replaced like any other name
    const FileId id = fileIdOf(target);
    if (protectedFiles.count(id))
        return _("it would overwrite an input file");
    if (firstParts) {
        if (auto written = firstParts->find(id); written != firstParts->end())
            return formatMessage(_("it would replace %1, a part of %2 written by this run"), written->second.part,
                                 written->second.input);
    }
    if (S_ISDIR(target.st_mode))
        return errorText(EISDIR);
    if (S_ISREG(st.st_mode) && ::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0)
        return errorText(errno);
    return {};
}

// Describes what stands at the name when it is not a regular file; it returns empty when nothing
// is there, or when the name is or links to a regular file.
std::string notARegularFile(int dirFd, const std::string& name)
{
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    const bool link = S_ISLNK(st.st_mode);
    if (link && ::fstatat(dirFd, name.c_str(), &st, 0) != 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? std::string(_("a link to a missing file"))
                   : formatMessage(_("a link that cannot be followed (%1)"), errorText(errno));
    if (S_ISREG(st.st_mode))
        return {};
    // N_ marks the strings for translation; _ translates the chosen one when it is returned.
    struct Kind {
        bool (*is)(mode_t);
        const char* itself;
        const char* linkedTo;
    };
    static const Kind kinds[] = {
        {[](mode_t m) { return S_ISDIR(m); }, N_("a folder"), N_("a link to a folder")},
        {[](mode_t m) { return S_ISCHR(m); }, N_("a character device"), N_("a link to a character device")},
        {[](mode_t m) { return S_ISBLK(m); }, N_("a block device"), N_("a link to a block device")},
        {[](mode_t m) { return S_ISFIFO(m); }, N_("a named pipe (FIFO)"), N_("a link to a named pipe (FIFO)")},
        {[](mode_t m) { return S_ISSOCK(m); }, N_("a socket"), N_("a link to a socket")},
    };
    for (const Kind& kind : kinds)
        if (kind.is(st.st_mode))
            return _(link ? kind.linkedTo : kind.itself);
    return link ? _("a link to something other than a regular file") : _("something other than a regular file");
}

// Only in single-file mode is a non-regular target refused; parts still refuse inputs, folders and
// unwritable files.
std::string FileSink::refusalOf(const std::string& name) const
{
    std::string refusal = replaceRefusal(m_dir.get(), name, m_protected, m_firstParts);
    if (refusal.empty() && m_oneFile)
        if (const std::string what = notARegularFile(m_dir.get(), name); !what.empty())
            refusal = formatMessage(_("it is %1, and only a regular file is replaced"), what);
    return refusal;
}

// Lets a caller ask in advance whether a part could go to path, without taking the lock; a folder
// that cannot be opened yields its error text instead.
std::string FileSink::refusalAt(const std::string& path)
{
    std::string name;
    if (!enter(path, SplitStep::CreateNextPart, name))
        return m_error.reason;
    return refusalOf(name);
}

// Splits at the last '/', keeping the slash with the folder: "out/a/p.1" gives "out/a/" and "p.1",
// and a bare name gives an empty folder, the current one.
bool FileSink::enter(const std::string& path, SplitStep step, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return openFolder(folder, step);
}

// The lock is taken once, on the first part, after its folder is open, since lockNames needs m_dir
// or m_root.
bool FileSink::prepare(const std::string& path, SplitStep step, std::string& name)
{
    if (!enter(path, step, name) || (!m_lock && !lockNames(step)))
        return false;
    // Decide before anything is written: a part never replaces an input, a
    // folder or a file the user may not write.
    if (std::string refusal = refusalOf(name); !refusal.empty())
        return fail(step, refusal);
    return true;
}

// The part goes to an unnamed O_TMPFILE file where possible, else to a hidden name made with
// O_EXCL, so a half-written part never shows under its real name; end puts it in place.
bool FileSink::begin(const std::string& path, bool first)
{
    const SplitStep step = first ? SplitStep::CreateFirstPart : SplitStep::CreateNextPart;
    std::string name;
    if (!prepare(path, step, name))
        return false;

    // Here fd below zero means "no unnamed file yet"; a failed O_TMPFILE open on an unsupported
    // file system also leaves it there, so the named path below takes over.
    int fd = -1;
    if (m_unnamedFiles) {
        fd = openAtRetrying(m_dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666, m_stop);
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
            m_unnamedFiles = false;  // not on this file system: named temporary files instead
        else if (fd < 0)
            return failWith(step, errno);
    }
    std::string temp;
    if (fd < 0) {
        temp = tempNameFor(name);
        fd = openAtRetrying(m_dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666,
                            m_stop);
        if (fd < 0)
            return failWith(step, errno);
    }
    m_current.fd.reset(fd);
    m_current.name = std::move(name);
    m_current.temp = std::move(temp);
    m_current.createStep = step;
    return true;
}

// A nonzero result from writeAll is an errno value.
bool FileSink::write(const void* data, std::size_t size)
{
    if (int err = writeAll(m_current.fd.get(), data, size, m_stop))
        return failWith(SplitStep::WritePart, err);
    return true;
}

// Returns 0 or an errno value. ENOENT or EPERM from the descriptor link switches this sink to
// /proc for good; other errors, such as EEXIST for a taken name, are returned as they are.
int FileSink::linkUnnamed(const Pending& p, const std::string& name)
{
    // By the descriptor itself where that is allowed (it needs a capability
    // root has), else through /proc.
    if (m_linkByDescriptor) {
        if (::linkat(p.fd.get(), "", m_dir.get(), name.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM)
            return errno;
        m_linkByDescriptor = false;
    }
    char proc[40];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", p.fd.get());
    return ::linkat(AT_FDCWD, proc, m_dir.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Gives an unnamed file a hidden name so it can then be renamed over an existing file, which
// linkat cannot do.
int FileSink::nameTemporary(Pending& p)
{
    std::string temp = tempNameFor(p.name);
    if (int err = linkUnnamed(p, temp))
        return err;
    p.temp = std::move(temp);
    return 0;
}

// Closes the file first, then removes its temporary name if it has one; an unnamed file disappears
// with its last descriptor. Unlink errors are ignored.
void FileSink::discard(Pending& p)
{
    p.fd.reset();
    if (!p.temp.empty())
        ::unlinkat(m_dir.get(), p.temp.c_str(), 0);
    p.temp.clear();
}

// Moves a finished part to its name. An unnamed file is linked straight at the name; if the name
// is taken and replacing is allowed, it first gets a temporary name and takes the rename path
// below. The close is checked before any rename, so a failed close never leaves the part under its
// name.
bool FileSink::putInPlace(Pending& p, SplitStep closeStep)
{
    if (p.temp.empty()) {
        // Unnamed: linked under its name if that is free (the usual case:
        // one link, no rename).
        int err = linkUnnamed(p, p.name);
        if (err == 0) {
            // A close error after linking means the content may be incomplete, so the new name is
            // removed again.
            if ((err = p.fd.close())) {
                ::unlinkat(m_dir.get(), p.name.c_str(), 0);
                return failWith(closeStep, err);
            }
            return true;
        }
        if (err != EEXIST || !m_replaceExisting || (err = nameTemporary(p)) != 0) {
            discard(p);
            return failWith(closeStep, err);
        }
    }
    // From here the part has a temporary name. The no-replace rename is tried first even when
    // replacing is allowed, so a free name needs no further check.
    if (int err = p.fd.close()) {
        discard(p);
        return failWith(closeStep, err);
    }
    // Something stands at the name: it is replaced, unless it may not be.
    if (::renameat2(m_dir.get(), p.temp.c_str(), m_dir.get(), p.name.c_str(), RENAME_NOREPLACE) == 0) {
        p.temp.clear();
        return true;
    }
    // Without replacing, any failure of that rename ends the part, EEXIST included.
    if (!m_replaceExisting) {
        // Where the file system cannot rename without replacing, a link
        // does the same (it fails on a taken name).
        int err = errno;
        if (err == EINVAL) {
            if (::linkat(m_dir.get(), p.temp.c_str(), m_dir.get(), p.name.c_str(), 0) == 0) {
                // The part now has both names; discard drops the temporary one and leaves the part
                // under its name.
                discard(p);
                return true;
            }
            err = errno;
        }
        discard(p);
        return failWith(closeStep, err);
    }
    // Checked again here, not only in prepare, because an input, a folder or an earlier part may
    // have taken the name since. The refusal is reported under the step that created the part.
    if (std::string refusal = refusalOf(p.name); !refusal.empty()) {
        discard(p);
        return fail(p.createStep, refusal);
    }
    if (::renameat(m_dir.get(), p.temp.c_str(), m_dir.get(), p.name.c_str()) != 0) {
        const int err = errno;
        discard(p);
        return failWith(closeStep, err);
    }
    p.temp.clear();
    return true;
}

// Keyed by the file's identity, so that later inputs of the same run are refused from replacing
// this part.
void FileSink::recordWritten(const struct stat& st, const std::string& name)
{
    if (m_firstParts)
        (*m_firstParts)[fileIdOf(st)] = WrittenPart{m_input, m_folder + name};
}

// Only the first part of an input is recorded. Its identity is taken with fstat before putInPlace
// closes the descriptor; linking and renaming keep the inode, so the identity still holds
// afterwards.
bool FileSink::end(bool last)
{
    // The first part's identity, for the run's later inputs (see FirstParts).
    struct stat st {};
    const bool first = m_current.createStep == SplitStep::CreateFirstPart && m_firstParts &&
                       ::fstat(m_current.fd.get(), &st) == 0;
    if (!putInPlace(m_current, last ? SplitStep::CloseLastPart : SplitStep::ClosePart))
        return false;
    if (first)
        recordWritten(st, m_current.name);
    return true;
}

// Does nothing when no part file is open.
void FileSink::abandon()
{
    if (m_current.fd)
        discard(m_current);
}

// Unlike begin, this hands the caller the descriptor of a hidden named temporary; the caller
// writes it, may reopen it, and later finishes it with place or drops it with remove. Only the
// temporary name ties these calls together, so the same path must be given each time.
bool FileSink::create(const std::string& path, SplitStep step, UniqueFd& fd)
{
    std::string name;
    if (!prepare(path, step, name))
        return false;
    const std::string temp = tempNameFor(name);
    const int created =
        openAtRetrying(m_dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666, m_stop);
    if (created < 0)
        return failWith(step, errno);
    fd.reset(created);
    return true;
}

// Does no locking or refusal check, which create already did.
bool FileSink::reopen(const std::string& path, UniqueFd& fd)
{
    std::string name;
    if (!enter(path, SplitStep::WritePart, name))
        return false;
    const std::string temp = tempNameFor(name);
    // O_APPEND puts new writes after the existing content; without O_CREAT the open fails if the
    // temporary is gone.
    const int opened = openAtRetrying(m_dir.get(), temp.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0, m_stop);
    if (opened < 0)
    {
        const int err = errno;
        return failWith(SplitStep::WritePart, err, formatMessage(_("cannot open it again: %1"), errorText(err)));
    }
    fd.reset(opened);
    return true;
}

// Finishes a file made by create. The Pending has no descriptor but a temporary name, so
// putInPlace goes straight to the rename; the file's identity is read from the temporary name
// beforehand.
bool FileSink::place(const std::string& path, SplitStep step)
{
    std::string name;
    if (!enter(path, step, name))
        return false;
    // CreateNextPart is the step under which a late refusal is reported.
    Pending p{UniqueFd(), name, tempNameFor(name), SplitStep::CreateNextPart};
    struct stat st {};
    const bool known = m_firstParts && ::fstatat(m_dir.get(), p.temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!putInPlace(p, step))
        return false;
    // Every key's file, for the run's later inputs: their keys differ from this input's.
    if (known)
        recordWritten(st, name);
    return true;
}

// A Pending without a descriptor makes discard only unlink the temporary name.
void FileSink::remove(const std::string& path)
{
    std::string name;
    if (!enter(path, SplitStep::WritePart, name))
        return;
    Pending p{UniqueFd(), name, tempNameFor(name), SplitStep::CreateNextPart};
    discard(p);
}

// ---------------------------------------------------------------------------
// FilterSink

FilterSink::FilterSink(std::string command, StopFlag stop) : m_command(std::move(command)), m_stop(stop)
{
    // A command that stops reading must not end this process: writes to its
    // pipe then fail with EPIPE instead of raising SIGPIPE.
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t old;
    // m_sigpipeBlocked is set only if this call changed the mask, so the destructor unblocks
    // SIGPIPE only when it was unblocked before. The mask belongs to the calling thread, and
    // SIGPIPE goes to the thread that wrote.
    if (::pthread_sigmask(SIG_BLOCK, &pipeOnly, &old) == 0 && !sigismember(&old, SIGPIPE))
        m_sigpipeBlocked = true;
}

// Waits for any running command before restoring the signal mask.
FilterSink::~FilterSink()
{
    abandon();
    if (m_sigpipeBlocked) {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        const timespec now{0, 0};
        // A SIGPIPE raised while blocked stays pending and would end the process once unblocked.
        // sigtimedwait with a zero timeout takes each pending one first.
        while (::sigtimedwait(&pipeOnly, nullptr, &now) == SIGPIPE) {
        }
        ::pthread_sigmask(SIG_UNBLOCK, &pipeOnly, nullptr);
    }
}

// Both pipe ends are close-on-exec. The child gets the read end only as standard input through
// dup2, which clears that flag on the copy.
bool FilterSink::begin(const std::string& path, bool)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(SplitStep::RunFilter, formatMessage(_("cannot run the filter command: %1"), errorText(errno)));
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);

    // Any FILE already in the environment is dropped, so the command sees exactly one FILE, the
    // part's path.
    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "FILE=", 5) != 0)
            environment.emplace_back(*e);
    environment.push_back("FILE=" + path);
    std::vector<char*> envp;
    // envp points into environment's strings, which stay alive until posix_spawn returns.
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {"sh", "-c", m_command.c_str(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readEnd.get(), STDIN_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The command gets the signal state a shell would give it: SIGPIPE at
    // its default, nothing blocked.
    sigset_t none, pipeOnly;
    sigemptyset(&none);
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipeOnly);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn returns its error rather than setting errno.
    int err = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char* const*>(argv), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return fail(SplitStep::RunFilter, formatMessage(_("cannot run the filter command: %1"), errorText(err)));

    // readEnd closes when begin returns, leaving the child as the pipe's only reader, so writes
    // fail with EPIPE once it exits.
    m_current = Process{pid, std::move(writeEnd), false};
    return true;
}

// After the command stops reading, the rest of the part is dropped and counted as written; the
// exit status in end decides success.
bool FilterSink::write(const void* data, std::size_t size)
{
    if (m_current.readerGone)
        return true;
    int err = writeAll(m_current.pipe.get(), data, size, m_stop);
    // EPIPE arrives here instead of SIGPIPE because the constructor blocked that signal.
    if (err == EPIPE) {
        m_current.readerGone = true;  // what the command did not read is its own choice
        return true;
    }
    if (err)
        return failWith(SplitStep::RunFilter, err,
                        formatMessage(_("cannot write to the filter command: %1"), errorText(err)));
    return true;
}

bool FilterSink::end(bool last)
{
    const SplitStep step = last ? SplitStep::CloseLastPart : SplitStep::ClosePart;
    // Without this close, a command that reads to the end of its input would never exit and
    // waitpid would wait forever.
    m_current.pipe.close();  // the command sees the end of its input
    int status = 0;
    pid_t pid = std::exchange(m_current.pid, -1);
    // waitpid is retried only on EINTR.
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return fail(step, formatMessage(_("cannot wait for the filter command: %1"), errorText(errno)));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (WIFEXITED(status))
        return fail(SplitStep::RunFilter,
                    formatMessage(_("the filter command exited with status %1"), WEXITSTATUS(status)));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // Gives the name without "SIG", such as "TERM" for 15, or null for a number without a
        // name.
        const char* name = ::sigabbrev_np(signal);
        fail(SplitStep::RunFilter,
             name ? formatMessage(_("the filter command was ended by signal %1 (SIG%2)"), signal, name)
                  : formatMessage(_("the filter command was ended by signal %1"), signal));
        // Ctrl-C in a terminal reaches the command too: ended by the signal
        // that stops the run, it is part of that stop, not a failure.
        m_error.interrupted = (signal == SIGINT || signal == SIGTERM) && stopRequested(m_stop);
        return false;
    }
    return fail(SplitStep::RunFilter, _("the filter command failed"));
}

// Waits without looking at the status; calling it again does nothing more, as pid is then -1.
void FilterSink::abandon()
{
    // The command sees the end of its input and is waited for: no process
    // outlives the split.
    m_current.pipe.reset();
    int status = 0;
    while (m_current.pid > 0 && ::waitpid(m_current.pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_current.pid = -1;
}

// ---------------------------------------------------------------------------
// StreamSink

StreamSink::StreamSink(int fd, const FileIdSet& protectedFiles, StopFlag stop)
    : m_fd(fd), m_protected(protectedFiles), m_stop(stop)
{
}

// Checked on the first begin only: a descriptor on a regular file that is an input is refused,
// while pipes and terminals are not compared. Later parts continue on the same descriptor.
bool StreamSink::begin(const std::string&, bool first)
{
    const SplitStep step = first ? SplitStep::CreateFirstPart : SplitStep::CreateNextPart;
    if (!m_checked) {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            return failWith(step, errno);
        if (S_ISREG(st.st_mode) && m_protected.count(fileIdOf(st)))
            return fail(step, _("it would overwrite an input file"));
        m_checked = true;
    }
    return true;
}

bool StreamSink::write(const void* data, std::size_t size)
{
    if (int err = writeAll(m_fd, data, size, m_stop))
        return failWith(SplitStep::WritePart, err);
    return true;
}

// Layers from the outside in: compression, then the optional wrapper, then the real sink. A dry
// run that measures sizes before compression returns a bare DryRunSink. When sizes are measured
// after compression, the dry run keeps compression so its output can be counted, but gets no
// wrapper.
std::unique_ptr<PartSink> makeSink(const SplitRequest& request, const FileIdSet& protectedFiles,
                                   const SinkWrapper& wrap, CompressingSink** compressing)
{
    std::unique_ptr<PartSink> sink;
    const Compression compression = request.naming.compression;
    switch (request.output) {
    case PartOutput::DryRun:
        // It counts the bytes before compression, unless parts are measured after it.
        if (!request.rule.compressedSize || !canCompressParts(compression))
            return std::make_unique<DryRunSink>();
        sink = std::make_unique<DryRunSink>();
        break;
    case PartOutput::Filter: sink = std::make_unique<FilterSink>(request.filterCommand, request.stopRequested); break;
    case PartOutput::Files: sink = std::make_unique<FileSink>(request, protectedFiles); break;
    case PartOutput::StandardOutput:
        sink = std::make_unique<StreamSink>(STDOUT_FILENO, protectedFiles, request.stopRequested);
        break;
    }
    if (wrap && request.output != PartOutput::DryRun)
        sink = wrap(std::move(sink));
    // Compressed before a wrapper sees them: a checksum list holds the files as written.
    if (canCompressParts(compression)) {
        // *compressing, when asked for, points at this sink, which the returned sink owns; without
        // compression it is left untouched.
        auto compressed = std::make_unique<CompressingSink>(std::move(sink), compression, request.compressionLevel,
                                                            threadsFor(request.threads), request.rule.compressedSize);
        if (compressing)
            *compressing = compressed.get();
        sink = std::move(compressed);
    }
    return sink;
}

}  // namespace lattisaw
