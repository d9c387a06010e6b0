// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// --since and --until: in front of any rule, only the body lines (records
// with --csv) whose time stamp lies in [since, until) go on to it, each
// with the lines after it that have no stamp of their own (a stack trace
// stays with its entry); the lines before the first stamp go with the
// first. The rule sees the lines kept as if they were the whole body.
//
// With --sorted the stamps never go back: reading ends at the first stamp
// at or after `until`, a stamp that goes back fails the input, and
// rangeStart finds where to begin reading by seeking (a binary search on
// the file's bytes, as look(1) does on sorted text).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "split/base/i18n.h"
#include "split/base/spill_buffer.h"
#include "split/input/input_reader.h"
#include "split/rules/rule_context.h"
#include "split/rules/time_stamps.h"

namespace lattisaw {

struct TimeRange {
    std::optional<Instant> since, until;
    bool sorted = false;
    bool holds(Instant t) const { return (!since || t >= *since) && (!until || t < *until); }
};

template <class Scan, class Inner, class Out>
class TimeFilter {
    using U = typename Scan::Unit;
    static constexpr std::size_t N = U::size;

public:
    /// scan: a scan of its own (the rule has another, for the lines kept).
    /// firstUnit: the number of the first body line, for messages (0 after
    /// a seek, when line numbers are not known).
    TimeFilter(UnitContext<Out>& ctx, Scan scan, Inner& inner, LineStamps<U>& stamps, const TimeRange& range,
               std::uint64_t firstUnit, Zone& zone)
        : m_ctx(ctx), m_scan(std::move(scan)), m_inner(inner), m_stamps(stamps), m_range(range), m_unit(firstUnit),
          m_zone(zone)
    {
    }

    /// Reading may end: with --sorted, a stamp at or after `until` came.
    bool done() const { return m_done; }

    std::size_t consume(const Byte* p, std::size_t size, bool atEnd)
    {
        const Byte* end = p + (size - size % N);
        const Byte* stop = atEnd ? p + size : end;
        const Byte* pos = p;
        m_run = nullptr;
        while (pos < stop && !m_done) {
            const Byte* q = m_scan.next(pos, end);
            const bool ended = q != end;
            const Byte* to = ended ? q + N : stop;
            if (m_streaming) {  // the rest of a line already decided
                if (!place(pos, to))
                    return 0;
                m_streaming = !ended;
            } else if (m_holding) {  // a line whose start came in an earlier buffer
                const std::size_t take = std::min(std::size_t(to - pos), holdLimit - m_line.size());
                const bool lineEnded = ended && take == std::size_t(to - pos);
                m_line.append(reinterpret_cast<const char*>(pos), take);
                if (!lineEnded && !atEnd && m_line.size() < holdLimit) {
                    pos = to;
                    continue;
                }
                m_holding = false;
                if (!placeHeld(lineEnded))
                    return 0;
                if (m_done)
                    break;
                if (!place(pos + take, to))
                    return 0;
                m_streaming = !ended;
            } else if (!ended && !atEnd && std::size_t(end - pos) < holdLimit) {
                // The line goes on in a later buffer: hold its start until its stamp is known.
                if (!closeRun(pos))
                    return 0;
                m_line.assign(reinterpret_cast<const char*>(pos), std::size_t(end - pos));
                m_holding = true;
                pos = end;
                continue;
            } else {
                if (!decide(pos, to, ended))
                    return 0;
                if (m_done) {
                    if (!closeRun(pos))
                        return 0;
                    break;
                }
                if (!place(pos, to))
                    return 0;
                m_streaming = !ended;
            }
            if (ended)
                ++m_unit;
            pos = to;
        }
        if (!closeRun(m_done ? pos : stop))
            return 0;
        if (atEnd && m_holding && !m_done) {  // a last line without a line end, held
            m_holding = false;
            if (!placeHeld(false))
                return 0;
        }
        if ((atEnd || m_done) && !m_ended) {
            m_ended = true;
            if (m_leading) {
                m_ctx.out.failInput(SplitStep::TimeStamps, _("no line has a time stamp"));
                return 0;
            }
            if (!give(nullptr, nullptr, true))
                return 0;
        }
        return std::size_t(stop - p);
    }

    void finish() { m_inner.finish(); }

private:
    /// Decides the line at `from` (its start; all of it when `ended`).
    /// False when the input fails.
    bool decide(const Byte* from, const Byte* to, bool ended)
    {
        Instant t = 0;
        if (!m_stamps.read(from, to, ended, t)) {
            m_lineKept = m_keep;
            return true;
        }
        if (m_range.sorted && m_last && t < *m_last)
            return failGoingBack(t);
        m_last = t;
        m_keep = m_range.holds(t);
        m_lineKept = m_keep;
        if (m_range.sorted && m_range.until && t >= *m_range.until)
            m_done = true;
        if (m_leading) {
            // The lines before the first stamp go with it.
            m_leading = false;
            if (m_keep && !giveBefore())
                return false;
            m_before.clear();
        }
        return true;
    }

    bool failGoingBack(Instant t)
    {
        const std::string when = instantText(t, m_zone), previous = instantText(*m_last, m_zone);
        const std::string reason =
            m_unit ? formatMessage(_("the time stamps go back at line %1 (%2 after %3), but --sorted says they never do"),
                                   m_unit, when, previous)
                   : formatMessage(_("the time stamps go back (%1 after %2), but --sorted says they never do"), when,
                                   previous);
        m_ctx.out.failInput(SplitStep::TimeStamps, reason);
        return false;
    }

    /// The held start of a line decides it and goes where it belongs.
    bool placeHeld(bool ended)
    {
        const Byte* from = reinterpret_cast<const Byte*>(m_line.data());
        const Byte* to = from + m_line.size();
        const bool ok = decide(from, to, ended) && (m_done || (place(from, to) && closeRun(to)));
        m_line.clear();
        return ok;
    }

