// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/checksums/join.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "split/input/decoders.h"
#include "split/base/file_id.h"
#include "split/base/i18n.h"
#include "split/output/part_sinks.h"
#include "split/checksums/sha256.h"
#include "split/request/naming.h"

namespace lattisaw {

namespace {

constexpr std::size_t defaultBufferSize = 256 * 1024;
/// The most a part of a list whose parts do not join may hold beyond its
/// share of the input: the line end -s gives a part that ends within a line
/// (CR LF in UTF-32).
constexpr std::uint64_t maxGivenLineEnd = 8;

std::string joinPath(const std::string& folder, const std::string& name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != nativeSeparator)
        path += nativeSeparator;
    return collapseSeparators(path + name);
}

/// After the last part line: the list ended where its head says.
std::optional<std::string> countProblem(const ChecksumListReader& list, std::uint64_t listed)
{
    if (list.problem())
        return *list.problem();
    if (listed == list.head().parts)
        return std::nullopt;
    return formatMessage(_("%1: it names %2 part(s), and its head says %3: the list was changed"), list.shownPath(),
                         listed, list.head().parts);
}

/// Why the index-th line of the list does not name the part the split
/// wrote as its index-th: a line was removed, added or moved, or there are
/// more than the head says (then the rest of the list is counted, unread).
std::optional<std::string> lineProblem(ChecksumListReader& list, std::uint64_t index, const ListedPart& listed)
{
    const ChecksumListHead& head = list.head();
    if (index > head.parts) {
        ListedPart more;
        while (list.next(more))
            ++index;
        return countProblem(list, index);
    }
    if (head.byKey)  // named by key: any order of names is the split's
        return std::nullopt;
    const std::string expected = partFileName(head.input, head.naming.start + index - 1, head.naming);
    if (listed.name == expected)
        return std::nullopt;
    return formatMessage(_("%1, line %2: names %3 where part %4 of the split, %5, belongs: the list was changed"),
                         list.shownPath(), listed.line, escapeForDisplay(listed.name), index,
                         escapeForDisplay(expected));
}

/// One pass over the listed parts: each read once and hashed; the bytes
/// that belong to the joined input (the first part whole, the others after
/// their mark and header; compressed parts decompressed first) hashed too,
/// on a second thread, and handed to an output, if any.
///
/// No part is read further than the list's head allows: the text of the
/// parts up to the k-th is at most the input's size, the mark and header of
/// each part after the first (and for parts that do not join, a given line
/// end each). Only intact parts count towards it, so a changed part never
/// makes a later intact one look long; a part that passes it is changed,
/// and is read no further (a sparse file, a decompression bomb).
class PartsPass {
public:
    /// Writes joined bytes; false ends the pass.
    using Output = std::function<bool(const void* data, std::size_t size)>;

    PartsPass(const CheckRequest& request, const ChecksumListHead& head, Output output = {})
        : m_request(request), m_overhead(head.partOverhead()), m_size(head.size),
          m_givenLineEnd(head.joinable() ? 0 : maxGivenLineEnd), m_output(std::move(output)),
          m_bufferSize(request.bufferSize ? request.bufferSize : defaultBufferSize),
          m_buffer(new unsigned char[m_bufferSize]), m_compression(head.naming.compression),
          m_missingMark(head.markPlace == MarkPlace::None ? head.mark : std::string())
    {
        if (m_compression != Compression::None)
            m_text.reset(new unsigned char[m_bufferSize]);
        m_progress.parts = head.parts;
        m_progress.bytesTotal = head.size + (head.parts > 1 ? (head.parts - 1) * m_overhead : 0);
    }

