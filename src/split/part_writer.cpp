// SPDX-License-Identifier: GPL-3.0-or-later
#include "part_writer.h"

#include <algorithm>
#include <cstring>

#include "codec.h"
#include "line_scan.h"

namespace lattisaw {

namespace {

// Parts waiting for the line end of one long line are counted; beyond this
// many the input fails rather than let memory grow.
constexpr std::size_t maxDeferredParts = 1 << 18;

}  // namespace

// Numbering starts at naming.start. The switch stores the bytes of one LF unit and the scan
// layout: UTF-16 formats get a two-byte unit, UTF-32 formats a four-byte one, and every other
// format the single byte '\n'.
PartWriter::PartWriter(const SplitRequest& request, TextFormat format, PartSink& sink)
    : m_request(request), m_sink(sink), m_mark(markBytes(format)), m_nextNumber(request.naming.start)
{
    switch (format) {
    case TextFormat::Utf16LE: m_lfUnit = encodeUnits<Unit16LE>({unitLF}); m_layout = scan::layoutOf<Unit16LE>(); break;
    case TextFormat::Utf16BE: m_lfUnit = encodeUnits<Unit16BE>({unitLF}); m_layout = scan::layoutOf<Unit16BE>(); break;
    case TextFormat::Utf32LE: m_lfUnit = encodeUnits<Unit32LE>({unitLF}); m_layout = scan::layoutOf<Unit32LE>(); break;
    case TextFormat::Utf32BE: m_lfUnit = encodeUnits<Unit32BE>({unitLF}); m_layout = scan::layoutOf<Unit32BE>(); break;
    default: m_lfUnit = "\n"; m_layout = scan::Layout::Byte; break;
    }
}

std::uint64_t PartWriter::overhead() const { return m_mark.size() + (m_header ? m_header->size() : 0); }

std::string PartWriter::pathOf(std::uint64_t number) const
{
    return partPath(m_request.inputPath, m_request.outputFolder, number, m_request.naming, m_request.separator);
}

// Only the first failure is kept, and later calls return false without replacing it. The text
// depends on the step and ends with how many parts are already done. For example, with m_partsDone
// 3 and Filter output it ends "; the 3 earlier parts were sent".
bool PartWriter::failWith(SplitStep step, const std::string& part, const std::string& reason)
{
    if (m_failure)
        return false;
    const std::string& input = m_request.inputPath;
    std::string text;
    switch (step) {
    case SplitStep::CreateFirstPart:
    case SplitStep::CreateNextPart: text = input + ": cannot create part \"" + part + "\": " + reason; break;
    case SplitStep::WritePart: text = input + ": part \"" + part + "\" was left out: cannot write it: " + reason; break;
    case SplitStep::ClosePart:
    case SplitStep::CloseLastPart:
        text = input + ": part \"" + part + "\" was left out: cannot complete it: " + reason;
        break;
    case SplitStep::RunFilter:
        text = input + ": part \"" + part + "\": " + reason + "; no later part of this input is sent";
        break;
    default: text = input + ": " + reason; break;
    }
    if (m_partsDone > 0) {
        const bool one = m_partsDone == 1;
        text += std::string("; ") + (one ? "the earlier part " : "the " + std::to_string(m_partsDone) + " earlier parts ") +
                (m_request.output == PartOutput::Filter ? (one ? "was sent" : "were sent")
                                                        : (one ? "is kept" : "are kept"));
    }
    m_failure = SplitFailure{step, std::move(text)};
    return false;
}

// If a blocked sink call was interrupted while a stop is requested, this is treated as a stop, not
// a failure. Otherwise the failure names the path of m_current's number.
bool PartWriter::sinkFailed()
{
    const SinkError& e = m_sink.error();
    if (e.interrupted && stopRequested(m_request.stopRequested)) {
        stop();  // a signal during a blocked call: a stop, not a failure
        return false;
    }
    return failWith(e.step, pathOf(m_current.number), e.reason);
}

// Lines are counted only in a dry run, and only over whole units: size / n * n drops a trailing
// partial unit, so size 7 with n 2 scans 6 bytes. endsWithLF reflects only this chunk, and a chunk
// shorter than one unit sets it false.
void PartWriter::count(Counts& c, const void* data, std::size_t size) const
{
    if (size == 0)
        return;
    auto* p = static_cast<const unsigned char*>(data);
    const std::size_t n = m_lfUnit.size();
    if (m_request.output == PartOutput::DryRun)
        c.lines += scan::countLF(m_layout, p, p + size / n * n);
    c.endsWithLF = size >= n && std::memcmp(p + size - n, m_lfUnit.data(), n) == 0;
}

// Byte totals grow only after the sink has accepted the bytes, so a failed write leaves the counts
// unchanged.
bool PartWriter::writeRaw(const void* data, std::size_t size)
{
    if (size == 0)
        return true;
    if (!m_sink.write(data, size))
        return sinkFailed();
    m_current.bytes += size;
    m_bytesWritten += size;
    return true;
}

// The number is taken before begin is called, so a failed begin still uses it up. m_open is set
// before the mark and header are written, so stop or abandon still see the part if that writing
// fails. Header bytes are counted for lines; mark bytes are not.
bool PartWriter::open()
{
    if (stopRequested(m_request.stopRequested)) {
        stop();
        return false;
    }
    const bool first = m_nextNumber == m_request.naming.start;
    m_current = Counts{m_nextNumber++, 0, 0, false};
    if (!m_sink.begin(pathOf(m_current.number), first))
        return sinkFailed();
    m_open = true;
    if (!writeRaw(m_mark.data(), m_mark.size()))
        return false;
    if (m_header && !m_header->empty()) {
        int err = m_header->forEach([&](const void* data, std::size_t size) {
            count(m_current, data, size);
            return writeRaw(data, size);
        });
        // A positive value is a read error from the spill buffer. A negative value returns false
        // without recording a failure here.
        if (err > 0)
            return failWith(SplitStep::ReadInput, pathOf(m_current.number),
                            "cannot read back the header: " + errorText(err));
        if (err < 0)
            return false;
    }
    return true;
}

bool PartWriter::openFirst() { return open(); }

// A zero-size write opens no part and only reports whether the run can go on.
bool PartWriter::write(const void* data, std::size_t size)
{
    if (size == 0)
        return !failed() && !m_stopped;
    if (!m_open && !open())
        return false;
    count(m_current, data, size);
    return writeRaw(data, size);
}

// The reported line count adds one when the part has bytes beyond the mark and does not end in LF.
// For example, a body "a\nb" gives 1 + 1 = 2.
void PartWriter::done(const Counts& c, bool complete)
{
    ++m_partsDone;
    m_lastNumber = c.number;
    m_lastIncomplete = !complete;
    if (m_request.onPartDone) {
        // A last line without a line end is a line too.
        std::uint64_t lines = c.lines + (c.bytes > m_mark.size() && !c.endsWithLF ? 1 : 0);
        m_request.onPartDone(PartInfo{pathOf(c.number), c.number, c.bytes, lines, complete});
    }
}

// m_open is cleared before the sink's end call, so a failing end does not leave the part counted
// as open for stop or abandon.
bool PartWriter::complete(bool last)
{
    if (!m_open)
        return !failed();
    m_open = false;
    if (!m_sink.end(last))
        return sinkFailed();
    done(m_current, true);
    return true;
}

bool PartWriter::endPart() { return complete(false); }

// Past maxDeferredParts the input fails. Otherwise the sink keeps the part open and its counts are
// queued in the order the parts ended.
bool PartWriter::deferPart()
{
    if (!m_open)
        return !failed();
    if (m_deferred.size() >= maxDeferredParts)
        return failWith(SplitStep::WritePart, pathOf(m_current.number),
                        "more than " + std::to_string(maxDeferredParts) +
                            " parts end within one line before its line end is read");
    m_open = false;
    if (!m_sink.defer())
        return sinkFailed();
    m_deferred.push_back(m_current);
    return true;
}

// A single sink call gives the line end to every deferred part. On failure, the part named is the
// oldest one. On success, each part's counts take in the line end and the parts are reported
// complete in the order they were deferred.
bool PartWriter::completeDeferred(std::string_view lineEnd)
{
    if (m_deferred.empty())
        return true;
    if (!m_sink.completeDeferred(lineEnd)) {
        m_current.number = m_deferred.front().number;  // the part the sink failed on is the oldest left
        return sinkFailed();
    }
    for (Counts& c : m_deferred) {
        count(c, lineEnd.data(), lineEnd.size());
        c.bytes += lineEnd.size();
        m_bytesWritten += lineEnd.size();
        done(c, true);
    }
    m_deferred.clear();
    return true;
}

bool PartWriter::finish() { return complete(true); }

// If the sink cannot complete its parts, the failure names the part in hand, or the oldest
// deferred part when none is in hand. Deferred parts are reported incomplete. The open part is
// incomplete only when it has body bytes that do not end in LF.
void PartWriter::stop()
{
    m_stopped = true;
    if (!m_sink.completeAsTheyAre()) {
        const bool current = m_open || m_deferred.empty();
        failWith(m_sink.error().step, pathOf(current ? m_current.number : m_deferred.front().number),
                 m_sink.error().reason);
        m_open = false;
        m_deferred.clear();
        return;
    }
    for (const Counts& c : m_deferred)
        done(c, false);  // each still lacks its line end
    m_deferred.clear();
    if (m_open) {
        const bool midLine = partHasBody() && !m_current.endsWithLF;
        m_open = false;
        done(m_current, !midLine);
    }
}

// Deferred parts are reported as not complete. An open part is dropped without being reported.
void PartWriter::abandon()
{
    m_sink.abandon();
    for (const Counts& c : m_deferred)
        done(c, false);
    m_deferred.clear();
    m_open = false;
}

void PartWriter::report(SplitResult& result) const
{
    result.partsWritten = m_partsDone;
    result.bytesWritten = m_bytesWritten;
    result.lastNumber = m_lastNumber;
    // No path is reported when no part was done.
    result.lastPart = m_partsDone ? pathOf(m_lastNumber) : std::string();
    result.lastPartIncomplete = m_lastIncomplete;
}

}  // namespace lattisaw
