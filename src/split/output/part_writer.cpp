// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/output/part_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "split/output/encoders.h"
#include "split/text/codec.h"
#include "split/base/i18n.h"
#include "split/scan/line_scan.h"

namespace lattisaw {

PartWriter::PartWriter(const SplitRequest& request, TextFormat format, PartSink& sink)
    : m_request(request), m_sink(sink), m_mark(markBytes(format)), m_lines(format), m_nextNumber(request.naming.start)
{
}

std::uint64_t PartWriter::overhead() const { return m_mark.size() + (m_header ? m_header->size() : 0); }

// With a compressed-size rule and a part open and not held, the compressing sink judges the room;
// otherwise it is the limit less the part's bytes so far, never below zero (limit 1000 with 1200
// bytes written gives 0).
std::uint64_t PartWriter::room(std::uint64_t limit) const
{
    if (m_compressing && m_request.rule.compressedSize && m_open && !m_waiting)
        return m_compressing->room(limit);
    return limit > partBytes() ? limit - partBytes() : 0;
}

// Only meaningful under a compressed-size rule with a part open and not held. It returns false
// when the compressing sink cannot settle, or through sinkFailed when settling itself failed, so
// the caller ends the part.
bool PartWriter::makeRoom(std::uint64_t limit)
{
    if (!m_compressing || !m_request.rule.compressedSize || !m_open || m_waiting)
        return false;
    bool failedNow = false;
    if (!m_compressing->settle(failedNow))
        return failedNow ? sinkFailed() : false;
    // Exact now: a part this full ends rather than flush for every line.
    const std::uint64_t written = m_compressing->compressedBytes();
    // Room is made only when more than a twentieth of the limit is left: with limit 1000, 960
    // written leaves 40, which is not above 50, so the part ends.
    return written < limit && limit - written > limit / 20;
}

std::string_view PartWriter::markOf(std::uint64_t number) const
{
    switch (m_request.markPlace) {
    case MarkPlace::Every: return m_mark;
    // With MarkPlace::First only the part numbered naming.start carries the mark, so a run started
    // at another number writes none.
    case MarkPlace::First: return number == m_request.naming.start ? m_mark : std::string_view();
    case MarkPlace::None: break;
    }
    return {};
}

std::string PartWriter::pathOf(std::uint64_t number) const
{
    if (m_request.output == PartOutput::StandardOutput)
        return std::string(standardInputPath);  // "-" names standard output here
    return partPath(m_request.inputPath, m_request.outputFolder, number, m_request.naming, m_request.separator);
}

// The tail added to a failure message: how many earlier parts were kept or sent, whether the last
// was given a line end, and how many held parts were left out.
std::string PartWriter::whatIsKept() const
{
    std::string text;
    if (m_partsDone > 0) {
        const std::uint64_t n = m_partsDone;
        text += "; " + formatMessage(m_request.output == PartOutput::Filter
                                         ? _n("the earlier part was sent", "the %1 earlier parts were sent", n)
                                         : _n("the earlier part is kept", "the %1 earlier parts are kept", n),
                                     n);
        if (m_lastEnd == LastPartEnd::LineEndGiven)
            text += " (" +
                    (n == 1 ? std::string(_("it ends within a line not read to its end, and was given a line end"))
                            : formatMessage(_("the last, %1, ends within a line not read to its end, and was given "
                                              "a line end"),
                                            pathOf(m_lastNumber))) +
                    ")";
    }
    if (m_leftOut > 0)
        text += "; " + leftOutText(m_leftOut);
    return text;
}

// Only the first failure is recorded; later calls return false without changing it. Any waiting
// part is settled and held parts after the failing part (or the last done) are counted as left out
// before the message is built.
bool PartWriter::failWith(SplitStep step, std::optional<std::uint64_t> part, const std::string& reason)
{
    if (m_failure)
        return false;
    settleWaiting();
    leaveOutHeldAfter(part.value_or(m_lastNumber));

    const std::string& input = m_request.inputPath;
    const std::string name = part ? pathOf(*part) : std::string();
    const char* pattern = "%1: %3";  // the input's own failure
    // Without a part number the step is treated as the input's own failure, giving the plain "%1:
    // %3" pattern.
    switch (part ? step : SplitStep::ReadInput) {
    case SplitStep::CreateFirstPart:
    case SplitStep::CreateNextPart: pattern = _("%1: cannot create part \"%2\": %3"); break;
    case SplitStep::WritePart: pattern = _("%1: part \"%2\" was left out: cannot write it: %3"); break;
    case SplitStep::ClosePart:
    case SplitStep::CloseLastPart: pattern = _("%1: part \"%2\" was left out: cannot complete it: %3"); break;
    case SplitStep::RunFilter: pattern = _("%1: part \"%2\": %3; no later part of this input is sent"); break;
    default: break;
    }
    const std::string text = formatMessage(pattern, input, name, reason);
    m_failure = SplitFailure{step, text + whatIsKept()};
    return false;
}

bool PartWriter::sinkFailed()
{
    const SinkError& e = m_sink.error();
    // An interrupted sink call while a stop is requested ends the run as a stop, keeping the part
    // as it is rather than reporting a failure.
    if (e.interrupted && stopRequested(m_request.stopRequested)) {
        stop();  // a signal during a blocked call: a stop, not a failure
        return false;
    }
    // Cleared first so that no later completion tries to end the failed part in the sink.
    m_open = false;  // the sink's part in hand failed: abandon removes it
    return failWith(e.step, m_current.number, e.reason);
}

void PartWriter::count(Counts& c, const void* data, std::size_t size) const
{
    m_lines.count(data, size, m_request.output == PartOutput::DryRun, c.lines, c.endsWithLF);
}

// Records the input offsets a part covers, but only for bytes lying inside the current source
// buffer. With m_sourceOffset 4096, 5 bytes at m_source+10 give from 4106 and to 4111; the first
// such call sets from, each call moves to.
void PartWriter::noteRange(Counts& c, const void* data, std::size_t size) const
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!m_source || bytes < m_source || bytes + size > m_source + m_sourceSize)
        return;  // not the input's: a line end the rule gives
    const std::uint64_t at = m_sourceOffset + std::uint64_t(bytes - m_source);
    if (c.from == noOffset)
        c.from = at;
    c.to = at + size;
}

