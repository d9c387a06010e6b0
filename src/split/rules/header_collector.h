// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// --header N: the first N lines (or records) of the input, kept aside so
// that every part can begin with them. Runs before the rule, which then sees
// only the body; the rule's scan goes on where the header's stopped.

#include <optional>
#include <string>

#include "split/scan/line_scan.h"
#include "split/base/i18n.h"
#include "split/base/spill_buffer.h"
#include "split/rules/rule_context.h"

namespace lattisaw {

template <class Scan, class Out = PartWriter>
class HeaderCollector {
    using U = typename Scan::Unit;

public:
    HeaderCollector(UnitContext<Out>& ctx, Scan& scan, SpillBuffer& header, std::uint64_t lines)
        : m_ctx(ctx), m_scan(scan), m_header(header), m_left(lines)
    {
    }

    /// True once the header's last line end has been taken.
    bool done() const { return m_left == 0; }
    /// The first line end of the input (CR LF or LF), once seen.
    const std::optional<std::string>& firstLineEnd() const { return m_firstLineEnd; }

    std::size_t consume(const Byte* p, std::size_t size, bool atEnd)
    {
        const Byte* end = p + (size - size % U::size);
        // A CR at the end waits for the next call, which tells whether an
        // LF follows: the first line end is then seen whole.
        if (!atEnd && end > p && U::load(end - U::size) == unitCR)
            end -= U::size;
        std::uint64_t seen = 0;
        const Byte* q = m_scan.nth(p, end, m_left, seen);
        if (!m_firstLineEnd && seen > 0) {
            const Byte* first = U::findLF(p, end);
            bool crlf = first - p >= std::ptrdiff_t(U::size) && U::load(first - U::size) == unitCR;
            m_firstLineEnd = crlf ? encodeUnits<U>({unitCR, unitLF}) : encodeUnits<U>({unitLF});
        }
        m_ctx.lines += seen;
        const Byte* used = q != end ? q + U::size : (atEnd ? p + size : end);
        m_left = q != end ? 0 : m_left - seen;
        if (int err = m_header.append(p, std::size_t(used - p)))
            return m_ctx.out.failInput(SplitStep::ReadInput, formatMessage(_("cannot keep the header: %1"), errorText(err))), 0;
        return std::size_t(used - p);
    }

private:
    UnitContext<Out>& m_ctx;
    Scan& m_scan;
    SpillBuffer& m_header;
    std::uint64_t m_left;
    std::optional<std::string> m_firstLineEnd;
};

}  // namespace lattisaw
