// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/request/time_values.h"

#include <algorithm>

#include "split/base/i18n.h"

namespace lattisaw {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Exactly n digits at p (within end).
bool readFixed(const char*& p, const char* end, int n, int& value, const char*& reach)
{
    value = 0;
    for (int i = 0; i < n; ++i, ++p) {
        if (p >= end || !isDigit(*p)) {
            if (p > reach)
                reach = p;
            return false;
        }
        value = value * 10 + (*p - '0');
    }
    if (p > reach)
        reach = p;
    return true;
}

// The byte at p counts as looked at whether or not it matches c.
bool expect(const char*& p, const char* end, char c, const char*& reach)
{
    if (p >= reach)
        reach = p + 1;
    if (p >= end || *p != c)
        return false;
    ++p;
    return true;
}

}  // namespace

std::int64_t daysFromCivil(int year, int month, int day)
{
    // The days of whole 400-year eras and the day within the era, with
    // March as the first month so that the leap day comes last.
    const std::int64_t y = std::int64_t(year) - (month <= 2);
    // Subtracting 399 before dividing makes the division round down for negative years, so each
    // era starts at a multiple of 400. 146097 is the number of days in 400 years (400 × 365 + 97).
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    // Counts the days before the month in a year that starts in March. March gives (153 × 0 + 2) /
    // 5 = 0, April gives 155 / 5 = 31 and January (month 10) gives 1532 / 5 = 306.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    // No /400 term is needed because yearOfEra is below 400. Tracing 1970-01-01: y = 1969, era =
    // 4, yearOfEra = 369, dayOfYear = 306 and dayOfEra = 134685 + 92 − 3 + 306 = 135080. Then 4 ×
    // 146097 + 135080 − 719468 = 0.
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    // This is the inverse of daysFromCivil. For days = 0 it gives era 4, dayOfEra 135080,
    // yearOfEra (135080 − 92 + 3) / 365 = 369, dayOfYear 306, mp 10, day 1, month 1 and year 369 +
    // 1600 + 1 = 1970.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Subtracting at 1460, 36524 and 146096 days takes out the leap days, so that dividing by 365
    // gives the whole years passed within the era.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    // Values of mp from 0 to 9 are March to December. Values 10 and 11 are January and February,
    // which belong to the next calendar year; that is why the year adds one for them.
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yearOfEra + era * 400 + (month <= 2));
}

int daysInMonth(int year, int month)
{
    // month must be 1 to 12, because it indexes this table directly. The Gregorian rule gives 1900
    // a 28-day February and 2000 a 29-day one.
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))
        return 29;
    return days[month - 1];
}