// Empty writes never reach the sink; otherwise both the part's and the run's byte totals grow by
// exactly what the sink accepted.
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

bool PartWriter::appendLineEnd(std::string_view lineEnd)
{
    count(m_current, lineEnd.data(), lineEnd.size());
    return writeRaw(lineEnd.data(), lineEnd.size());
}

bool PartWriter::beginPart(std::uint64_t number)
{
    // The first flag tells the sink this is the input's first part, which depends on the number,
    // not on how many parts were done.
    const bool first = number == m_request.naming.start;
    m_current = Counts{number, 0, 0, false};
    if (!m_sink.begin(pathOf(number), first))
        return sinkFailed();
    m_open = true;
    // The mark is written but not counted as lines; the header's bytes are counted.
    const std::string_view mark = markOf(number);
    if (!writeRaw(mark.data(), mark.size()))
        return false;
    if (m_header && !m_header->empty()) {
        int err = m_header->forEach([&](const void* data, std::size_t size) {
            count(m_current, data, size);
            return writeRaw(data, size);
        });
        // forEach gives a positive errno when the header cannot be read back, and a negative value
        // when writeRaw already failed and recorded the failure.
        if (err > 0)
            return failWith(SplitStep::ReadInput, number,
                            formatMessage(_("cannot read back the header: %1"), errorText(err)));
        if (err < 0)
            return false;
    }
    // A snapshot of the counts just after mark and header, which open uses as the start of each
    // held part.
    m_fresh = m_current;
    return true;
}

bool PartWriter::open()
{
    // A requested stop prevents a new part unless m_holdStop is set.
    if (stopRequested(m_request.stopRequested) && !m_holdStop) {
        stop();
        return false;
    }
    if (!m_waiting)
        return beginPart(m_nextNumber++);
    // Held until the waiting part has its line end.
    m_current = m_fresh;
    m_current.number = m_heldThrough = m_nextNumber++;
    m_current.bytes = topOf(m_current.number);
    m_open = true;
    return true;
}

bool PartWriter::openFirst() { return open(); }

bool PartWriter::write(const void* data, std::size_t size)
{
    // An empty write opens no part; it only reports whether the writer can still go on.
    if (size == 0)
        return !failed() && !m_stopped;
    if (!m_open && !open())
        return false;
    count(m_current, data, size);
    noteRange(m_current, data, size);
    // Counting happens before holding so held parts keep their line counts and ranges for later
    // replay.
    return m_waiting ? hold(data, size) : writeRaw(data, size);
}

void PartWriter::done(const Counts& c, LastPartEnd end)
{
    ++m_partsDone;
    m_lastNumber = c.number;
    m_lastEnd = end;
    if (m_request.onPartDone) {
        // A last line without a line end is a line too.
        std::uint64_t lines = c.lines + (c.bytes > markOf(c.number).size() && !c.endsWithLF ? 1 : 0);
        // A part without bytes of the input (the one part of an empty body)
        // stands where the input was read to.
        const InputRange range = c.from == noOffset ? InputRange{m_sourceOffset, 0} : InputRange{c.from, c.to - c.from};
        PartInfo info{pathOf(c.number), c.number, c.bytes, lines, end == LastPartEnd::Complete, {}, 0, range};
        if (m_compressing)
            info.compressedBytes = m_compressing->lastPartBytes();
        m_request.onPartDone(info);
    }
}