    /// The bytes [from, to) of the line in hand go to the rule if it is
    /// kept, wait if it comes before the first stamp, or are left out.
    bool place(const Byte* from, const Byte* to)
    {
        if (m_leading) {
            if (int err = m_before.append(from, std::size_t(to - from)))
                return m_ctx.out.failInput(SplitStep::ReadInput,
                                           formatMessage(_("cannot keep the lines before the first time stamp: %1"),
                                                         errorText(err)));
            return true;
        }
        if (!m_lineKept)
            return closeRun(from);
        if (!m_run)
            m_run = from;
        return true;
    }

    bool closeRun(const Byte* at)
    {
        const Byte* from = m_run;
        m_run = nullptr;
        return !from || from == at || give(from, at, false);
    }

    bool giveBefore()
    {
        const int err = m_before.forEach([&](const void* data, std::size_t size) {
            const Byte* from = static_cast<const Byte*>(data);
            return give(from, from + size, false);
        });
        if (err > 0)
            return m_ctx.out.failInput(SplitStep::ReadInput,
                                       formatMessage(_("cannot read back the lines before the first time stamp: %1"),
                                                     errorText(err)));
        return err == 0;
    }

    /// Hands bytes to the rule. What it leaves (a CR whose LF may follow,
    /// half a character) is handed again in front of the next bytes.
    bool give(const Byte* from, const Byte* to, bool atEnd)
    {
        if (!m_carry.empty() || !from) {
            if (from)
                m_carry.append(reinterpret_cast<const char*>(from), std::size_t(to - from));
            from = reinterpret_cast<const Byte*>(m_carry.data());
            to = from + m_carry.size();
            const std::size_t used = m_inner.consume(from, m_carry.size(), atEnd);
            if (m_ctx.out.failed() || m_ctx.out.stopped())
                return false;
            m_carry.erase(0, used);
            return true;
        }
        const std::size_t size = std::size_t(to - from);
        const std::size_t used = m_inner.consume(from, size, atEnd);
        if (m_ctx.out.failed() || m_ctx.out.stopped())
            return false;
        if (used < size)
            m_carry.assign(reinterpret_cast<const char*>(from + used), size - used);
        return true;
    }

    static constexpr std::size_t holdLimit = matchWindow + 2 * N;

    UnitContext<Out>& m_ctx;
    Scan m_scan;
    Inner& m_inner;
    LineStamps<U>& m_stamps;
    TimeRange m_range;
    std::uint64_t m_unit;
    Zone& m_zone;

    bool m_leading = true;     // no stamp yet: the lines wait in m_before
    SpillBuffer m_before;
    bool m_keep = false;       // the last stamp's line was kept
    bool m_lineKept = false;   // the line in hand is kept
    bool m_streaming = false;  // inside a line already decided
    bool m_holding = false;    // m_line holds the start of a line not yet decided
    std::string m_line;
    const Byte* m_run = nullptr;  // the start of the kept bytes of this buffer not yet given
    std::string m_carry;          // what the rule left
    std::optional<Instant> m_last;
    bool m_done = false;
    bool m_ended = false;
};

/// Where reading may begin when the stamps are sorted: the start of a line
/// whose stamp comes before `since` (or `from`, the body's start), found by
/// reading a few KiB at each step of a binary search, so that at most
/// `near` bytes before the range's first line are read again. A line that
/// has no stamp in the bytes a step reads is taken as not known (the
/// search then looks nearer the start), so a wrong answer can cost time but
/// never a line.
template <class U>
std::uint64_t rangeStart(InputReader& in, LineStamps<U>& stamps, std::uint64_t from, std::uint64_t size,
                         Instant since, std::uint64_t near = 64 * 1024)
{
    constexpr std::size_t N = U::size;
    constexpr std::size_t step = 8 * 1024;
    std::vector<Byte> buffer(step);
    std::uint64_t lo = from, hi = size;
    while (hi - lo > near) {
        std::uint64_t mid = lo + (hi - lo) / 2;
        mid -= (mid - from) % N;
        // The first line that begins after mid and has a stamp.
        std::uint64_t at = mid;
        bool seenLineEnd = false;
        std::optional<std::uint64_t> found;
        std::optional<Instant> stamp;
        while (at < hi && !found) {
            const long got = in.readAt(at, buffer.data(), std::min<std::uint64_t>(step, hi - at));
            if (got <= 0)
                break;
            const Byte* data = buffer.data();
            const Byte* end = data + (std::size_t(got) - std::size_t(got) % N);
            const Byte* p = data;
            if (!seenLineEnd) {
                const Byte* lf = U::findLF(p, end);
                if (lf == end) {
                    at += std::uint64_t(end - data);
                    if (end == data)
                        break;
                    continue;
                }
                seenLineEnd = true;
                p = lf + N;
            }
            // Lines whose start is in this read; one cut off by its end is read again from its start.
            while (p < end) {
                const Byte* lf = U::findLF(p, end);
                const bool ended = lf != end;
                if (!ended && p > data)
                    break;
                Instant t = 0;
                if (stamps.read(p, ended ? lf + N : end, ended, t)) {
                    found = at + std::uint64_t(p - data);
                    stamp = t;
                    break;
                }
                if (!ended) {
                    // A line longer than a read, without a stamp in its start: not
                    // known; the next read looks from its end on.
                    p = end;
                    seenLineEnd = false;
                    break;
                }
                p = lf + N;
            }
            if (found)
                break;
            const std::uint64_t advance = std::uint64_t(p - data);
            if (advance == 0)
                break;
            at += advance;
        }
        if (found && *stamp < since)
            lo = *found;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace lattisaw
