// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the part writer's bytes go: a file written under a temporary name
// and renamed into place, a filter command's standard input, or nowhere (a
// dry run). A sink has at most one part in hand, begun, written and ended in
// order. Internal to the engine.

#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>

#include "split/base/spill_buffer.h"
#include "split/request/split_request.h"
#include "split/base/sys_io.h"

namespace lattisaw {

/// What went wrong in a sink: the step, and the reason without the names
/// of input and part (the writer adds them).
struct SinkError {
    SplitStep step = SplitStep::WritePart;
    std::string reason;
    bool interrupted = false;  ///< the stop cut the part short (a blocked call, a filter): not a failure
    int code = 0;              ///< the errno behind it, where there is one
};

class PartSink {
public:
    virtual ~PartSink() = default;

    /// Begins a part at path. first: the first part of the input.
    virtual bool begin(const std::string& path, bool first) = 0;
    virtual bool write(const void* data, std::size_t size) = 0;
    /// Completes the part in hand (also the one a stop cuts short). last:
    /// the input's last part.
    virtual bool end(bool last) = 0;
    /// After a failure: removes the part in hand, if any (nothing may fail here).
    virtual void abandon() = 0;

    const SinkError& error() const { return m_error; }

protected:
    bool fail(SplitStep step, std::string reason)
    {
        m_error = SinkError{step, std::move(reason), false, 0};
        return false;
    }
    /// As fail, for an errno value: the reason is its text unless given.
    bool failWith(SplitStep step, int err, std::string reason = {})
    {
        m_error = SinkError{step, reason.empty() ? errorText(err) : std::move(reason), err == EINTR, err};
        return false;
    }
    SinkError m_error;
};

/// Why the file at `name` in the folder dirFd may not be replaced by a part,
/// or empty when it may (or nothing is there): it is one of the protected
/// files (an input), a folder, a regular file the user may not write, or
/// one of the run's first parts (firstParts, may be null). The one check
/// for part files and for removing the parts of an earlier run.
std::string replaceRefusal(int dirFd, const std::string& name, const FileIdSet& protectedFiles,
                           const FirstParts* firstParts);

/// What stands at name in the folder dirFd when it is neither a regular
/// file nor a link to one: "a named pipe (FIFO)", "a link to a missing
/// file" and the like; empty for those, and when nothing is there.
std::string notARegularFile(int dirFd, const std::string& name);

/// Parts as files. Each part is written to a new file that has no name yet
/// (O_TMPFILE) or a hidden temporary one, created exclusively in the output
/// folder (never following a link); when complete it is linked under the
/// part's name if that is free, else renamed over it: a link or other file
/// at that name is replaced, never written through, and no reader sees half
/// a part under its name. A name that is one of the protected files (an
/// input), a folder, a file the user may not write, or a part this run
/// wrote for another input (see replaceRefusal) is refused before anything
/// is written (and again when the part is put in place, should one have
/// appeared meanwhile): nothing at that name is touched.
///
/// While it writes, the sink holds a lock on the input's part names in the
/// folder: an advisory lock (flock) on a hidden file named after them
/// (".log-#.txt.lock"), which the kernel drops when the process dies. A run
/// that finds the names locked fails at once; one that finds the lock file
/// left by a run that died removes that run's temporary files first. A run
/// that writes part K of N alone locks that part's name only
/// (".log-0003.txt.lock"), so that the runs of the other parts write beside it.
class FileSink : public PartSink {
public:
    FileSink(const SplitRequest& request, const FileIdSet& protectedFiles);
    /// One file alone (what a join writes), begun at path: the lock is on
    /// that name (".NAME#.lock"), and it replaces nothing but a regular file
    /// or a link to one (see notARegularFile).
    FileSink(const std::string& path, StopFlag stop, const FileIdSet& protectedFiles);
    ~FileSink() override;

