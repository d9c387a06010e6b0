// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes the numbered parts of one input through a sink: opens each part
// when the first bytes for it arrive, begins it with the input's mark and
// the header, counts what goes in, and turns a sink's trouble into the
// input's failure, naming the part and what was kept.
//
// A part may end before its line end is read (the string rule's occurrence
// in a long line). It stays open in the sink until the line end comes; the
// parts after it meanwhile are held here, their bytes and figures in spill
// buffers (memory stays bounded however many there are), and are made in
// order once the line end is known. So a sink only ever sees one whole part
// at a time. Internal to the engine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "split/scan/line_scan.h"
#include "split/output/part_sinks.h"
#include "split/base/spill_buffer.h"
#include "split/request/split_request.h"
#include "split/text/text_format.h"

namespace lattisaw {

class CompressingSink;

class PartWriter {
public:
    PartWriter(const SplitRequest& request, TextFormat format, PartSink& sink);

    /// Lines written at the top of every part after the mark (may be empty).
    void setHeader(const SpillBuffer* header) { m_header = header; }
    /// The compressing sink in the chain, if any: it gives each part's
    /// compressed size, and measures the parts after compression where the
    /// rule asks (Rule::compressedSize).
    void setCompressing(CompressingSink* sink) { m_compressing = sink; }

    /// The bytes (as the rule gives them) that surely fit into the part in
    /// hand before it would hold more than limit bytes: its bytes so far,
    /// or, measured after compression, its compressed file's.
    std::uint64_t room(std::uint64_t limit) const;
    /// When the next unit does not fit into room(limit): measured after
    /// compression, compresses what the part has pending, so that room is
    /// known exactly. True when there may now be room worth taking (more
    /// than a twentieth of limit is left); false when the part is as full
    /// as it gets (or the sink failed: failed() says).
    bool makeRoom(std::uint64_t limit);
    /// The input's bytes the rule is about to be given, and where they
    /// stand in the input's text: what is written from them gives each
    /// part its range (PartInfo::range).
    void setSource(const void* data, std::size_t size, std::uint64_t offset)
    {
        m_source = static_cast<const unsigned char*>(data);
        m_sourceSize = size;
        m_sourceOffset = offset;
    }

    /// Creates the first part now: it exists even when nothing is written to it.
    bool openFirst();
    /// Appends bytes to the part in hand, opening the next part first when
    /// none is open.
    bool write(const void* data, std::size_t size);
    /// Completes the part in hand; the next write opens the next part.
    bool endPart();
    /// Ends the part in hand but for its line end, which is not read yet;
    /// giveLineEnd appends it. Until then later parts are held. Should the
    /// run end first (a stop, a failure), the part gets fallbackLineEnd and
    /// the parts held after it are left out.
    bool endPartBeforeLineEnd(std::string_view fallbackLineEnd);
    /// The line end the waiting part lacked: it is appended and the part
    /// completed, then every held part is made (those that ended within the
    /// line get the line end too); the part in hand, if any, goes on.
    bool giveLineEnd(std::string_view lineEnd);
    /// Completes the last part (at the end of the input).
    bool finish();
    /// Completes what is open as it is (after a stop).
    void stop();
    /// While a stop waits for the end of the line in hand, a new part it
    /// begins (the rest of a line the text rule cut) is made, not stopped.
    void holdStop(bool hold) { m_holdStop = hold; }
    /// Removes what was not completed (after a failure elsewhere).
    void abandon();

    /// Fails the input for a reason of its own (not a part's); says what was kept.
    bool failInput(SplitStep step, const std::string& reason) { return failWith(step, std::nullopt, reason); }
    /// Fails the input after completing what is open as a stop completes it
    /// (the input ends early, damaged): every part written is kept, and the
    /// message says that the last may be short.
    bool failKeepingParts(SplitStep step, const std::string& reason);

    bool failed() const { return m_failure.has_value(); }
    bool stopped() const { return m_stopped; }
    std::optional<SplitFailure> takeFailure() { return std::move(m_failure); }

