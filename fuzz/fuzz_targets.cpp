// SPDX-License-Identifier: GPL-3.0-or-later
// One fuzz target per rule family; FUZZ_RULE (set by the build) picks which
// this program is. Each turns the fuzzer's bytes into a rule of its family,
// a read buffer size and an input, and checks the split (fuzz_driver.h).

#include <cstdint>
#include <iterator>
#include <string>

#include "fuzz_driver.h"
#include "split/text/charset.h"
#include "split/request/compression.h"

using namespace lattisaw;
using namespace lattisaw::fuzz;

namespace {

/// A split text of one to four characters from a set rich in awkward ones
/// (case partners, long s, Kelvin sign, bytes of CR, LF and space in
/// UTF-16 units, a character outside the BMP).
[[maybe_unused]] std::u32string splitText(Bytes& bytes)
{
    static const char32_t alphabet[] = {U'a', U'A', U'b', U' ', U',', U's', U'S', U'k', U'\u017F', U'\u212A',
                                        U'\u00E9', U'\u00C9', U'\u0D0A', U'\u2020', U'\U00010428', U'\U00010400'};
    std::u32string text;
    for (std::size_t n = 1 + bytes.take() % 4; n > 0; --n)
        text += alphabet[bytes.take() % std::size(alphabet)];
    return text;
}

[[maybe_unused]] std::string pattern(Bytes& bytes)
{
    static const char* const patterns[] = {"a", "^a", "b$", "^$", "(?i)A", "\u00E9", "^\\s*$", "a.b", "[^a]",
                                           "\U00010428", "x|y", "^.{3}$", "(?i)\u00C9T\u00C9", "\\bab\\b"};
    return patterns[bytes.take() % std::size(patterns)];
}

Rule ruleOfFamily(Bytes& bytes)
{
    Rule rule;
#if FUZZ_RULE == 1
    rule.kind = SplitRule::EveryNLines;
    rule.count = 1 + bytes.take() % 5;
#elif FUZZ_RULE == 2
    rule.kind = SplitRule::AtText;
    rule.text = splitText(bytes);
#elif FUZZ_RULE == 3
    rule.kind = SplitRule::AtBlankLines;
#elif FUZZ_RULE == 4
    rule.kind = SplitRule::LineBytes;
    rule.count = 1 + bytes.take() % 40;
#elif FUZZ_RULE == 5
    rule.kind = SplitRule::IntoParts;
    rule.count = 1 + bytes.take() % 9;
#elif FUZZ_RULE == 6
    rule.kind = SplitRule::AtPattern;
    rule.pattern = pattern(bytes);
#elif FUZZ_RULE == 8
    // CSV records: each rule that counts or cuts records, a delimiter, and
    // sometimes a header of records.
    switch (bytes.take() % 4) {
    case 0: rule.kind = SplitRule::EveryNLines; rule.count = 1 + bytes.take() % 4; break;
    case 1: rule.kind = SplitRule::LineBytes; rule.count = 1 + bytes.take() % 40; break;
    case 2: rule.kind = SplitRule::IntoParts; rule.count = 1 + bytes.take() % 6; break;
    default: rule.kind = SplitRule::AtPattern; rule.pattern = pattern(bytes); break;
    }
    rule.csv = true;
    static const char32_t delimiters[] = {U',', U';', U'\t', U'|'};
    rule.delimiter = delimiters[bytes.take() % std::size(delimiters)];
    if (bytes.take() % 3 == 0)
        rule.headerLines = 1 + bytes.take() % 2;
#elif FUZZ_RULE == 11
    // Part K of N alone, for every K: N parts, mostly of CSV records, a
    // delimiter and sometimes a header.
    rule.kind = SplitRule::IntoParts;
    rule.count = 1 + bytes.take() % 12;
    const std::uint8_t options = bytes.take();
    rule.csv = (options & 3) != 0;
    static const char32_t delimiters[] = {U',', U';', U'\t', U'|'};
    rule.delimiter = delimiters[options >> 2 & 3];
    rule.headerLines = (options >> 4 & 3) % 3;
#elif FUZZ_RULE == 10
    // A file for each key: a field, or a pattern's capture, on lines or CSV
    // records, sometimes with a header.
    static const char* const keyPatterns[] = {"^(\\w*)", "^([^,;]*)[,;]", "(a|b)", "[0-9]+", "^#(.)?",
                                              "(\U00010428)|\u00E9", "(?i)(s)", "^$"};
    if (bytes.take() % 2) {
        rule.kind = SplitRule::ByField;
        rule.keyField = 1 + bytes.take() % 3;
    } else {
        rule.kind = SplitRule::ByCapture;
        rule.pattern = keyPatterns[bytes.take() % std::size(keyPatterns)];
    }
    const std::uint8_t options = bytes.take();
    rule.csv = options & 1;
    static const char32_t delimiters[] = {U',', U';', U'\t', U'|'};
    rule.delimiter = delimiters[options >> 1 & 3];
    rule.headerLines = options >> 3 & 3;
    rule.maxFiles = options & 0x60 ? Rule::defaultMaxFiles : 1 + bytes.take() % 4;
#else
    // Every rule, with a header of one to three lines (and, compressed,
    // sometimes without).
    switch (bytes.take() % 6) {
    case 0: rule.kind = SplitRule::EveryNLines; rule.count = 1 + bytes.take() % 4; break;
    case 1: rule.kind = SplitRule::AtText; rule.text = splitText(bytes); break;
    case 2: rule.kind = SplitRule::AtBlankLines; break;
    case 3: rule.kind = SplitRule::LineBytes; rule.count = 1 + bytes.take() % 40; break;
    case 4: rule.kind = SplitRule::IntoParts; rule.count = 1 + bytes.take() % 6; break;
    default: rule.kind = SplitRule::AtPattern; rule.pattern = pattern(bytes); break;
    }
    rule.headerLines = 1 + bytes.take() % 3;
#if FUZZ_RULE == 9
    rule.headerLines %= 3;
#endif
#endif
    return rule;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes bytes(data, size);
    const Rule rule = ruleOfFamily(bytes);
    const std::size_t buffer = bufferSize(bytes);
#if FUZZ_RULE == 9
    // Compressed input: a format, what is done to the data, and where.
    static constexpr Compression formats[] = {Compression::Gzip, Compression::Zstd, Compression::Xz,
                                              Compression::Bzip2};
    const Compression format = formats[bytes.take() % 4];
    const Damage damage = Damage(bytes.take() % 4);
    const std::size_t at = std::size_t(bytes.take()) << 8 | bytes.take();
    return checkCompressedSplit(rule, buffer, format, damage, at, bytes.rest());
#elif FUZZ_RULE == 10
    // Few open files and a small pool: files are closed, opened again and written out often.
    const std::uint8_t bounds = bytes.take();
    const std::size_t openFiles = bounds & 3;
    const std::size_t poolBytes = bounds & 4 ? 0 : 1 + (bounds >> 3) * 97;
    return checkKeySplit(rule, buffer, openFiles, poolBytes, bytes.rest());
#elif FUZZ_RULE == 11
    // The window before a cut that tells its quote state: the default, or
    // so small that a cut is often read from the start.
    static const std::size_t windows[] = {0, 1, 8, 64};
    return checkShares(rule, buffer, windows[bytes.take() % 4], bytes.rest());
#else
    return checkSplit(rule, buffer, bytes.rest());
#endif
}