std::int64_t localSeconds(const CivilTime& t)
{
    // Microseconds and the offset are left out. For example, 1970-01-02 01:00:00 gives 86400 +
    // 3600 = 90000.
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

void readFraction(const char*& p, const char* end, CivilTime& t, const char*& reach)
{
    // A separator not followed by a digit is not a fraction, so nothing is read. Only the first
    // six digits count, and any further digits are passed over.
    if (p + 1 < end && (*p == '.' || *p == ',') && isDigit(p[1])) {
        ++p;
        int digits = 0;
        for (; p < end && isDigit(*p); ++p, ++digits)
            if (digits < 6)
                t.micros = t.micros * 10 + (*p - '0');
        // Shorter fractions are scaled up to microseconds: ".5" gives 500000, and ".1234567" gives
        // 123456. The count starts from t.micros, which readIsoTime has reset to 0.
        for (; digits < 6; ++digits)
            t.micros *= 10;
    }
    reach = std::max(reach, std::min(p + 1, end));
}

bool readUtcOffset(const char*& p, const char* end, CivilTime& t, const char*& reach)
{
    // The sign and two hour digits count as looked at even when the offset turns out to be Z.
    reach = std::max(reach, std::min(p + 3, end));
    if (p < end && (*p == 'Z' || *p == 'z')) {
        ++p;
        t.hasOffset = true;
        t.offsetSeconds = 0;
        return true;
    }
    if (p + 2 >= end || (*p != '+' && *p != '-') || !isDigit(p[1]) || !isDigit(p[2]))
        return false;
    const int sign = *p == '-' ? -1 : 1;
    const int hours = (p[1] - '0') * 10 + (p[2] - '0');
    const char* q = p + 3;
    int minutes = 0;
    // Minutes are optional, with or without a colon. "+0530" gives 19800 seconds. "+05:3" reads as
    // +05:00 and leaves p at the colon.
    if (q + 2 < end && *q == ':' && isDigit(q[1]) && isDigit(q[2])) {
        minutes = (q[1] - '0') * 10 + (q[2] - '0');
        q += 3;
    } else if (q + 1 < end && isDigit(q[0]) && isDigit(q[1])) {
        minutes = (q[0] - '0') * 10 + (q[1] - '0');
        q += 2;
    }
    reach = std::max(reach, std::min(q + 1, end));
    // A digit right after the offset refuses it with p unchanged, so "+05300" is no offset. An
    // hour above 23 is refused the same way.
    if (hours > 23 || minutes > 59 || (q < end && isDigit(*q)))
        return false;
    t.hasOffset = true;
    t.offsetSeconds = sign * (hours * 3600 + minutes * 60);
    p = q;
    return true;
}

const char* readIsoTime(const char* p, const char* end, CivilTime& t, const char*& reach)
{
    int year, month, day, hour, minute;
    // Values are only range-checked after both date and time have been read, so reach first grows
    // over every byte the pattern needed.
    if (!readFixed(p, end, 4, year, reach) || !expect(p, end, '-', reach) || !readFixed(p, end, 2, month, reach) ||
        !expect(p, end, '-', reach) || !readFixed(p, end, 2, day, reach))
        return nullptr;
    if (p >= reach)
        reach = p + 1;
    if (p >= end || (*p != 'T' && *p != 't' && *p != ' '))
        return nullptr;
    ++p;
    if (!readFixed(p, end, 2, hour, reach) || !expect(p, end, ':', reach) || !readFixed(p, end, 2, minute, reach))
        return nullptr;
    // The day is checked against its own month and year, so 2023-02-29 is refused while 2024-02-29
    // is taken.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59)
        return nullptr;
    // Clearing t keeps the micros, offset and instant of an earlier stamp from carrying over.
    // readFraction adds onto micros, so micros must start at 0.
    t = CivilTime{};
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    // Seconds are read only when a colon and two digits follow, and a fraction is read only after
    // seconds.
    if (p + 2 < end && *p == ':' && isDigit(p[1]) && isDigit(p[2])) {
        const int second = (p[1] - '0') * 10 + (p[2] - '0');
        if (second > 60)
            return nullptr;
        t.second = std::min(second, 59);  // a leap second stays in its minute
        p += 3;
        readFraction(p, end, t, reach);
    }
    // A missing offset is not a failure: hasOffset simply stays false.
    readUtcOffset(p, end, t, reach);
    if (p + 1 > reach)
        reach = std::min(p + 1, end);
    // A trailing digit means the text is not a stamp. "…03:045" leaves p at '5', and so does a
    // third digit of seconds.
    if (p < end && isDigit(*p))
        return nullptr;
    return p;
}

Reason parseTimeSpan(std::string_view text, TimeSpan& span)
{
    // Only spaces are trimmed, not tabs.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    const auto bad = [] {
        return std::string(_("The span must be a whole number of minutes, hours, days or weeks, such as 15m, "
                             "1h, 1d or 1w."));
    };
    std::size_t digits = 0;
    std::uint64_t n = 0;
    while (digits < text.size() && isDigit(text[digits])) {
        n = n * 10 + std::uint64_t(text[digits] - '0');
        // The check runs after every digit, so n never grows past eight digits before the text is
        // refused.
        if (n > 1000000)
            return bad();
        ++digits;
    }
    if (digits == 0 || n == 0)
        return bad();
    std::string unit;
    // Spaces anywhere in the unit are dropped and ASCII capitals are folded, so "15 Min" reads as
    // 15 minutes. "1.5h" leaves ".5h", which matches no name.
    for (char c : text.substr(digits))
        if (c != ' ')
            unit += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    struct Name {
        std::string_view text;
        TimeSpan::Unit unit;
    };
    static constexpr Name names[] = {
        {"m", TimeSpan::Unit::Minutes},    {"min", TimeSpan::Unit::Minutes}, {"mins", TimeSpan::Unit::Minutes},
        {"minute", TimeSpan::Unit::Minutes}, {"minutes", TimeSpan::Unit::Minutes},
        {"h", TimeSpan::Unit::Hours},      {"hour", TimeSpan::Unit::Hours},  {"hours", TimeSpan::Unit::Hours},
        {"d", TimeSpan::Unit::Days},       {"day", TimeSpan::Unit::Days},    {"days", TimeSpan::Unit::Days},
        {"w", TimeSpan::Unit::Weeks},      {"week", TimeSpan::Unit::Weeks},  {"weeks", TimeSpan::Unit::Weeks},
    };
    for (const Name& name : names) {
        if (unit != name.text)
            continue;
        // Days and weeks may go up to the 1000000 cap.
        if ((name.unit == TimeSpan::Unit::Minutes && n > 1440) || (name.unit == TimeSpan::Unit::Hours && n > 24))
            return std::string(_("Spans of minutes or hours restart at midnight, so they can be a day at most "
                                 "(1440m or 24h); use days (d) for longer ones."));
        span.unit = name.unit;
        span.count = std::uint32_t(n);
        return std::nullopt;
    }
    return bad();
}

