// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// -C SIZE: parts of at most SIZE bytes (mark and header included) made of
// whole lines (or records: the scan says which). A part takes as many whole
// lines as fit; a line that does not fit even into an empty part forms a part
// of its own and is never cut. With -l N as well, a part also ends after its
// N-th line, whichever limit comes first. Measured after compression, the
// room is what surely fits (PartWriter::room); when a line does not fit, the
// writer first compresses what it holds to know the room exactly.
//
// A line whose end is not yet read is held (in a spill buffer, so memory
// stays bounded) until it ends or outgrows the room left in the part.

#include "split/scan/line_scan.h"
#include "split/base/i18n.h"
#include "split/base/spill_buffer.h"
#include "split/rules/rule_context.h"

namespace lattisaw {

template <class Scan>
class LineBytesRule {
    using U = typename Scan::Unit;
    static constexpr std::size_t N = U::size;

public:
    /// maxLines: the most lines (units) of a part, 0 for no limit.
    LineBytesRule(RuleContext& ctx, Scan& scan, std::uint64_t size, std::uint64_t maxLines = 0)
        : m_ctx(ctx), m_scan(scan), m_size(size), m_maxLines(maxLines)
    {
    }

    std::size_t consume(const Byte* p, std::size_t size, bool atEnd)
    {
        PartWriter& out = m_ctx.out;
        const Byte* end = p + (size - size % N);
        const Byte* pos = p;
        if (m_ctx.countLines)
            m_ctx.lines += Scan(m_scan).count(p, end);  // a copy: the scan itself goes on from p
        while (pos < end) {
            if (!m_held.empty()) {  // an undecided line goes on (never while streaming)
                const Byte* q = m_scan.next(pos, end);
                const Byte* to = q == end ? end : q + N;
                const std::uint64_t total = m_held.size() + std::uint64_t(to - pos);
                if (q == end && !tooLong(total)) {
                    if (!hold(pos, to))
                        return 0;
                    pos = to;
                    continue;
                }
                if (tooLong(total) && !endPart())
                    return 0;
                if (out.failed() || !writeHeld() || !out.write(pos, std::size_t(to - pos)))
                    return 0;
                m_streaming = q == end;
                pos = to;
                if (!m_streaming && !unitEnded())
                    return 0;
                continue;
            }
            if (m_streaming || !out.partHasBody()) {
                // The rest of a line placed in this part, or a line for an
                // empty part, which takes it whatever its length.
                const Byte* q = m_scan.next(pos, end);
                const Byte* to = q == end ? end : q + N;
                if (!out.write(pos, std::size_t(to - pos)))
                    return 0;
                m_streaming = q == end;
                pos = to;
                if (!m_streaming && !unitEnded())
                    return 0;
                continue;
            }
            // Every whole line that ends within the room left goes in at once.
            const std::uint64_t room = out.room(m_size);
            const std::size_t reach = std::size_t(std::min<std::uint64_t>(room, std::uint64_t(end - pos))) / N * N;
            const Scan atPos = m_scan;
            if (const Byte* last = m_scan.last(pos, pos + reach)) {
                const Byte* to = last + N;
                bool full = false;
                if (m_maxLines) {
                    // Unless the part's last line is among them.
                    Scan counting = atPos;
                    std::uint64_t seen = 0;
                    const Byte* nth = counting.nth(pos, to, m_maxLines - m_inPart, seen);
                    full = nth != to;
                    if (full) {
                        m_scan = counting;
                        to = nth + N;
                    } else {
                        m_inPart += seen;
                    }
                }
                if (!out.write(pos, std::size_t(to - pos)) || (full && !endPart()))
                    return 0;
                pos = to;
                continue;
            }
            if (std::uint64_t(end - pos) > room) {  // the line at pos is longer than the room
                m_scan = atPos;  // it is read again, into this part or the next
                if (out.makeRoom(m_size))
                    continue;
                if (out.failed() || !endPart())
                    return 0;
                continue;
            }
            if (!hold(pos, end))  // it may still fit: wait for its end
                return 0;
            pos = end;
        }
        if (atEnd && size % N) {  // half a unit at the very end belongs to the last line
            const Byte* to = p + size;
            if (m_streaming || (m_held.empty() && !out.partHasBody()) ? !out.write(end, std::size_t(to - end))
                                                                        : !hold(end, to))
                return 0;
            return size;
        }
        return std::size_t(end - p);
    }

    void finish()
    {
        // The last line had no line end: it goes where it fits.
        if (m_held.empty())
            return;
        if (tooLong(m_held.size()) && !endPart())
            return;
        if (!m_ctx.out.failed())
            writeHeld();
    }

private:
    bool endPart()
    {
        m_inPart = 0;
        return m_ctx.out.endPart();
    }

    /// A whole line went into the part: it ends there when it is full.
    bool unitEnded() { return !m_maxLines || ++m_inPart < m_maxLines || endPart(); }

    /// True when `bytes` more do not fit into the part in hand (measured
    /// after compression, not even once what it holds is compressed).
    bool tooLong(std::uint64_t bytes)
    {
        while (bytes > m_ctx.out.room(m_size))
            if (!m_ctx.out.makeRoom(m_size))
                return true;
        return false;
    }

    bool hold(const Byte* from, const Byte* to)
    {
        if (int err = m_held.append(from, std::size_t(to - from)))
            return m_ctx.out.failInput(SplitStep::ReadInput, formatMessage(_("cannot hold a long line: %1"), errorText(err)));
        return true;
    }

    bool writeHeld()
    {
        int err = m_held.forEach([&](const void* data, std::size_t size) { return m_ctx.out.write(data, size); });
        m_held.clear();
        if (err > 0)
            return m_ctx.out.failInput(SplitStep::ReadInput, formatMessage(_("cannot read back a long line: %1"), errorText(err)));
        return err == 0;
    }

    RuleContext& m_ctx;
    Scan& m_scan;
    std::uint64_t m_size;
    std::uint64_t m_maxLines;
    std::uint64_t m_inPart = 0;  // lines in the part in hand (with m_maxLines)
    SpillBuffer m_held;
    bool m_streaming = false;
};

}  // namespace lattisaw