    /// Whether a completed file may replace what stands at its name (it
    /// may, unless this says otherwise); when not, a name taken by then
    /// fails the file with EEXIST.
    void setReplaceExisting(bool replace) { m_replaceExisting = replace; }

    bool begin(const std::string& path, bool first) override;
    bool write(const void* data, std::size_t size) override;
    bool end(bool last) override;
    void abandon() override;

    // Many files at once, for a file per key (key_files.h). Each is created
    // under its temporary name, exclusively and never through a link, may be
    // closed and opened again through that name as the bound on open files
    // asks, and is put in place as a part is when the input ends. The
    // caller holds the descriptors; each file is named by its path.

    /// The longest name such a file may have: its temporary name carries it whole.
    static constexpr std::size_t maxKeptName = NAME_MAX - 10;
    /// Creates the file for path under its temporary name, refused as begin
    /// refuses a part. error().code is EEXIST when the file system takes
    /// the name for one this input created already (it ignores case), and
    /// EMFILE or ENFILE when no file may be opened now.
    bool create(const std::string& path, SplitStep step, UniqueFd& fd);
    /// Opens the temporary file of path again to append to it.
    bool reopen(const std::string& path, UniqueFd& fd);
    /// Why the file at path may not be replaced, or empty when it may.
    std::string refusalAt(const std::string& path);
    /// Puts the closed temporary file of path in place (see end).
    bool place(const std::string& path, SplitStep step);
    /// Removes the temporary file of path (nothing may fail here).
    void remove(const std::string& path);

private:
    /// A part on its way: its file, and the temporary name it has, if any.
    struct Pending {
        UniqueFd fd;
        std::string name;  ///< the part's name in the folder
        std::string temp;  ///< its temporary name (empty while it has none)
        SplitStep createStep = SplitStep::CreateNextPart;
    };

    /// Opens the folder (ending in a separator; empty: the current one),
    /// making those a name template asks for.
    bool openFolder(const std::string& folder, SplitStep step);
    /// Opens the folder of path; name: its file name.
    bool enter(const std::string& path, SplitStep step, std::string& name);
    /// Why the name in the open folder may not be replaced, or empty.
    std::string refusalOf(const std::string& name) const;
    /// The folder as a message names it.
    std::string folderShown() const;
    /// Opens the folder of path and takes the lock on the part names (once),
    /// and makes sure the name in it may be replaced; name: the file name.
    bool prepare(const std::string& path, SplitStep step, std::string& name);
    std::string tempNameFor(const std::string& name) const;
    /// ".lattisaw-" and a hash of the part names, for names too long to
    /// carry them (then the kind of file follows).
    std::string shortNameStem() const;
    /// Takes the lock on the part names, or fails saying who holds it.
    bool lockNames(SplitStep step);
    /// Removes the lock file and lets the lock go.
    void releaseNames();
    /// Whether a name in the folder is a temporary file of these part names.
    bool isTemporaryName(const std::string& name) const;
    /// Removes the temporary files a run that died left for these part names.
    void removeLeftovers();
    /// Links the unnamed file of p under a name; 0 or the errno.
    int linkUnnamed(const Pending& p, const std::string& name);
    /// Gives the unnamed file of p its temporary name.
    int nameTemporary(Pending& p);
    /// Puts the completed file of p under its name, closing it first.
    bool putInPlace(Pending& p, SplitStep closeStep);
    void discard(Pending& p);
    /// Records the identity of a part now in place, for the run's later inputs.
    void recordWritten(const struct stat& st, const std::string& name);