    /// Reads and checks one part. stopped: a stop came first (the check
    /// then means nothing); aborted: the output failed.
    PartCheck read(const std::string& folder, const ListedPart& listed, std::uint64_t index, bool& stopped,
                   bool& aborted)
    {
        PartCheck check;
        check.index = index;
        check.name = listed.name;
        check.path = joinPath(folder, listed.name);
        m_progress.current = listed.name;
        m_progress.index = index;
        stopped = aborted = false;

        // Never blocked by a FIFO at a part's name: it is refused unopened.
        const int fd = openRetrying(check.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0, m_request.stopRequested);
        if (fd < 0)
            return failed(check, errno, stopped);
        UniqueFd part(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return failed(check, errno, stopped);
        if (!S_ISREG(st.st_mode))
            return failed(check, S_ISDIR(st.st_mode) ? EISDIR : 0, stopped);

        std::uint64_t skip = index > 1 ? m_overhead : 0;
        std::string damage;  // why a compressed part cannot be decompressed
        std::unique_ptr<StreamDecoder> decoder;
        if (m_text)
            decoder = makeDecoder(m_compression);
        const std::uint64_t allowed = allowedText(index);
        m_partText = 0;
        m_textAllowed = allowed;
        // Parts written without the mark: the input's goes in front of the first
        // (the list's size counts it).
        if (index == 1 && !m_missingMark.empty()) {
            std::uint64_t none = 0;
            if (!deliver(reinterpret_cast<const unsigned char*>(m_missingMark.data()), m_missingMark.size(), none)) {
                aborted = true;
                return check;
            }
        }
        // A compressed part's file: its text, a little for incompressible
        // data and the format's frames.
        const std::uint64_t fileAllowed = decoder ? saturatedSum(allowed, allowed / 16, 64 * 1024) : allowed;
        for (;;) {
            if (stopRequested(m_request.stopRequested)) {
                stopped = true;
                return check;
            }
            m_joined.settle();  // the read goes where the bytes it hashes were
            const ssize_t n = readRetrying(fd, m_buffer.get(), m_bufferSize, m_request.stopRequested);
            if (n < 0)
                return failed(check, errno, stopped);
            const std::size_t size = std::size_t(n);
            check.bytes += size;
            if (check.bytes > fileAllowed)
                return tooLong(check);
            m_digest.update(m_buffer.get(), size);
            const bool handedOn = decoder ? decompress(*decoder, size, n == 0, skip, damage)
                                          : size == 0 || deliver(m_buffer.get(), size, skip);
            if (m_partText > m_textAllowed)
                return tooLong(check);
            if (!handedOn) {
                aborted = true;
                return check;
            }
            if (n == 0)
                break;
            if (m_request.onProgress)
                m_request.onProgress(m_progress);
        }
        if (m_digest.finish() != listed.sha256) {
            check.state = PartState::Changed;
        } else if (!damage.empty()) {  // the list's own digest of a file that was never whole
            check.state = PartState::Unreadable;
            check.reason = formatMessage(_("cannot be decompressed: %1"), damage);
        } else {
            m_intactText += m_partText;
        }
        ++m_progress.partsDone;
        if (m_request.onProgress)
            m_request.onProgress(m_progress);
        return check;
    }

    /// The joined bytes after a bad part mean nothing: no more are hashed.
    void stopJoining() { m_joining = false; }
    /// What the parts joined give: their size and digest.
    std::uint64_t joinedBytes() const { return m_joined.bytes(); }
    std::string joinedSha256() { return m_joined.finish(); }

private:
    /// Hands on bytes of a part's text, less what is left to skip of its
    /// mark and header. False when the output failed.
    bool deliver(const unsigned char* data, std::size_t size, std::uint64_t& skip)
    {
        m_partText += size;
        if (m_partText > m_textAllowed)
            return true;  // not handed on: the part is changed
        m_progress.bytesDone += size;
        const std::size_t skipped = std::size_t(std::min<std::uint64_t>(skip, size));
        skip -= skipped;
        if (m_joining)
            m_joined.add(data + skipped, size - skipped);
        return !m_output || size == skipped || m_output(data + skipped, size - skipped);
    }

    /// Decompresses the size bytes read into the buffer (ends: the part's
    /// file ended) and hands on its text. Damage ends the part's text and
    /// says why in damage. False when the output failed.
    bool decompress(StreamDecoder& decoder, std::size_t size, bool ends, std::uint64_t& skip, std::string& damage)
    {
        const unsigned char* in = m_buffer.get();
        std::size_t inSize = size;
        while (damage.empty()) {
            m_joined.settle();  // the text goes where the bytes it hashes were
            unsigned char* out = m_text.get();
            std::size_t outSize = m_bufferSize;
            const StreamDecoder::Status status = decoder.decode(in, inSize, out, outSize, ends);
            const std::size_t produced = m_bufferSize - outSize;
            if (produced > 0 && !deliver(m_text.get(), produced, skip))
                return false;
            if (m_partText > m_textAllowed)
                break;
            if (status == StreamDecoder::Status::Damaged)
                damage = decoder.reason();
            else if (status == StreamDecoder::Status::End || (inSize == 0 && outSize > 0 && !ends))
                break;  // the end, or more of the file is needed
        }
        return true;
    }

    /// The most text the index-th part may hold (see the class).
    std::uint64_t allowedText(std::uint64_t index) const
    {
        const std::uint64_t limit = saturatedSum(m_size, saturatedProduct(index - 1, m_overhead),
                                                 saturatedProduct(index, m_givenLineEnd));
        return limit > m_intactText ? limit - m_intactText : 0;
    }
    static std::uint64_t saturatedProduct(std::uint64_t a, std::uint64_t b)
    {
        return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
    }
    static std::uint64_t saturatedSum(std::uint64_t a, std::uint64_t b, std::uint64_t c)
    {
        const std::uint64_t ab = a > UINT64_MAX - b ? UINT64_MAX : a + b;
        return ab > UINT64_MAX - c ? UINT64_MAX : ab + c;
    }

    /// A part that holds more than the list allows: changed, read no further.
    PartCheck& tooLong(PartCheck& check)
    {
        check.state = PartState::Changed;
        check.reason = _("it holds more than the list allows");
        m_digest.finish();
        ++m_progress.partsDone;
        if (m_request.onProgress)
            m_request.onProgress(m_progress);
        return check;
    }

    /// A part that cannot be opened or read (err 0: no regular file).
    PartCheck& failed(PartCheck& check, int err, bool& stopped)
    {
        if (err == EINTR && stopRequested(m_request.stopRequested)) {
            stopped = true;
            return check;
        }
        check.state = err == ENOENT ? PartState::Missing : PartState::Unreadable;
        check.reason = err ? errorText(err) : std::string(_("not a regular file"));
        m_digest.finish();
        ++m_progress.partsDone;
        return check;
    }

    const CheckRequest& m_request;
    std::uint64_t m_overhead;
    std::uint64_t m_size;             // the input's, as the list gives it
    std::uint64_t m_givenLineEnd;     // what a part may hold beyond its share
    std::uint64_t m_intactText = 0;   // the text of the intact parts so far
    std::uint64_t m_partText = 0;     // the text of the part in hand so far
    std::uint64_t m_textAllowed = 0;  // the most it may hold
    Output m_output;
    std::size_t m_bufferSize;
    std::unique_ptr<unsigned char[]> m_buffer;
    Compression m_compression;
    std::string m_missingMark;  // the input's mark, where no part has it
    std::unique_ptr<unsigned char[]> m_text;  // a compressed part's text, decompressed
    Sha256 m_digest;
    BackgroundSha256 m_joined;
    bool m_joining = true;
    CheckProgress m_progress;
};

/// The joined bytes' size and digest against the list's head.
std::optional<std::string> joinedProblem(const ChecksumListHead& head, std::uint64_t bytes, const std::string& sha256)
{
    if (bytes == head.size && sha256 == head.sha256)
        return std::nullopt;
    return formatMessage(_("the parts joined give %1 bytes with SHA-256 %2, and the list says %3 bytes with SHA-256 "
                           "%4: the list was changed"),
                         bytes, sha256, head.size, head.sha256);
}

VerifyResult verifyChecked(const CheckRequest& request)
{
    VerifyResult result;
    ChecksumListReader list;
    if (Reason problem = list.open(request.listPath)) {
        result.listProblem = std::move(problem);
        return result;
    }
    result.head = list.head();
    // Parts that join are joined on the way, into a digest only: then a
    // check that passes means a join that does.
    PartsPass pass(request, result.head);
    bool joining = result.head.joinable();
    if (!joining)
        pass.stopJoining();

    ListedPart listed;
    std::uint64_t index = 0;
    while (list.next(listed)) {
        ++index;
        if ((result.listProblem = lineProblem(list, index, listed)))
            return result;
        bool stopped = false, aborted = false;
        const PartCheck check = pass.read(list.folder(), listed, index, stopped, aborted);
        if (stopped) {
            result.stopped = true;
            return result;
        }
        ++result.partsChecked;
        if (check.state != PartState::Intact) {
            ++result.badParts;
            joining = false;
            pass.stopJoining();
        }
        if (request.onPart)
            request.onPart(check);
    }
    if ((result.listProblem = countProblem(list, index)))
        return result;
    if (joining)
        result.joinProblem = joinedProblem(result.head, pass.joinedBytes(), pass.joinedSha256());
    if (!result.head.byKey) {
        const std::uint64_t last = result.head.naming.start + index - 1;
        result.notListed = partsAfter(result.head.input, list.folder(), result.head.naming, last, FileIdSet{});
    }
    return result;
}

/// The folders that making folder would make, the deepest first; those
/// made for a join that fails are removed again.
class MadeFolders {
public:
    ~MadeFolders()
    {
        for (const std::string& folder : m_made)
            ::rmdir(folder.c_str());  // only while empty: nothing of anyone else's goes
    }
    /// Makes folder and its missing parents: 0, or the errno of the failure.
    int make(const std::string& folder)
    {
        std::string path = folder;
        for (;;) {
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            struct stat st {};
            if (path.empty() || ::lstat(path.c_str(), &st) == 0)
                break;
            m_made.push_back(path);
            const std::size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                break;
            path.resize(slash);
        }
        return makeFolders(folder);
    }
    /// The join succeeded: the folders stay.
    void keep() { m_made.clear(); }

private:
    std::vector<std::string> m_made;
};

JoinResult joinChecked(const JoinRequest& request)
{
    JoinResult result;
    ChecksumListReader list;
    if (Reason problem = list.open(request.listPath)) {
        result.failure = std::move(problem);
        return result;
    }
    const ChecksumListHead& head = result.head = list.head();
    if (!head.joinable()) {
        result.failure = formatMessage(_("%1: these parts cannot be joined into the input: %2 (they can still be "
                                         "checked)"),
                                       list.shownPath(), escapeForDisplay(head.notJoinable));
        return result;
    }
    result.outputPath = joinTarget(head, request.output);
    const std::string& target = result.outputPath;
    // The input's name comes from the list: whatever bytes it holds, never raw to a terminal.
    const std::string shown = escapeForDisplay(target);
    const auto fail = [&](const std::string& reason) {
        result.failure = formatMessage(_("%1; %2 was not written"), reason, shown);
        return result;
    };
    const auto exists = [&] {
        result.failure = formatMessage(_("%1: a file of that name exists, and is not replaced"), shown);
        result.outputExists = true;
        return result;
    };

    // Only a regular file (or a link to one, which is replaced) is ever
    // replaced: never a device, a pipe, a socket or a folder.
    if (const std::string what = notARegularFile(AT_FDCWD, target); !what.empty()) {
        result.failure = formatMessage(_("%1 is %2, which a join never replaces (only a regular file, or a link to "
                                         "one); nothing was written"),
                                       shown, what);
        return result;
    }
    // Neither the list nor one of its parts is ever replaced, even when
    // replacing is asked for.
    FileIdSet protectedFiles;
    if (auto id = fileIdOf(request.listPath))
        protectedFiles.insert(*id);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!request.replaceExisting)
            return exists();
        if (protectedFiles.count(fileIdOf(st)))
            return fail(formatMessage(_("%1: it is the checksum list itself"), shown));
        ChecksumListReader names;
        ListedPart listed;
        if (!names.open(request.listPath))
            while (names.next(listed))
                if (fileIdOf(joinPath(names.folder(), listed.name)) == fileIdOf(st))
                    return fail(
                        formatMessage(_("%1: it is one of the parts, %2"), shown, escapeForDisplay(listed.name)));
    }

