// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// -l N: part k holds the body's lines (or records: the scan says which)
// (k-1)*n+1 to k*n; the bytes pass through untouched.

#include "split/scan/line_scan.h"
#include "split/rules/rule_context.h"

namespace lattisaw {

template <class Scan>
class LineCountRule {
    using U = typename Scan::Unit;

public:
    LineCountRule(RuleContext& ctx, Scan& scan, std::uint64_t n) : m_ctx(ctx), m_scan(scan), m_n(n) {}

    std::size_t consume(const Byte* p, std::size_t size, bool atEnd)
    {
        const Byte* end = p + (size - size % U::size);
        const Byte* seg = p;
        for (;;) {
            std::uint64_t seen = 0;
            const Byte* q = m_scan.nth(seg, end, m_n - m_inPart, seen);
            m_ctx.lines += seen;
            if (q == end) {
                m_inPart += seen;
                break;
            }
            q += U::size;
            if (!m_ctx.out.write(seg, std::size_t(q - seg)) || !m_ctx.out.endPart())
                return 0;
            seg = q;
            m_inPart = 0;
        }
        const Byte* used = atEnd ? p + size : end;
        if (!m_ctx.out.write(seg, std::size_t(used - seg)))
            return 0;
        return std::size_t(used - p);
    }
    void finish() {}

private:
    RuleContext& m_ctx;
    Scan& m_scan;
    std::uint64_t m_n;
    std::uint64_t m_inPart = 0;
};

}  // namespace lattisaw
