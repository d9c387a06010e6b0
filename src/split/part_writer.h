// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes the numbered parts of one input through a sink: opens each part
// when the first bytes for it arrive, begins it with the input's mark and
// the header, counts what goes in, and turns a sink's trouble into the
// input's failure, naming the part and what was kept. Internal to the engine.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "line_scan.h"
#include "part_sinks.h"
#include "spill_buffer.h"
#include "split_engine.h"
#include "text_format.h"

namespace lattisaw {

class PartWriter {
public:
    PartWriter(const SplitRequest& request, TextFormat format, PartSink& sink);

    /// Lines written at the top of every part after the mark (may be empty).
    void setHeader(const SpillBuffer* header) { m_header = header; }

    /// Creates the first part now: it exists even when nothing is written to it.
    bool openFirst();
    /// Appends bytes to the part in hand, opening the next part first when
    /// none is open.
    bool write(const void* data, std::size_t size);
    /// Completes the part in hand; the next write opens the next part.
    bool endPart();
    /// Puts the part in hand aside, complete but for its line end, which
    /// completeDeferred appends once it is known; the next write opens the
    /// next part.
    bool deferPart();
    bool completeDeferred(std::string_view lineEnd);
    /// Completes the last part (at the end of the input).
    bool finish();
    /// Completes what is open as it is (after a stop).
    void stop();
    /// Removes what was not completed (after a failure elsewhere).
    void abandon();

    /// Fails the input for a reason of its own (not a part's); says what was kept.
    bool failInput(SplitStep step, const std::string& reason) { return failWith(step, {}, reason); }

    bool failed() const { return m_failure.has_value(); }
    bool stopped() const { return m_stopped; }
    std::optional<SplitFailure> takeFailure() { return std::move(m_failure); }

    /// Bytes in the part in hand, mark and header included (0 when none is open).
    std::uint64_t partBytes() const { return m_open ? m_current.bytes : 0; }
    /// The bytes every part starts with: the mark and the header.
    std::uint64_t overhead() const;
    /// True when body bytes went into the part in hand.
    bool partHasBody() const { return m_open && m_current.bytes > overhead(); }

    /// Fills the result's part figures.
    void report(SplitResult& result) const;
    std::uint64_t partsWritten() const { return m_partsDone; }

private:
    struct Counts {
        std::uint64_t number = 0;
        std::uint64_t bytes = 0;
        std::uint64_t lines = 0;
        bool endsWithLF = false;
    };

    bool open();
    bool complete(bool last);
    bool writeRaw(const void* data, std::size_t size);
    void count(Counts& c, const void* data, std::size_t size) const;
    void done(const Counts& c, bool complete);
    std::string pathOf(std::uint64_t number) const;
    bool sinkFailed();
    bool failWith(SplitStep step, const std::string& part, const std::string& reason);

    const SplitRequest& m_request;
    PartSink& m_sink;
    std::string_view m_mark;
    std::string m_lfUnit;  // the bytes of one LF unit in this format
    scan::Layout m_layout = scan::Layout::Byte;  // for counting lines in a dry run
    const SpillBuffer* m_header = nullptr;

    bool m_open = false;
    std::uint64_t m_nextNumber;
    Counts m_current;
    std::deque<Counts> m_deferred;

    std::uint64_t m_partsDone = 0;
    std::uint64_t m_bytesWritten = 0;
    std::uint64_t m_lastNumber = 0;
    bool m_lastIncomplete = false;
    bool m_stopped = false;
    std::optional<SplitFailure> m_failure;
};

}  // namespace lattisaw