std::string timeSpanText(const TimeSpan& span)
{
    static constexpr char units[] = {'m', 'h', 'd', 'w'};
    // The array follows the order of Unit, so {Hours, 1} gives "1h", which parseTimeSpan reads
    // back as the same span.
    return std::to_string(span.count) + units[int(span.unit)];
}

Reason parseTimeFormat(std::string_view text, TimeFormat& format)
{
    // A refusal returns before kind is set, so format keeps its default, Recognised, with no
    // items.
    format = TimeFormat{};
    if (text.empty())
        return std::nullopt;
    if (text == "epoch") {
        format.kind = TimeFormat::Kind::Epoch;
        return std::nullopt;
    }
    if (text == "epoch-ms") {
        format.kind = TimeFormat::Kind::EpochMillis;
        return std::nullopt;
    }
    using K = FormatItem::Kind;
    std::vector<FormatItem> items;
    const auto add = [&](K kind) { items.push_back({kind, {}}); };
    // Runs of spaces or tabs collapse into one Blank, and other characters join the Literal before
    // them. For example, "%d/%b" gives Day, Literal "/", MonthName.
    const auto literal = [&](char c) {
        if (c == ' ' || c == '\t') {
            if (items.empty() || items.back().kind != K::Blank)
                add(K::Blank);
        } else if (!items.empty() && items.back().kind == K::Literal) {
            items.back().text += c;
        } else {
            items.push_back({K::Literal, std::string(1, c)});
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            literal(text[i]);
            continue;
        }
        if (++i == text.size())
            return std::string(_("The time format ends with a lone %."));
        char c = text[i];
        // "%:z" is read as %z, since readUtcOffset takes both +HH:MM and +HHMM.
        if (c == ':' && i + 1 < text.size() && text[i + 1] == 'z')  // %:z
            c = text[++i];
        switch (c) {
        case 'Y': add(K::Year4); break;
        case 'y': add(K::Year2); break;
        case 'm': add(K::Month); break;
        case 'b': case 'B': case 'h': add(K::MonthName); break;
        case 'd': case 'e': add(K::Day); break;
        case 'H': case 'k': add(K::Hour24); break;
        case 'I': case 'l': add(K::Hour12); break;
        case 'p': case 'P': add(K::AmPm); break;
        case 'M': add(K::Minute); break;
        case 'S': add(K::Second); break;
        case 'f': case 'N': add(K::Fraction); break;
        case 'z': add(K::Offset); break;
        case 'a': case 'A': add(K::Weekday); break;
        case 's': add(K::Epoch); break;
        // Composite directives expand into their fields and separators, so "%T" gives Hour24, ":",
        // Minute, ":", Second.
        case 'T': add(K::Hour24); literal(':'); add(K::Minute); literal(':'); add(K::Second); break;
        case 'R': add(K::Hour24); literal(':'); add(K::Minute); break;
        case 'F': add(K::Year4); literal('-'); add(K::Month); literal('-'); add(K::Day); break;
        case 'D': add(K::Month); literal('/'); add(K::Day); literal('/'); add(K::Year2); break;
        // "%n" and "%t" become a Blank, like a written space.
        case 'n': case 't': literal(' '); break;
        case '%': literal('%'); break;
        case 'Z':
            return std::string(_("The time format cannot read a zone's name (%Z): use %z for an offset, or "
                                 "--timezone for the zone of stamps without one."));
        default:
            return formatMessage(_("The time format has %%%1, which is not a field it knows."), std::string(1, c));
        }
    }
    bool day = false, month = false, epoch = false, hour12 = false, ampm = false;
    for (const FormatItem& item : items) {
        day = day || item.kind == K::Day;
        month = month || item.kind == K::Month || item.kind == K::MonthName;
        epoch = epoch || item.kind == K::Epoch;
        hour12 = hour12 || item.kind == K::Hour12;
        ampm = ampm || item.kind == K::AmPm;
    }
    if (!epoch && !(day && month))
        return std::string(_("The time format must hold a day and a month (%d and %m or %b), or %s."));
    if (hour12 != ampm)
        return std::string(_("The time format must hold both %I and %p, or neither."));
    // The earlier checks need at least one field, so items is not empty here.
    if (items.front().kind == K::Blank)
        return std::string(_("The time format cannot begin with a space."));
    format.kind = TimeFormat::Kind::Custom;
    format.items = std::move(items);
    return std::nullopt;
}

Reason parseYear(std::string_view text, int& year)
{
    int n = 0;
    std::size_t i = 0;
    // At most five digits are read, so "02024" is taken as 2024. "123456" stops short of the
    // text's end and is refused, and an empty text, a sign or spaces are refused too.
    for (; i < text.size() && i < 5 && isDigit(text[i]); ++i)
        n = n * 10 + (text[i] - '0');
    if (i == 0 || i != text.size() || n < 1 || n > 9999)
        return std::string(_("The year must be a whole number from 1 to 9999."));
    year = n;
    return std::nullopt;
}

}  // namespace lattisaw