    const FileIdSet& m_protected;
    FirstParts* m_firstParts;
    std::string m_input;
    PartNameFrame m_frame;  // what every part name has around its number
    std::string m_onlyName;  // the one part's name where one part alone is written
    std::uint64_t m_onlyNumber = 0;
    bool m_oneFile = false; // the frame is one file's name, with nothing around
    StopFlag m_stop;
    std::string m_token;  // random; part of every temporary name of this input
    // With a name template, names may hold folders: made below the output
    // folder (m_root), the lock on the names taken there.
    bool m_makeFolders = false;
    std::string m_rootPrefix;  // the output folder as paths begin with it ("" or ending in '/')
    std::string m_outline;     // see nameOutline
    UniqueFd m_root;
    bool m_cleanFolders = false;       // a run that died left the lock: each folder is cleaned as it is opened
    std::set<std::string> m_cleaned;
    std::string m_folder;  // the folder of m_dir, as paths name it
    UniqueFd m_dir;
    std::string m_lockName;
    UniqueFd m_lockDir;  // the folder of the lock file
    UniqueFd m_lock;  // held while the parts are written
    bool m_unnamedFiles = true;      // O_TMPFILE works here (until it does not)
    bool m_linkByDescriptor = true;  // linkat(AT_EMPTY_PATH) is allowed (until it is not)
    bool m_replaceExisting = true;
    Pending m_current;
};

/// Parts piped into a command run by /bin/sh -c, one process per part, with
/// the part's path in the environment variable FILE. A command that stops
/// reading early is not a failure; a non-zero exit status or a signal is,
/// unless it is SIGINT or SIGTERM while the run is being stopped (the
/// terminal's Ctrl-C reaches the command too).
class FilterSink : public PartSink {
public:
    FilterSink(std::string command, StopFlag stop);
    ~FilterSink() override;

    bool begin(const std::string& path, bool first) override;
    bool write(const void* data, std::size_t size) override;
    bool end(bool last) override;
    void abandon() override;

private:
    struct Process {
        pid_t pid = -1;
        UniqueFd pipe;
        bool readerGone = false;  // the command closed its input
    };
    std::string m_command;
    StopFlag m_stop;
    Process m_current;
    bool m_sigpipeBlocked = false;
};

/// Parts written to a descriptor one after another (standard output). One
/// that is an input (a shell's >> onto it) is refused before anything is
/// written.
class StreamSink : public PartSink {
public:
    StreamSink(int fd, const FileIdSet& protectedFiles, StopFlag stop);

    bool begin(const std::string& path, bool first) override;
    bool write(const void* data, std::size_t size) override;
    bool end(bool) override { return true; }
    void abandon() override {}

private:
    int m_fd;
    const FileIdSet& m_protected;
    StopFlag m_stop;
    bool m_checked = false;
};

/// Nothing is written: the writer only counts.
class DryRunSink : public PartSink {
public:
    bool begin(const std::string&, bool) override { return true; }
    bool write(const void*, std::size_t) override { return true; }
    bool end(bool) override { return true; }
    void abandon() override {}
};

/// How part files come into being. The program uses the best way the system
/// allows; tests run every way.
enum class PartFileMethod {
    Best,           ///< an unnamed file linked by its descriptor, falling back as needed
    ProcLink,       ///< an unnamed file linked through /proc (what a user without privileges gets)
    NamedTemporary  ///< a hidden temporary file renamed into place (file systems without O_TMPFILE)
};
void setPartFileMethod(PartFileMethod method);

/// Puts a sink of its own in front of the one it is given (an observer of
/// the bytes as they reach the file or the filter).
using SinkWrapper = std::function<std::unique_ptr<PartSink>(std::unique_ptr<PartSink>)>;

class CompressingSink;

/// The sink a request asks for: files, a filter or a dry run, compressing
/// the parts when the request asks for it (in a dry run only where parts
/// are measured after compression). wrap, when given, sees each part's
/// bytes as they reach the file (after any compression); a dry run has
/// nothing to wrap. compressing, when given, is set to the compressing
/// sink, if there is one.
std::unique_ptr<PartSink> makeSink(const SplitRequest& request, const FileIdSet& protectedFiles,
                                   const SinkWrapper& wrap = {}, CompressingSink** compressing = nullptr);

}  // namespace lattisaw
