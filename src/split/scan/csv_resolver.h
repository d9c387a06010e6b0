// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a reader of CSV stands at an offset in the middle of a file, told
// from the bytes before it without reading from the start. The grammar
// (csv_grammar.h) is run over them from every mode a reader may stand in
// where they begin. It takes every sequence of characters (a quote after a
// closed field is an ordinary one), so no mode can be ruled out by what
// follows it; but it is deterministic, so runs that once stand in the same
// mode stay together, and when every run ends in the same mode, that is the
// mode a reader from the file's start is in too. A quoted field closed and
// followed by a delimiter or line end brings the runs together; bytes
// without a quote never do (any text may stand inside a field opened
// earlier), nor do fields quoted so that both readings stay alive.

#include <algorithm>
#include <array>
#include <cstddef>

#include "split/scan/csv_grammar.h"
#include "split/text/codec.h"

namespace lattisaw {

/// What a stretch of CSV text does to a reader's mode: modes[m] is the
/// mode after it for the mode m before it.
struct CsvModeMap {
    std::array<CsvMode, 4> modes{CsvMode::FieldStart, CsvMode::Unquoted, CsvMode::Quoted, CsvMode::QuoteInQuoted};

    /// The map of [p, end) (whole units of type U).
    template <class U>
    static CsvModeMap over(const Byte* p, const Byte* end, char32_t delimiter)
    {
        CsvModeMap map;
        bool together = false;
        for (; end - p >= std::ptrdiff_t(U::size) && !together; p += U::size) {
            const char32_t c = U::load(p);
            for (CsvMode& mode : map.modes)
                mode = csvStep(mode, c, delimiter);
            together = map.decided();
        }
        for (; end - p >= std::ptrdiff_t(U::size); p += U::size)
            map.modes.fill(csvStep(map.modes[0], U::load(p), delimiter));
        return map;
    }

    /// The map of the stretch `before` followed by this one.
    CsvModeMap after(const CsvModeMap& before) const
    {
        CsvModeMap both;
        for (std::size_t m = 0; m < modes.size(); ++m)
            both.modes[m] = modes[std::size_t(before.modes[m])];
        return both;
    }

    /// True when every mode before leads to the same one after.
    bool decided() const
    {
        return std::all_of(modes.begin(), modes.end(), [&](CsvMode m) { return m == modes[0]; });
    }
};

}  // namespace lattisaw