    // A folder named as one (a final /) is made when missing, as a split's
    // is; removed again, with the sink's files, when the join fails.
    MadeFolders made;
    if (!request.output.empty() && request.output.back() == '/')
        if (const int err = made.make(request.output))
            return fail(formatMessage(_("cannot create the folder %1: %2"), escapeForDisplay(request.output),
                                      errorText(err)));
    // Said as the user sees it, before the sink's lock and temporary file.
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : target.substr(0, std::max<std::size_t>(slash, 1));
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return fail(formatMessage(_("cannot write in %1: %2"), escapeForDisplay(folder), errorText(errno)));

    // Written as a part is written, under a lock on its own name.
    FileSink sink(target, request.stopRequested, protectedFiles);
    sink.setReplaceExisting(request.replaceExisting);
    if (!sink.begin(target, true))
        return fail(formatMessage(_("cannot create %1: %2"), shown, sink.error().reason));

    PartsPass pass(request, head, [&](const void* data, std::size_t size) { return sink.write(data, size); });
    ListedPart listed;
    std::uint64_t index = 0;
    while (list.next(listed)) {
        ++index;
        if (auto problem = lineProblem(list, index, listed))
            return fail(*problem);
        bool stopped = false, aborted = false;
        const PartCheck check = pass.read(list.folder(), listed, index, stopped, aborted);
        if (stopped || (aborted && sink.error().interrupted && stopRequested(request.stopRequested))) {
            result.stopped = true;
            return result;
        }
        if (aborted)
            return fail(formatMessage(_("cannot write %1: %2"), shown, sink.error().reason));
        if (request.onPart)
            request.onPart(check);
        if (check.state != PartState::Intact) {
            result.badPart = check;
            return fail(describePart(check));
        }
    }
    if (auto problem = countProblem(list, index))
        return fail(*problem);
    const std::uint64_t joinedBytes = pass.joinedBytes();
    if (auto problem = joinedProblem(head, joinedBytes, pass.joinedSha256()))
        return fail(*problem);
    if (!sink.end(true)) {
        if (sink.error().code == EEXIST && !request.replaceExisting)
            return exists();  // a file took the name meanwhile
        return fail(formatMessage(_("cannot complete %1: %2"), shown, sink.error().reason));
    }
    made.keep();
    result.bytes = joinedBytes;
    result.parts = index;
    return result;
}

