// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/request/rule.h"

#include <re2/re2.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "split/base/i18n.h"
#include "split/base/paths.h"
#include "split/request/time_zone.h"

namespace lattisaw {

namespace {

// Parses and checks the values a user types for a split, for every front end. Each parse function
// returns an empty Reason on success and writes its output only then; otherwise it returns a
// translated message and leaves the output untouched. Whole numbers go through parseWholeNumber,
// which trims blanks, reads digits with saturation and checks a range. checkRule then checks a
// filled-in Rule as a whole and returns the first reason it finds: first the limits and options
// set beside the rule, then what the rule itself needs.
std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

/// Decimal digits, saturating at UINT64_MAX; false when a character is not a digit.
bool readDigits(std::string_view digits, std::uint64_t& value)
{
    // An empty text is refused here, so a blank field never reads as 0.
    if (digits.empty())
        return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        std::uint64_t digit = std::uint64_t(c - '0');
        // This compares before multiplying so the value can never wrap. For example,
        // 1844674407370955161 followed by the digit 6 would come to 2^64, which is one past
        // UINT64_MAX, so the value becomes UINT64_MAX. Once it is UINT64_MAX it stays there for
        // every later digit.
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    return true;
}

/// A whole number in [min, max], or the reason `what` (a message to translate).
Reason parseWholeNumber(std::string_view text, std::uint64_t min, std::uint64_t max, const char* what,
                        std::uint64_t& value)
{
    // The number is read into a local, so `value` keeps its old contents on failure even though
    // readDigits may have written n part way. A saturated UINT64_MAX still meets the max check, so
    // "99999999999999999999" for threads is refused by its range (1 to 1024).
    std::uint64_t n = 0;
    if (!readDigits(trimBlanks(text), n) || n < min || n > max)
        return std::string(_(what));
    value = n;
    return std::nullopt;
}

// These are only marked with N_ here. Each use translates them with _() when the reason is built.
const char* const lineCountReason = N_("The number of lines must be a whole number of at least 1.");
const char* const partCountReason = N_("The number of parts must be a whole number of at least 1.");
const char* const roundRobinReason =
    N_("The number of files in turn must be given as r/N, N a whole number of at least 1.");
const char* const keyFieldReason = N_("The field number must be a whole number of at least 1.");
const char* const maxFilesReason = N_("The largest number of files must be a whole number of at least 1.");
const char* const delimiterReason =
    N_("The delimiter must be one character, such as , ; | or tab (\\t), and not a quote or a line end.");

/// A tab, or a printable ASCII character other than the quote.
bool usableDelimiter(char32_t c) { return c == U'\t' || (c >= 0x20 && c < 0x7F && c != U'"'); }

/// A pattern that is not empty (else emptyReason, translated) and valid RE2 syntax.
Reason checkPatternOf(const std::string& pattern, const char* emptyReason)
{
    if (pattern.empty())
        return std::string(emptyReason);
    RE2::Options options;
    // RE2 would otherwise log the error itself. Here the error goes back only through re.error()
    // in the returned reason.
    options.set_log_errors(false);
    RE2 re(pattern, options);
    if (!re.ok())
        // TRANSLATORS: %1 is the pattern library's own reason, in English.
        return formatMessage(_("The pattern is not valid: %1."), re.error());
    return std::nullopt;
}

}  // namespace

Reason parseLineCount(std::string_view text, std::uint64_t& n)
{
    return parseWholeNumber(text, 1, UINT64_MAX, lineCountReason, n);
}

Reason parsePartCount(std::string_view text, std::uint64_t& n)
{
    return parseWholeNumber(text, 1, UINT64_MAX, partCountReason, n);
}

Reason parseIntoParts(std::string_view text, std::uint64_t& count, std::uint64_t& part)
{
    // Blanks are trimmed only around the whole text, so each half of K/N must be bare digits.
    const std::string_view trimmed = trimBlanks(text);
    const std::size_t slash = trimmed.find('/');
    if (slash == std::string_view::npos) {
        // This passes the untrimmed text, which parsePartCount trims again. part is set to 0,
        // meaning all parts, only when the count is accepted.
        Reason reason = parsePartCount(text, count);
        if (!reason)
            part = 0;
        return reason;
    }
    std::uint64_t k = 0, n = 0;
    const std::string_view before = trimmed.substr(0, slash), after = trimmed.substr(slash + 1);
    if (!readDigits(before, k)) {
        // split's -n l/N, l/K/N and its forms that cut bytes
        return formatMessage("%1 %2", _(partCountReason),
                             _("-n N makes N parts of whole lines, much as split's -n l/N does, and -n K/N writes "
                               "part K of them alone, as split's -n l/K/N does; the other forms have no equal here."));
    }
    // An empty N, as in "3/", fails readDigits here.
    if (!readDigits(after, n) || n == 0)
        return _("In K/N, N (the number of parts) must be a whole number of at least 1.");
    // For example, "2/5" gives count 5 and part 2, while "0/5" and "6/5" are refused with "from 1
    // to 5".
    if (k == 0 || k > n)
        return formatMessage(_("In K/N, K (the part to write) must be a whole number from 1 to %1."), n);
    count = n;
    part = k;
    return std::nullopt;
}

Reason parseHeaderLines(std::string_view text, std::uint64_t& n)
{
    return parseWholeNumber(text, 1, UINT64_MAX,
                            N_("The number of header lines must be a whole number of at least 1."), n);
}

Reason parseDigits(std::string_view text, int& digits)
{
    std::uint64_t n = 0;
    Reason reason =
        parseWholeNumber(text, 1, 9, N_("The number of digits must be a whole number from 1 to 9."), n);
    if (!reason)
        digits = int(n);
    return reason;
}

Reason parseStart(std::string_view text, std::uint64_t& start)
{
    return parseWholeNumber(text, 0, maxStartNumber,
                            N_("The first part number must be a whole number from 0 to 999999999999999."), start);
}

Reason parseBuckets(std::string_view text, std::uint64_t& n)
{
    return parseWholeNumber(text, 1, UINT64_MAX, N_("The number of buckets must be a whole number of at least 1."), n);
}

bool isRoundRobinText(std::string_view text)
{
    text = trimBlanks(text);
    return text.size() >= 2 && text[0] == 'r' && text[1] == '/';
}

Reason parseRoundRobin(std::string_view text, std::uint64_t& n)
{
    text = trimBlanks(text);
    if (!isRoundRobinText(text))
        return std::string(_(roundRobinReason));
    // substr(2) drops the "r/" that isRoundRobinText confirmed. Blanks after the slash are then
    // trimmed by parseWholeNumber, so "r/ 4" gives 4.
    return parseWholeNumber(text.substr(2), 1, UINT64_MAX, roundRobinReason, n);
}

Reason parseMarkPlace(std::string_view text, MarkPlace& place)
{
    text = trimBlanks(text);
    // "keep" maps to MarkPlace::Every, the default, which puts a mark in every part.
    if (text == "keep")
        place = MarkPlace::Every;
    else if (text == "first")
        place = MarkPlace::First;
    else if (text == "none")
        place = MarkPlace::None;
    else
        return _("The place of the byte-order mark must be keep (in every part), first (in the first part only) or "
                 "none.");
    return std::nullopt;
}

std::uint64_t keyBucket(std::string_view key, std::uint64_t n)
{
    // n must not be 0, or the modulo divides by zero. The seed is fixed at 0, so a key always
    // lands in the same bucket for a given n.
    return XXH64(key.data(), key.size(), 0) % n;
}

Reason parseKeyField(std::string_view text, std::uint64_t& field)
{
    return parseWholeNumber(text, 1, UINT64_MAX, keyFieldReason, field);
}

Reason parseMaxFiles(std::string_view text, std::uint64_t& files)
{
    return parseWholeNumber(text, 1, UINT64_MAX, maxFilesReason, files);
}

Reason parseThreads(std::string_view text, unsigned& threads)
{
    std::uint64_t n = 0;
    Reason reason =
        parseWholeNumber(text, 1, 1024, N_("The number of threads must be a whole number from 1 to 1024."), n);
    if (!reason)
        threads = unsigned(n);
    return reason;
}

Reason parseDelimiter(std::string_view text, char32_t& delimiter)
{
    char32_t c = 0;
    // The text is not trimmed. "\\t" is the two characters backslash and t. OR-ing with 0x20 folds
    // ASCII upper case to lower, so "TAB" and "Tab" match too.
    if (text == "\\t" || (text.size() == 3 && (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'a' &&
                           (text[2] | 0x20) == 'b'))
        c = U'\t';
    else if (text.size() == 1)
        c = char32_t(static_cast<unsigned char>(text[0]));
    if (!usableDelimiter(c))
        return std::string(_(delimiterReason));
    delimiter = c;
    return std::nullopt;
}

Reason parseSize(std::string_view text, std::uint64_t& bytes)
{
    text = trimBlanks(text);
    struct Suffix {
        std::string_view text;
        std::uint64_t factor;
    };
    static constexpr Suffix suffixes[] = {
        {"KB", 1000ULL}, {"MB", 1000ULL * 1000}, {"GB", 1000ULL * 1000 * 1000},
        {"K", 1024ULL},  {"M", 1024ULL * 1024},  {"G", 1024ULL * 1024 * 1024},
    };
    std::uint64_t factor = 1;
    for (const Suffix& s : suffixes) {
        // Matching is case-sensitive. Requiring a longer text keeps a digit part in front, so "K"
        // alone matches no suffix and then fails readDigits.
        if (text.size() > s.text.size() && text.substr(text.size() - s.text.size()) == s.text) {
            factor = s.factor;
            text.remove_suffix(s.text.size());
            break;
        }
    }
    std::uint64_t n = 0;
    if (!readDigits(text, n) || n == 0)
        return _("The part size must be a whole number of bytes of at least 1, optionally followed by "
                 "K, M, G (powers of 1024) or KB, MB, GB (powers of 1000).");
    // For example, "2M" gives 2 * 1048576 = 2097152. A product too large to hold saturates to
    // UINT64_MAX instead of wrapping.
    bytes = n > UINT64_MAX / factor ? UINT64_MAX : n * factor;
    return std::nullopt;
}

Reason checkSplitText(const std::u32string& text)
{
    if (text.empty())
        return _("Enter the character(s) to split at.");
    // The text is code points, so both CR and LF are looked for as single characters.
    if (text.find_first_of(U"\r\n") != std::u32string::npos)
        return _("The text to split at cannot hold a line end.");
    return std::nullopt;
}

Reason checkPattern(const std::string& pattern)
{
    // The empty reason is translated here, which is why checkPatternOf copies it as given.
    return checkPatternOf(pattern, _("Enter the pattern of the lines that begin a part."));
}

Reason checkKeyPattern(const std::string& pattern)
{
    return checkPatternOf(pattern, _("Enter the pattern whose match (or first group) names each line's file."));
}

Reason checkTimeMatch(const std::string& pattern)
{
    return checkPatternOf(pattern, _("Enter the pattern whose match (or first group) is each line's time stamp."));
}

Reason checkTimeReading(const TimeReading& reading)
{
    TimeFormat format;
    if (Reason reason = parseTimeFormat(reading.format, format))
        return reason;
    // The match pattern is optional: an empty one is not checked.
    if (!reading.match.empty())
        if (Reason reason = checkTimeMatch(reading.match))
            return reason;
    if (Reason reason = checkTimeZone(reading.zone))
        return reason;
    if (reading.year < 0 || reading.year > 9999)
        return std::string(_("The year must be a whole number from 1 to 9999."));
    return std::nullopt;
}

Reason checkPrefix(std::string_view prefix)
{
    if (prefix.empty())
        return _("The prefix of the part names cannot be empty.");
    // This refuses both '/' and nativeSeparator.
    if (prefix.find('/') != std::string_view::npos || prefix.find(nativeSeparator) != std::string_view::npos)
        return _("The prefix of the part names cannot hold a folder separator.");
    return std::nullopt;
}

Reason checkRule(const Rule& rule)
{
    // The limits beside a rule: -l with -C, caps on a key's files.
    if (rule.maxLines > 0 && rule.kind != SplitRule::LineBytes && !isKeyRule(rule))
        return _("A number of lines beside the rule goes with a size (-C) or a file for each key.");
    if (rule.maxBytes > 0 && !isKeyRule(rule))
        return _("A size beside the rule goes with a file for each key.");
    if (rule.compressedSize && rule.kind != SplitRule::LineBytes)
        return _("Only parts of a size (-C) can be measured after compression.");
    if (rule.buckets > 0 && !isKeyRule(rule))
        return _("Buckets take the units of a file for each key.");
    // Buckets and caps exclude each other, because caps number each key's files while a bucket is
    // a single file.
    if (rule.buckets > 0 && (rule.maxLines > 0 || rule.maxBytes > 0))
        return _("A bucket is one file: it takes no number of lines or size.");
    // part 0 means every part, so any rule passes with it. Only a K from -n K/N ties the rule to
    // IntoParts.
    if (rule.part > 0 && rule.kind != SplitRule::IntoParts)
        return _("Writing part K of N alone goes with splitting into N parts (-n K/N) only.");
    // The time reading is checked only when stamps are read, that is, under ByTime or with since
    // or until.
    if (readsTimeStamps(rule)) {
        if (Reason reason = checkTimeReading(rule.time))
            return reason;
        // The range is [since, until), so since equal to until would select nothing and is refused
        // too.
        if (rule.since && rule.until && *rule.since >= *rule.until)
            return _("The start of the time range must come before its end.");
        if (hasTimeRange(rule) && rule.kind == SplitRule::IntoParts)
            return _("A number of parts divides the whole file, so it cannot split a time range: use a number of "
                     "lines or a size.");
    }
    if (rule.csv) {
        // These two rules cut inside lines, which could fall inside a quoted field of a record.
        if (rule.kind == SplitRule::AtText || rule.kind == SplitRule::AtBlankLines)
            return _("Splitting at a text or at blank lines cuts inside lines, so it cannot keep CSV records whole.");
        if (!usableDelimiter(rule.delimiter))
            return std::string(_(delimiterReason));
    }
    // Every SplitRule value has its case, so no default is needed. Each check returns the first
    // reason it finds.
    switch (rule.kind) {
    case SplitRule::EveryNLines:
        if (rule.count == 0)
            return std::string(_(lineCountReason));
        break;
    case SplitRule::IntoParts:
        if (rule.count == 0)
            return std::string(_(partCountReason));
        // For example, count 4 with part 5 is refused with "from 1 to 4".
        if (rule.part > rule.count)
            return formatMessage(_("In K/N, K (the part to write) must be a whole number from 1 to %1."), rule.count);
        break;
    case SplitRule::RoundRobin:
        if (rule.count == 0)
            return std::string(_(roundRobinReason));
        break;
    case SplitRule::LineBytes:
        if (rule.count == 0)
            return _("The part size must be at least 1 byte.");
        break;
    case SplitRule::AtText:
        // The text is the rule's only value, so its check is the result.
        return checkSplitText(rule.text);
    case SplitRule::AtPattern:
        return checkPattern(rule.pattern);
    case SplitRule::AtBlankLines:
        break;
    case SplitRule::ByTime:
        if (rule.span.count == 0)
            return _("Choose the span of each file, such as 1h or 1d.");
        if (rule.maxFiles == 0)
            return std::string(_(maxFilesReason));
        break;
    case SplitRule::ByField:
    case SplitRule::ByCapture:
        // With csv the delimiter was already checked above, so it is checked here only for plain
        // lines.
        if (!rule.csv && !usableDelimiter(rule.delimiter))
            return std::string(_(delimiterReason));
        if (rule.maxFiles == 0)
            return std::string(_(maxFilesReason));
        // ByCapture returns its pattern's check here, so keyField, which belongs to ByField, is
        // never looked at for it.
        if (rule.kind == SplitRule::ByCapture)
            return checkKeyPattern(rule.pattern);
        if (rule.keyField == 0)
            return std::string(_(keyFieldReason));
        break;
    }
    return std::nullopt;
}

}  // namespace lattisaw
