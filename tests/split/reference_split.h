// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A reference model of the split, written for clarity rather than speed:
/// the whole input is decoded in memory and the expected parts are built as
/// byte strings. The engine's parts are compared with it byte for byte.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "split/split_engine.h"

namespace lattisaw::test {

/// The model takes the engine's own description of a rule.
using ReferenceRule = Rule;

inline Rule everyNLines(std::uint64_t n) { return {SplitRule::EveryNLines, n, {}, {}, 0}; }
inline Rule atBlankLines() { return {SplitRule::AtBlankLines, 0, {}, {}, 0}; }
inline Rule atText(std::u32string text) { return {SplitRule::AtText, 0, std::move(text), {}, 0}; }
inline Rule lineBytes(std::uint64_t size) { return {SplitRule::LineBytes, size, {}, {}, 0}; }
inline Rule intoParts(std::uint64_t n) { return {SplitRule::IntoParts, n, {}, {}, 0}; }
inline Rule roundRobin(std::uint64_t n) { return {SplitRule::RoundRobin, n, {}, {}, 0}; }
/// Parts of at most size bytes and lines lines (-C with -l).
inline Rule lineBytes(std::uint64_t size, std::uint64_t lines)
{
    Rule rule = lineBytes(size);
    rule.maxLines = lines;
    return rule;
}
inline Rule atPattern(std::string pattern) { return {SplitRule::AtPattern, 0, {}, std::move(pattern), 0}; }
/// The rule with its first `lines` lines repeated in every part.
inline Rule withHeader(Rule rule, std::uint64_t lines)
{
    rule.headerLines = lines;
    return rule;
}

/// The rule on CSV records with the given delimiter.
inline Rule asCsv(Rule rule, char32_t delimiter = U',')
{
    rule.csv = true;
    rule.delimiter = delimiter;
    return rule;
}

/// The parts (each with the input's mark, or as place puts it) the rule
/// makes of the input. latin1 decodes unmarked input as ISO-8859-1 instead
/// of UTF-8.
std::vector<std::string> referenceSplit(std::string_view input, const ReferenceRule& rule, bool latin1 = false,
                                        MarkPlace place = MarkPlace::Every);

/// A file per key (SplitRule::ByField, ByCapture): each key, in the order
/// the keys first come, and its file's bytes (the mark, the header, its lines).
std::vector<std::pair<std::string, std::string>> referenceKeySplit(std::string_view input, const ReferenceRule& rule);

/// A file of a rule that writes its files at once: its key (none for round
/// robin and buckets), its number (0 for a key's one file without caps),
/// its bytes (the mark, the header, its lines) and its lines.
struct ReferenceFile {
    std::string key;
    std::uint64_t number = 0;
    std::string bytes;
    std::uint64_t units = 0;
};

/// The files of a key rule (with caps: each key's numbered files, from
/// start; with buckets: every bucket's) or of round robin: a key's files
/// one after another, the keys in the order they first come, or the
/// numbered files in order. The mark is in every file, or as place puts
/// it (First: the file made first).
std::vector<ReferenceFile> referenceFiles(std::string_view input, const ReferenceRule& rule, std::uint64_t start = 1,
                                          MarkPlace place = MarkPlace::Every);

inline Rule byField(std::uint64_t field, char32_t delimiter = U',')
{
    Rule rule{SplitRule::ByField, 0, {}, {}, 0};
    rule.keyField = field;
    rule.delimiter = delimiter;
    return rule;
}
inline Rule byCapture(std::string pattern) { return {SplitRule::ByCapture, 0, {}, std::move(pattern), 0}; }

/// With rule.csv: the line (from 1) where a quoted field that never closes
/// opened; 0 when every quoted field closes (and without rule.csv).
std::uint64_t referenceUnclosedLine(std::string_view input, const ReferenceRule& rule);

/// Where the input's lines (or records) end: the offset after each unit
/// end, counted from the end of the mark.
std::vector<std::size_t> referenceUnitEnds(std::string_view input, const ReferenceRule& rule);

std::string describeRule(const ReferenceRule& rule);

}  // namespace lattisaw::test