    /// Bytes in the part in hand, mark and header included (0 when none is open).
    std::uint64_t partBytes() const { return m_open ? m_current.bytes : 0; }
    /// The input's mark and header: what comes before its body.
    std::uint64_t overhead() const;
    /// True when body bytes went into the part in hand.
    bool partHasBody() const { return m_open && m_current.bytes > topOf(m_current.number); }

    /// Fills the result's part figures.
    void report(SplitResult& result) const;
    std::uint64_t partsWritten() const { return m_partsDone; }

private:
    static constexpr std::uint64_t noOffset = UINT64_MAX;
    struct Counts {
        std::uint64_t number = 0;
        std::uint64_t bytes = 0;
        std::uint64_t lines = 0;
        bool endsWithLF = false;
        std::uint64_t from = noOffset, to = 0;  // the input bytes written into it
    };
    /// A held part that has ended, as kept in m_heldParts.
    struct HeldPart {
        std::uint64_t bytes = 0;  ///< mark and header included
        std::uint64_t lines = 0;
        std::uint64_t from = noOffset, to = 0;
        std::uint8_t endsWithLF = 0;
        std::uint8_t needsLineEnd = 0;  ///< it ended within the line
    };

    bool open();
    /// The mark part `number` begins with (none, with MarkPlace, but in some).
    std::string_view markOf(std::uint64_t number) const;
    /// The bytes part `number` begins with: its mark and the header.
    std::uint64_t topOf(std::uint64_t number) const { return markOf(number).size() + (m_header ? m_header->size() : 0); }
    /// Completes what is open as it is, as a stop does.
    void completeAsItIs();
    /// Begins part `number` in the sink with the mark and the header.
    bool beginPart(std::uint64_t number);
    bool complete(bool last);
    bool writeRaw(const void* data, std::size_t size);
    bool appendLineEnd(std::string_view lineEnd);
    void count(Counts& c, const void* data, std::size_t size) const;
    /// Widens the part's range by bytes written from the source.
    void noteRange(Counts& c, const void* data, std::size_t size) const;
    void done(const Counts& c, LastPartEnd end);

    bool hold(const void* data, std::size_t size);
    bool endHeld(bool needsLineEnd);
    /// Begins a held part in the sink and writes its bytes (from bodyAt in
    /// m_heldBytes, which it advances); counts as when it was held.
    bool makeHeld(const Counts& held, std::uint64_t& bodyAt);
    /// When the run ends early while a part waits for its line end.
    void settleWaiting();
    /// Held parts numbered after `number` are left out (counted, dropped).
    void leaveOutHeldAfter(std::uint64_t number);

    std::string pathOf(std::uint64_t number) const;
    bool sinkFailed();
    bool failWith(SplitStep step, std::optional<std::uint64_t> part, const std::string& reason);
    /// "; the 3 earlier parts are kept ..." for a failure's description.
    std::string whatIsKept() const;

    const SplitRequest& m_request;
    PartSink& m_sink;
    CompressingSink* m_compressing = nullptr;
    std::string_view m_mark;
    LineCounter m_lines;  // for a dry run's figures and whether a part ends with LF
    const SpillBuffer* m_header = nullptr;
    const unsigned char* m_source = nullptr;
    std::size_t m_sourceSize = 0;
    std::uint64_t m_sourceOffset = 0;

    bool m_open = false;  // a part is in hand (in the sink, or held while one waits)
    std::uint64_t m_nextNumber;
    Counts m_current;
    Counts m_fresh;  // a part's lines after its mark and header

    // A part waiting for its line end (open in the sink), and the parts after it.
    bool m_waiting = false;
    Counts m_waitingPart;
    std::string m_fallbackLineEnd;
    SpillBuffer m_heldBytes;  // their bytes after the mark and header (none in a dry run)
    SpillBuffer m_heldParts;  // a HeldPart for each that has ended
    std::uint64_t m_heldThrough = 0;  // the number of the last held part (0: none)

    std::uint64_t m_partsDone = 0;
    std::uint64_t m_bytesWritten = 0;
    std::uint64_t m_lastNumber = 0;
    LastPartEnd m_lastEnd = LastPartEnd::Complete;
    std::uint64_t m_leftOut = 0;
    bool m_stopped = false;
    bool m_holdStop = false;
    std::optional<SplitFailure> m_failure;
};

}  // namespace lattisaw
