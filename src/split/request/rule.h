// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What a split does to one input, described once for every front end, and
/// the one check of the values a user types for it. The window and the
/// command line both parse their fields with these functions and show the
/// reason they return, so they accept and refuse the same values alike.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "split/base/reason.h"
#include "split/request/time_values.h"

namespace lattisaw {

enum class SplitRule {
    EveryNLines,   ///< part k holds body lines (k-1)*n+1 .. k*n
    AtText,        ///< a piece ends after every case-insensitive occurrence of a text
    AtBlankLines,  ///< runs of empty or spaces-only lines separate the parts
    LineBytes,     ///< parts of at most n bytes made of whole lines
    IntoParts,     ///< at most n parts of nearly equal size, whole lines
    AtPattern,     ///< each line matching a regular expression begins a part
    ByField,       ///< a file for each value of a field (see Rule::keyField)
    ByCapture,     ///< a file for each value a pattern captures; a line it does not match goes with the line before
    ByTime,        ///< a file for each span of time (see Rule::span) of the lines' time stamps
    RoundRobin     ///< n files, unit i (from 0) in file i mod n + 1, all written at once
};

/// Where the input's byte-order mark goes: at the top of every part (the
/// default), of the first part only, or of none. The text keeps its encoding.
enum class MarkPlace { Every, First, None };

struct Rule {
    SplitRule kind = SplitRule::EveryNLines;
    /// n of EveryNLines, IntoParts and RoundRobin, the size in bytes of LineBytes.
    std::uint64_t count = 0;
    /// AtText: the text, as code points.
    std::u32string text;
    /// AtPattern and ByCapture: the pattern (RE2 syntax) in UTF-8.
    std::string pattern;
    /// The first headerLines lines of the input are repeated at the top of
    /// every part (after the mark); 0 for none.
    std::uint64_t headerLines = 0;
    /// The input's units are CSV records (csv_grammar.h), not lines: every
    /// rule that counts or cuts lines (and the header) counts and cuts
    /// records, so a quoted line break never ends a part.
    bool csv = false;
    /// The field delimiter of CSV records and of ByField's fields: one
    /// ASCII character (see parseDelimiter).
    char32_t delimiter = U',';
    /// ByField: the field (from 1) whose value names a line's file.
    std::uint64_t keyField = 0;
    /// ByField and ByCapture: the most files one input may give; a key
    /// beyond them fails the input before anything is put in place.
    std::uint64_t maxFiles = defaultMaxFiles;
    /// Limits beside the rule, 0 for none: with LineBytes, a part also ends
    /// before it would hold more than maxLines units (-l N with -C SIZE);
    /// with a key rule, each key's files are numbered, and a key moves to its
    /// next file before one would hold more than maxLines units or maxBytes
    /// bytes (mark and header included; a unit larger alone stands alone).
    std::uint64_t maxLines = 0;
    std::uint64_t maxBytes = 0;
    /// LineBytes: count limits each part file's bytes as written,
    /// compressed (with compressed parts), not the bytes before compression.
    bool compressedSize = false;
    /// With a key rule: every key's units go into one of this many numbered
    /// files, bucket keyBucket(key, buckets) (0: a file for each key).
    std::uint64_t buckets = 0;
    /// ByTime: the span of each file.
    TimeSpan span;
    /// How the lines' time stamps are read (ByTime, and the range under any rule).
    TimeReading time;
    /// Only the body lines whose time stamp lies in [since, until) are
    /// split, with the lines after them that have none.
    std::optional<Instant> since, until;
    /// The user's word that the time stamps never go back: the range's
    /// start is found by seeking, reading stops at its end, and a stamp
    /// that goes back fails the input.
    bool sorted = false;
    /// IntoParts: write only part `part` (from 1) of the `count` parts, read
    /// from its own share of the input (-n K/N); 0 writes them all.
    std::uint64_t part = 0;

