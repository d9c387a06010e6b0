// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/checksums/join.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "split/input/decoders.h"
#include "split/base/file_id.h"
#include "split/base/i18n.h"
#include "split/output/part_sinks.h"
#include "split/checksums/sha256.h"
#include "split/request/naming.h"

namespace lattisaw {

namespace {

constexpr std::size_t defaultBufferSize = 256 * 1024;

std::string joinPath(const std::string& folder, const std::string& name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != nativeSeparator)
        path += nativeSeparator;
    return collapseSeparators(path + name);
}

/// Why the index-th line of the list does not name the part the split
/// wrote as its index-th: a line was removed, added or moved.
std::optional<std::string> sequenceProblem(const ChecksumListReader& list, const std::string& listPath,
                                           std::uint64_t index, const ListedPart& listed)
{
    const ChecksumListHead& head = list.head();
    if (head.byKey)  // named by key: any order of names is the split's
        return std::nullopt;
    const std::string expected = partFileName(head.input, head.naming.start + index - 1, head.naming);
    if (listed.name == expected)
        return std::nullopt;
    return formatMessage(_("%1, line %2: names %3 where part %4 of the split, %5, belongs: the list was changed"),
                         listPath, listed.line, listed.name, index, expected);
}

/// After the last part line: the list ended where its head says.
std::optional<std::string> countProblem(const ChecksumListReader& list, const std::string& listPath,
                                        std::uint64_t listed)
{
    if (list.problem())
        return *list.problem();
    if (listed == list.head().parts)
        return std::nullopt;
    return formatMessage(_("%1: it names %2 part(s), and its head says %3: the list was changed"), listPath, listed,
                         list.head().parts);
}

/// One pass over the listed parts: each read once and hashed; the bytes
/// that belong to the joined input (the first part whole, the others after
/// their mark and header; compressed parts decompressed first) hashed too,
/// on a second thread, and handed to an output, if any.
class PartsPass {
public:
    /// Writes joined bytes; false ends the pass.
    using Output = std::function<bool(const void* data, std::size_t size)>;

    PartsPass(const CheckRequest& request, const ChecksumListHead& head, Output output = {})
        : m_request(request), m_overhead(head.partOverhead()), m_output(std::move(output)),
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
        // Parts written without the mark: the input's goes in front of the first.
        if (index == 1 && !m_missingMark.empty()) {
            std::uint64_t none = 0;
            if (!deliver(reinterpret_cast<const unsigned char*>(m_missingMark.data()), m_missingMark.size(), none)) {
                aborted = true;
                return check;
            }
        }
        std::string damage;  // why a compressed part cannot be decompressed
        std::unique_ptr<StreamDecoder> decoder;
        if (m_text)
            decoder = makeDecoder(m_compression);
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
            m_digest.update(m_buffer.get(), size);
            check.bytes += size;
            const bool handedOn = decoder ? decompress(*decoder, size, n == 0, skip, damage)
                                          : size == 0 || deliver(m_buffer.get(), size, skip);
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
            if (status == StreamDecoder::Status::Damaged)
                damage = decoder.reason();
            else if (status == StreamDecoder::Status::End || (inSize == 0 && outSize > 0 && !ends))
                break;  // the end, or more of the file is needed
        }
        return true;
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
        if ((result.listProblem = sequenceProblem(list, request.listPath, index, listed)))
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
    if ((result.listProblem = countProblem(list, request.listPath, index)))
        return result;
    if (joining)
        result.joinProblem = joinedProblem(result.head, pass.joinedBytes(), pass.joinedSha256());
    if (!result.head.byKey) {
        const std::uint64_t last = result.head.naming.start + index - 1;
        result.notListed = partsAfter(result.head.input, list.folder(), result.head.naming, last, FileIdSet{});
    }
    return result;
}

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
                                       request.listPath, head.notJoinable);
        return result;
    }
    result.outputPath = joinTarget(head, request.output);
    const std::string& target = result.outputPath;
    const auto fail = [&](const std::string& reason) {
        result.failure = formatMessage(_("%1; %2 was not written"), reason, target);
        return result;
    };

    // Neither the list nor one of its parts is ever replaced, even when
    // replacing is asked for.
    FileIdSet protectedFiles;
    if (auto id = fileIdOf(request.listPath))
        protectedFiles.insert(*id);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail(target + ": " + errorText(EISDIR));
        if (!request.replaceExisting) {
            result.failure = formatMessage(_("%1: a file of that name exists, and is not replaced"), target);
            result.outputExists = true;
            return result;
        }
        if (protectedFiles.count(fileIdOf(st)))
            return fail(formatMessage(_("%1: it is the checksum list itself"), target));
        ChecksumListReader names;
        ListedPart listed;
        if (!names.open(request.listPath))
            while (names.next(listed))
                if (fileIdOf(joinPath(names.folder(), listed.name)) == fileIdOf(st))
                    return fail(formatMessage(_("%1: it is one of the parts, %2"), target, listed.name));
    }

    // Written as a part is written; no run's other parts to keep clear of.
    SplitRequest asPart;
    asPart.inputPath = request.listPath;
    asPart.stopRequested = request.stopRequested;
    FileSink sink(asPart, protectedFiles);
    sink.setReplaceExisting(request.replaceExisting);
    // A folder named as one (a final /) is made when missing, as a split's is.
    if (!request.output.empty() && request.output.back() == '/')
        if (const int err = makeFolders(request.output))
            return fail(formatMessage(_("cannot create the folder %1: %2"), request.output, errorText(err)));
    if (!sink.begin(target, true))
        return fail(formatMessage(_("cannot create %1: %2"), target, sink.error().reason));

    PartsPass pass(request, head, [&](const void* data, std::size_t size) { return sink.write(data, size); });
    ListedPart listed;
    std::uint64_t index = 0;
    while (list.next(listed)) {
        ++index;
        if (auto problem = sequenceProblem(list, request.listPath, index, listed))
            return fail(*problem);
        bool stopped = false, aborted = false;
        const PartCheck check = pass.read(list.folder(), listed, index, stopped, aborted);
        if (stopped || (aborted && sink.error().interrupted && stopRequested(request.stopRequested))) {
            result.stopped = true;
            return result;
        }
        if (aborted)
            return fail(formatMessage(_("cannot write %1: %2"), target, sink.error().reason));
        if (request.onPart)
            request.onPart(check);
        if (check.state != PartState::Intact) {
            result.badPart = check;
            return fail(describePart(check));
        }
    }
    if (auto problem = countProblem(list, request.listPath, index))
        return fail(*problem);
    const std::uint64_t joinedBytes = pass.joinedBytes();
    if (auto problem = joinedProblem(head, joinedBytes, pass.joinedSha256()))
        return fail(*problem);
    if (!sink.end(true))  // also when a file took the name meanwhile and may not be replaced
        return fail(formatMessage(_("cannot complete %1: %2"), target, sink.error().reason));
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
        result.*problem = formatMessage(outOfMemory, listPath);
        return result;
    } catch (const std::exception& e) {
        Result result;
        result.*problem = listPath + ": " + e.what();
        return result;
    }
}

}  // namespace

std::string describePart(const PartCheck& part)
{
    switch (part.state) {
    case PartState::Intact: return formatMessage(_("%1: intact"), part.path);
    case PartState::Missing: return formatMessage(_("%1: missing"), part.path);
    case PartState::Changed: return formatMessage(_("%1: changed (its SHA-256 is not the list's)"), part.path);
    case PartState::Unreadable: return formatMessage(_("%1: cannot be read: %2"), part.path, part.reason);
    }
    return part.path;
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
