// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The grammar of CSV records, one character at a time, as spreadsheets
// write it: a double quote at the start of a field opens a quoted field, in
// which "" stands for one quote, a single quote closes it, and delimiters and
// line ends are text. A quote anywhere else is an ordinary character, so one
// stray inch mark (12" pipe) cannot swallow the rest of a file. A record ends
// at the first LF outside quotes (a CR before it is part of the line end).
//
// Characters are code units of the input's encoding; the delimiter, the
// quote and LF are ASCII, so a unit equal to one of them is that character
// and never part of another. The record scan (csv_scan.h) follows this
// grammar 64 bytes at a time and checks itself against it; code that walks
// the fields of a record (a key extractor) steps through it directly.

#include <cstdint>

namespace lattisaw {

inline constexpr char32_t unitQuote = 0x22;

/// Where a reader of CSV stands after a character.
enum class CsvMode : std::uint8_t {
    FieldStart,    ///< at the start of a field: of a record, or after a delimiter
    Unquoted,      ///< in a field that did not open with a quote, or after a quoted field closed
    Quoted,        ///< inside a quoted field
    QuoteInQuoted  ///< right after a quote in a quoted field: it closed the field unless a quote follows
};

/// The mode after character c, read in mode `mode`.
constexpr CsvMode csvStep(CsvMode mode, char32_t c, char32_t delimiter)
{
    if (mode == CsvMode::Quoted)
        return c == unitQuote ? CsvMode::QuoteInQuoted : CsvMode::Quoted;
    if (c == unitQuote && mode != CsvMode::Unquoted)
        return CsvMode::Quoted;  // opens a field, or the second quote of ""
    if (c == delimiter || c == 0x0A)
        return CsvMode::FieldStart;
    return CsvMode::Unquoted;
}

/// True when character c, read in mode `mode`, ends a record (an LF outside quotes).
constexpr bool csvEndsRecord(CsvMode mode, char32_t c) { return c == 0x0A && mode != CsvMode::Quoted; }

/// True when character c, read in mode `mode`, ends a field (a delimiter outside quotes).
constexpr bool csvEndsField(CsvMode mode, char32_t c, char32_t delimiter)
{
    return c == delimiter && mode != CsvMode::Quoted;
}

}  // namespace lattisaw