/// What work returns, or a result whose problem says what it threw (running
/// out of memory: outOfMemory, the list at %1): like
/// the split, checking and joining never throw.
template <class Result, class Work>
Result caught(Work work, std::optional<std::string> Result::*problem, const std::string& listPath,
              const char* outOfMemory)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        Result result;
        result.*problem = formatMessage(outOfMemory, escapeForDisplay(listPath));
        return result;
    } catch (const std::exception& e) {
        Result result;
        result.*problem = escapeForDisplay(listPath) + ": " + e.what();
        return result;
    }
}

}  // namespace

std::string describePart(const PartCheck& part)
{
    // The names come from the list: whatever bytes they hold, never raw to a terminal.
    const std::string path = escapeForDisplay(part.path);
    switch (part.state) {
    case PartState::Intact: return formatMessage(_("%1: intact"), path);
    case PartState::Missing: return formatMessage(_("%1: missing"), path);
    case PartState::Changed:
        return part.reason.empty() ? formatMessage(_("%1: changed (its SHA-256 is not the list's)"), path)
                                   : formatMessage(_("%1: changed (%2)"), path, part.reason);
    case PartState::Unreadable: return formatMessage(_("%1: cannot be read: %2"), path, part.reason);
    }
    return path;
}

std::string joinTarget(const ChecksumListHead& head, const std::string& output)
{
    const std::string name = isStandardInput(head.input) ? std::string("stdin") : head.input;
    if (output.empty())
        return name;
    return output.back() == '/' || folderExists(output) ? joinPath(output, name) : output;
}

VerifyResult verifyParts(const CheckRequest& request)
{
    return caught<VerifyResult>([&] { return verifyChecked(request); }, &VerifyResult::listProblem, request.listPath,
                                _("%1: not enough memory to check the parts"));
}

JoinResult joinParts(const JoinRequest& request)
{
    // The sink removes its unfinished file whichever way this ends.
    return caught<JoinResult>([&] { return joinChecked(request); }, &JoinResult::failure, request.listPath,
                              _("%1: not enough memory to join the parts"));
}

}  // namespace lattisaw
