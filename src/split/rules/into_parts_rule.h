// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// -n N: at most N parts of nearly equal size, whole lines (or records: the
// scan says which). With B the bytes of the body, for k = 1 .. N-1 take
// e = floor(k*B/N); where e >= 1 a part ends at the end of the line that
// holds body byte e-1. Cut points that
// coincide with an earlier one or fall at the end of the body are dropped,
// so no part is empty. Put another way, a part begins at the first unit
// that begins at or after a cut point: so part K of N (share_start.h) can
// be found from its cut points alone.

#include "split/scan/line_scan.h"
#include "split/rules/rule_context.h"

namespace lattisaw {

template <class Scan>
class IntoPartsRule {
    using U = typename Scan::Unit;
    static constexpr std::size_t N = U::size;

public:
    /// done: the body bytes before the first byte it is given, which begins
    /// a unit; onePart: it ends with the first part it ends.
    IntoPartsRule(RuleContext& ctx, Scan& scan, std::uint64_t parts, std::uint64_t bodyBytes, std::uint64_t done = 0,
                  bool onePart = false)
        : m_ctx(ctx), m_scan(scan), m_parts(parts), m_body(bodyBytes), m_done(done), m_onePart(onePart)
    {
        nextTarget();
    }

    /// True once its one part has ended.
    bool done() const { return m_ended; }

    std::size_t consume(const Byte* p, std::size_t size, bool atEnd)
    {
        const Byte* end = p + (size - size % N);
        if (m_ctx.countLines)
            m_ctx.lines += Scan(m_scan).count(p, end);  // a copy: the scan itself goes on from p
        const Byte* pos = p;      // the first byte not yet written
        const Byte* scanned = p;  // where the scan stands
        while (m_target && pos < end) {
            // The unit that holds body byte e-1, if it is in this buffer.
            const std::uint64_t ahead = m_target - 1 > m_done ? (m_target - 1 - m_done) / N * N : 0;
            if (ahead >= std::uint64_t(end - pos))
                break;
            m_scan.skip(pos, pos + ahead);
            const Byte* q = m_scan.next(pos + ahead, end);
            scanned = q == end ? end : q + N;
            if (q == end)
                break;  // that line ends in a later buffer
            const Byte* cut = q + N;
            if (!m_ctx.out.write(pos, std::size_t(cut - pos)))
                return 0;
            m_done += std::uint64_t(cut - pos);
            pos = cut;
            if (m_done >= m_body) {
                m_target = 0;  // a cut at the end of the body makes no empty part
                break;
            }
            if (!m_ctx.out.endPart())
                return 0;
            if (m_onePart) {
                m_ended = true;
                return std::size_t(pos - p);
            }
            nextTarget();
        }
        m_scan.skip(scanned, end);
        const Byte* used = atEnd ? p + size : end;
        if (!m_ctx.out.write(pos, std::size_t(used - pos)))
            return 0;
        m_done += std::uint64_t(used - pos);
        return std::size_t(used - p);
    }
    void finish() {}

private:
    /// The next e whose line is not yet written (0 when none is left).
    void nextTarget()
    {
        m_target = 0;
        if (m_body == 0)
            return;
        // e > m_done first holds at k = ceil((m_done+1)*N/B): start there
        // rather than step through every k (N may be far above the lines).
        const unsigned __int128 first = ((unsigned __int128)(m_done + 1) * m_parts + m_body - 1) / m_body;
        if (first >= m_parts)
            return;
        if (first - 1 > m_k)
            m_k = std::uint64_t(first - 1);
        while (m_k + 1 < m_parts) {
            ++m_k;
            const std::uint64_t e = std::uint64_t((unsigned __int128)m_k * m_body / m_parts);
            if (e >= 1 && e > m_done) {
                m_target = e;
                return;
            }
        }
    }

    RuleContext& m_ctx;
    Scan& m_scan;
    std::uint64_t m_parts, m_body;
    std::uint64_t m_k = 0;       // the last k looked at
    std::uint64_t m_target = 0;  // e of the next cut, 0 for none
    std::uint64_t m_done = 0;    // body bytes written (or passed, before the first)
    bool m_onePart = false;
    bool m_ended = false;
};

}  // namespace lattisaw