    static constexpr std::uint64_t defaultMaxFiles = 10000;
};

/// The parameters as the two front ends name them. A whole number is
/// decimal digits, blanks around them allowed; one too large to hold becomes
/// UINT64_MAX ("more than any file has").
Reason parseLineCount(std::string_view text, std::uint64_t& n);   ///< -l, the lines field
Reason parsePartCount(std::string_view text, std::uint64_t& n);   ///< -n
/// -n N, or -n K/N (part K alone; part is 0 for N).
Reason parseIntoParts(std::string_view text, std::uint64_t& count, std::uint64_t& part);
Reason parseHeaderLines(std::string_view text, std::uint64_t& n); ///< --header
Reason parseDigits(std::string_view text, int& digits);           ///< --digits, 1 to 9
Reason parseStart(std::string_view text, std::uint64_t& start);   ///< --start, from 0
Reason parseThreads(std::string_view text, unsigned& threads);    ///< --threads, 1 to 1024
Reason parseBuckets(std::string_view text, std::uint64_t& n);     ///< --buckets, from 1
/// -n r/N: N files in turn (as split's -n r/N). False when the text is not
/// of that form (then it is another -n).
bool isRoundRobinText(std::string_view text);
Reason parseRoundRobin(std::string_view text, std::uint64_t& n);
/// --bom: "keep" (every part), "first" or "none".
Reason parseMarkPlace(std::string_view text, MarkPlace& place);

/// The field delimiter: one ASCII character other than a quote or a line
/// end; "tab" (any case) and "\t" stand for a tab.
Reason parseDelimiter(std::string_view text, char32_t& delimiter);

/// ByField's field number (from 1) and the most files of a key rule.
Reason parseKeyField(std::string_view text, std::uint64_t& field);
Reason parseMaxFiles(std::string_view text, std::uint64_t& files);

/// A size in bytes: a whole number of at least 1 with an optional suffix K,
/// M, G (powers of 1024) or KB, MB, GB (powers of 1000). Too large to hold
/// becomes UINT64_MAX.
Reason parseSize(std::string_view text, std::uint64_t& bytes);

/// The text of the string rule, taken exactly as typed (a space is a text
/// like any other): not empty, no line end.
Reason checkSplitText(const std::u32string& text);

/// The pattern of the pattern rule: not empty and valid RE2 syntax (the
/// reason then carries the library's own).
Reason checkPattern(const std::string& pattern);

/// The pattern of ByCapture: as checkPattern, in the words of that rule.
Reason checkKeyPattern(const std::string& pattern);

/// --time-match: as checkPattern, in the words of that option.
Reason checkTimeMatch(const std::string& pattern);
/// How time stamps are read: the format, the pattern, the zone, the year.
Reason checkTimeReading(const TimeReading& reading);

/// The prefix that replaces the inputs' base names: not empty, no separator.
Reason checkPrefix(std::string_view prefix);

/// The whole rule, as filled in by a front end.
Reason checkRule(const Rule& rule);

/// True for the rules that need the input's size before the first byte.
inline bool needsInputSize(const Rule& rule) { return rule.kind == SplitRule::IntoParts; }

/// True for the rules that write a file for each key, not numbered parts.
inline bool isKeyRule(const Rule& rule)
{
    return rule.kind == SplitRule::ByField || rule.kind == SplitRule::ByCapture || rule.kind == SplitRule::ByTime;
}

/// True when only a range of time is split.
inline bool hasTimeRange(const Rule& rule) { return rule.since || rule.until; }
/// True when the lines' time stamps are read.
inline bool readsTimeStamps(const Rule& rule) { return rule.kind == SplitRule::ByTime || hasTimeRange(rule); }

/// True where the files are written all at once, each unit to its file
/// (key_files.h): the key rules and round robin.
inline bool writesFilesAtOnce(const Rule& rule) { return isKeyRule(rule) || rule.kind == SplitRule::RoundRobin; }

/// True where a key rule numbers each key's files (a cap is given).
inline bool numbersKeyFiles(const Rule& rule) { return isKeyRule(rule) && (rule.maxLines > 0 || rule.maxBytes > 0); }

/// True where the split's files are named by a number: every rule but the
/// key rules, and those with caps or buckets.
inline bool namesByNumber(const Rule& rule) { return !isKeyRule(rule) || numbersKeyFiles(rule) || rule.buckets > 0; }

/// True where the split's files are named by a key (and not by a bucket).
inline bool namesByKey(const Rule& rule) { return isKeyRule(rule) && rule.buckets == 0; }

/// The bucket of a key among n (n >= 1): the XXH64 hash (seed 0) of the
/// key's bytes, mod n. Fixed by its definition, so the same on every
/// machine, run and build (xxhsum -H64 computes it too).
std::uint64_t keyBucket(std::string_view key, std::uint64_t n);

/// The largest first part number (so that numbers stay far from overflow).
inline constexpr std::uint64_t maxStartNumber = 999999999999999ULL;

}  // namespace lattisaw
