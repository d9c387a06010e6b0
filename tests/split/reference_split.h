#pragma once
/// A reference model of the split, written for clarity rather than speed:
/// the whole input is decoded in memory and the expected parts are built as
/// byte strings. The engine's parts are compared with it byte for byte.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "split/split_engine.h"

namespace lattisaw::test {

struct ReferenceRule {
    SplitRule kind = SplitRule::EveryNLines;
    std::uint64_t lineCount = 0;
    std::u32string text;
};

inline ReferenceRule everyNLines(std::uint64_t n) { return {SplitRule::EveryNLines, n, {}}; }
inline ReferenceRule atBlankLines() { return {SplitRule::AtBlankLines, 0, {}}; }
inline ReferenceRule atText(std::u32string text) { return {SplitRule::AtText, 0, std::move(text)}; }

/// The parts (each with the input's mark) the rule makes of the input.
/// latin1 decodes unmarked input as ISO-8859-1 instead of UTF-8.
std::vector<std::string> referenceSplit(std::string_view input, const ReferenceRule& rule,
                                        bool latin1 = false);

std::string describeRule(const ReferenceRule& rule);

}  // namespace lattisaw::test
