// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// -n r/N: the body's units (lines, or records: the scan says which) dealt
// to N files in turn, unit i (from 0) to file i mod N, as split's -n r/N
// deals them. Every file is written at once through KeyFiles, each made at
// the start, so a file that gets no unit still holds the mark and header.

#include "split/output/key_files.h"
#include "split/scan/line_scan.h"
#include "split/rules/rule_context.h"

namespace lattisaw {

template <class Scan>
class RoundRobinRule {
    using U = typename Scan::Unit;
    static constexpr std::size_t N = U::size;

public:
    RoundRobinRule(UnitContext<KeyFiles>& ctx, Scan& scan, std::uint64_t files)
        : m_ctx(ctx), m_scan(scan), m_files(files)
    {
        m_ctx.out.select(0);
    }

    std::size_t consume(const Byte* p, std::size_t size, bool atEnd)
    {
        KeyFiles& out = m_ctx.out;
        const Byte* end = p + (size - size % N);
        // At the end, half a unit left over belongs to the last unit.
        const Byte* stop = atEnd ? p + size : end;
        const Byte* pos = p;
        while (pos < stop) {
            const Byte* q = m_scan.next(pos, end);
            if (q == end) {  // the unit goes on in the next read (or ends the input)
                if (!out.write(pos, std::size_t(stop - pos)))
                    return 0;
                break;
            }
            if (!out.write(pos, std::size_t(q + N - pos)))
                return 0;
            ++m_ctx.lines;
            pos = q + N;
            m_file = m_file + 1 == m_files ? 0 : m_file + 1;
            out.select(std::uint32_t(m_file));
        }
        return std::size_t(stop - p);
    }
    void finish() {}

private:
    UnitContext<KeyFiles>& m_ctx;
    Scan& m_scan;
    std::uint64_t m_files;
    std::uint64_t m_file = 0;  // where the next unit goes
};

}  // namespace lattisaw
