// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every rule is given, and the shape they share: a rule takes the
// buffered bytes (unit-aligned at the front), handles what it can and
// returns how many bytes it used; the rest (a CR, half a character) comes
// back at the front of the next call. With atEnd set it uses everything.
// It returns 0 (with nothing used) when the writer failed or stopped.
// finish() is called once at the end of the input.

#include <cstdint>
#include <string>

#include "split/text/codec.h"
#include "split/output/part_writer.h"

namespace lattisaw {

/// Out: the part writer of numbered parts, or of a file per key.
template <class Out>
struct UnitContext {
    Out& out;
    /// Count line ends into `lines` even where the rule itself needs no count.
    bool countLines = false;
    std::uint64_t lines = 0;
};
using RuleContext = UnitContext<PartWriter>;

}  // namespace lattisaw