bool PartWriter::complete(bool last)
{
    // With no part open this only reports whether the writer has failed.
    if (!m_open)
        return !failed();
    // A part held behind a waiting one is recorded for replay instead of being ended in the sink.
    if (m_waiting)
        return endHeld(false);
    if (!m_sink.end(last))
        return sinkFailed();
    m_open = false;
    done(m_current, LastPartEnd::Complete);
    return true;
}

bool PartWriter::endPart() { return complete(false); }

bool PartWriter::endPartBeforeLineEnd(std::string_view fallbackLineEnd)
{
    if (!m_open)
        return !failed();
    if (m_waiting)
        return endHeld(true);
    // The part stays open in the sink without its line end; m_waitingPart keeps its counts until
    // giveLineEnd or settleWaiting ends it.
    m_open = false;
    m_waiting = true;
    m_waitingPart = m_current;
    m_fallbackLineEnd.assign(fallbackLineEnd);
    return true;
}

bool PartWriter::hold(const void* data, std::size_t size)
{
    // A dry run keeps no bytes, only the count.
    if (m_request.output != PartOutput::DryRun) {
        if (int err = m_heldBytes.append(data, size))
            return failInput(SplitStep::WritePart,
                             formatMessage(_("cannot keep the parts that wait for the end of a long line: %1"), errorText(err)));
    }
    m_current.bytes += size;
    return true;
}

// Appends a fixed-size record of the held part's counts; needsLineEnd marks a part that itself
// ended before a line end and gets the same line end on replay.
bool PartWriter::endHeld(bool needsLineEnd)
{
    m_open = false;
    const HeldPart held{m_current.bytes,
                        m_current.lines,
                        m_current.from,
                        m_current.to,
                        std::uint8_t(m_current.endsWithLF),
                        std::uint8_t(needsLineEnd)};
    if (int err = m_heldParts.append(&held, sizeof held))
        return failInput(SplitStep::WritePart,
                         formatMessage(_("cannot keep the parts that wait for the end of a long line: %1"), errorText(err)));
    return true;
}

bool PartWriter::makeHeld(const Counts& held, std::uint64_t& bodyAt)
{
    if (!beginPart(held.number))
        return false;
    // Body is what beginPart did not rewrite: held.bytes less the mark and header just written.
    // With 200000 held and 3 written, 199997 bytes are copied in chunks of 65536, 65536, 65536 and
    // 3389.
    std::uint64_t body = held.bytes - m_current.bytes;
    if (m_request.output == PartOutput::DryRun) {
        m_current.bytes += body;
        m_bytesWritten += body;
        body = 0;
    }
    constexpr std::size_t chunk = 64 * 1024;
    std::unique_ptr<char[]> buffer;
    while (body > 0) {
        if (!buffer)
            buffer.reset(new char[chunk]);
        const std::size_t n = std::size_t(std::min<std::uint64_t>(body, chunk));
        if (int err = m_heldBytes.readAt(bodyAt, buffer.get(), n))
            return failWith(SplitStep::WritePart, held.number,
                            formatMessage(_("cannot read back what was kept of it until its line end: %1"), errorText(err)));
        if (!writeRaw(buffer.get(), n))
            return false;
        // bodyAt is shared across every held part, since their bytes lie one after another in
        // m_heldBytes.
        bodyAt += n;
        body -= n;
    }
    // The counts recorded while the part was held replace those of the rewrite, so lines and range
    // match what came from the input.
    m_current.lines = held.lines;
    m_current.endsWithLF = held.endsWithLF;
    m_current.from = held.from;
    m_current.to = held.to;
    return true;
}

bool PartWriter::giveLineEnd(std::string_view lineEnd)
{
    if (!m_waiting)
        return !failed();
    m_waiting = false;
    // A part opened while waiting may still be in hand; its counts are saved, since m_current is
    // about to hold the waiting part.
    const bool inHand = m_open;
    const Counts heldInHand = m_current;
    m_current = m_waitingPart;  // still open in the sink
    m_open = true;
    if (!appendLineEnd(lineEnd) || !complete(false))
        return false;
    std::uint64_t bodyAt = 0;
    for (std::uint64_t at = 0; at < m_heldParts.size(); at += sizeof(HeldPart)) {
        HeldPart held;
        if (int err = m_heldParts.readAt(at, &held, sizeof held))
            return failInput(SplitStep::WritePart,
                             formatMessage(_("cannot read back the parts that waited for the end of a long line: %1"), errorText(err)));
        if (stopRequested(m_request.stopRequested) && !m_holdStop) {
            stop();
            return false;
        }
        // Held parts take consecutive numbers after the part just completed, which m_current still
        // names.
        const Counts counts{m_current.number + 1, held.bytes, held.lines, held.endsWithLF != 0, held.from, held.to};
        if (!makeHeld(counts, bodyAt) || (held.needsLineEnd && !appendLineEnd(lineEnd)) || !complete(false))
            return false;
    }
    // The part in hand is begun last and left open for the writes that follow.
    if (inHand && !makeHeld(heldInHand, bodyAt))
        return false;
    leaveOutHeldAfter(m_heldThrough);  // every one made
    return true;
}

void PartWriter::settleWaiting()
{
    if (!m_waiting)
        return;
    // The waiting part is whole but for its line end: it gets the one a
    // last line without one gets. The held parts after it were never begun
    // anywhere; they are left out.
    m_waiting = false;
    m_open = false;
    const std::uint64_t waiting = m_waitingPart.number;
    m_current = m_waitingPart;
    count(m_current, m_fallbackLineEnd.data(), m_fallbackLineEnd.size());
    m_current.bytes += m_fallbackLineEnd.size();
    if (m_sink.write(m_fallbackLineEnd.data(), m_fallbackLineEnd.size()) && m_sink.end(false)) {
        m_bytesWritten += m_fallbackLineEnd.size();
        done(m_current, LastPartEnd::LineEndGiven);
        leaveOutHeldAfter(waiting);
    } else {
        m_sink.abandon();  // left out with the others
        // On failure the waiting part counts among those left out, so the count starts one below
        // it.
        m_heldThrough = std::max(m_heldThrough, waiting);
        leaveOutHeldAfter(waiting - 1);
    }
}

void PartWriter::leaveOutHeldAfter(std::uint64_t number)
{
    // Records how many reserved numbers above number were never completed, then drops all held
    // bytes and records.
    if (m_heldThrough > number)
        m_leftOut = m_heldThrough - number;
    m_heldThrough = 0;
    m_heldBytes.clear();
    m_heldParts.clear();
}

bool PartWriter::finish()
{
    // The waiting part gets the fallback line end here, and held parts are made, before the last
    // part is ended with last set.
    if (m_waiting && !giveLineEnd(m_fallbackLineEnd))
        return false;
    return complete(true);
}

void PartWriter::stop()
{
    // A second stop does nothing, so completion happens once.
    if (m_stopped)
        return;
    m_stopped = true;
    completeAsItIs();
}

void PartWriter::completeAsItIs()
{
    if (m_waiting)
        return settleWaiting();
    // A stop may land while held parts are being made; those beyond the one in hand are left out.
    leaveOutHeldAfter(m_open ? m_current.number : m_lastNumber);  // a stop while held parts were being made
    if (!m_open)
        return;
    const LastPartEnd end =
        partHasBody() && !m_current.endsWithLF ? LastPartEnd::CutMidLine : LastPartEnd::CutAtLineEnd;
    m_open = false;
    // A part the stop's own signal cut short (a filter ended by it) is kept as it is.
    if (!m_sink.end(true) && !(m_sink.error().interrupted && stopRequested(m_request.stopRequested))) {
        failWith(m_sink.error().step, m_current.number, m_sink.error().reason);
        return;
    }
    done(m_current, end);
}

bool PartWriter::failKeepingParts(SplitStep step, const std::string& reason)
{
    if (failed())
        return false;
    // The part in hand is completed as it is first; if that fails, that failure stands in place of
    // the reason given.
    completeAsItIs();
    if (failed())
        return false;  // the part in hand could not be completed: that is the failure
    std::string text = formatMessage("%1: %2", m_request.inputPath, reason);
    if (m_partsDone == 0)
        text = formatMessage(_("%1; no part was written"), text);
    else
        text += "; " + formatMessage(_n("the part written is kept, and the last, %2, may be short",
                                        "the %1 parts written are kept, and the last, %2, may be short", m_partsDone),
                                     m_partsDone, pathOf(m_lastNumber));
    if (m_leftOut > 0)
        text += "; " + leftOutText(m_leftOut);
    m_failure = SplitFailure{step, std::move(text)};
    return false;
}

void PartWriter::abandon()
{
    m_sink.abandon();
    m_open = false;
    m_waiting = false;
    // Every reserved number still held is counted as left out.
    leaveOutHeldAfter(m_heldThrough);
}

void PartWriter::report(SplitResult& result) const
{
    result.partsWritten = m_partsDone;
    result.bytesWritten = m_bytesWritten;
    result.lastNumber = m_lastNumber;
    // With no part done, the last part's name is empty and its end reads as complete.
    result.lastPart = m_partsDone ? pathOf(m_lastNumber) : std::string();
    result.lastPartEnd = m_partsDone ? m_lastEnd : LastPartEnd::Complete;
    result.partsLeftOut = m_leftOut;
}

}  // namespace lattisaw
