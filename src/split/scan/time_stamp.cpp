// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/scan/time_stamp.h"

#include <algorithm>

namespace lattisaw {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII only: OR-ing 0x20 turns 'A'..'Z' into 'a'..'z', and a byte of 0x80 or above lands outside
// both ranges whether char is signed or not.
bool isAlnum(char c) { return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

/// What a read looked at: up to p, and the byte at p.
void grow(const char*& reach, const char* p, const char* end)
{
    // reach ends one past the last byte a read compared, so the byte at p counts; at end nothing
    // was looked at, hence the clamp. reach only ever grows.
    const char* at = std::min(p + 1, end);
    if (at > reach)
        reach = at;
}

/// Between min and max digits at p (as many as there are); false when fewer than min.
bool readDigits(const char*& p, const char* end, int min, int max, int& value, const char*& reach)
{
    value = 0;
    int n = 0;
    // Stops at max digits or at the first non-digit, so with max at most 4 the value fits an int.
    // For "7:05" with min 1 and max 2 this gives value 7 and n 1, and p is left on the colon.
    for (; n < max && p < end && isDigit(*p); ++n, ++p)
        value = value * 10 + (*p - '0');
    // The byte at p, where the loop ended, counts as looked at.
    grow(reach, p, end);
    return n >= min;
}

// Lower case, matched through lower(), so "MAY", "May" and "may" all give index 4.
constexpr std::string_view monthNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                           "july",    "august",   "september", "october", "november", "december"};
constexpr std::string_view dayNames[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

bool isLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

/// The index of the name at p, by its first three letters (or, when
/// fullAllowed, all of it), in any case; -1 if none.
template <std::size_t Count>
int readName(const char*& p, const char* end, const std::string_view (&names)[Count], bool fullAllowed,
             const char*& reach)
{
    // Names are tried in order and the first that fits wins. For "May 6", "march" matches two
    // letters and fails, then "may" matches three followed by a space, giving index 4 with p moved
    // by 3.
    for (std::size_t i = 0; i < Count; ++i) {
        const std::string_view name = names[i];
        std::size_t n = 0;
        while (n < name.size() && p + n < end && lower(p[n]) == name[n])
            ++n;
        // Every name's compared bytes count, including the one that broke the match, so reach
        // covers the farthest any name looked.
        grow(reach, p + n, end);
        if (fullAllowed && n == name.size() && (p + n == end || !isLetter(p[n]))) {
            p += n;
            return int(i);
        }
        // Otherwise exactly three letters and then a non-letter: "Sep" gives 8, but "Sept" gives
        // -1, since its fourth byte is a letter and "sept" is no full name.
        if (n >= 3 && (p + 3 == end || !isLetter(p[3]))) {
            p += 3;
            return int(i);
        }
    }
    return -1;
}

// Year 0 stands for no year here. A second of 60 passes, as readClock lets it through.
bool validTime(const CivilTime& t)
{
    // Without a year, the 29th of February may be of a leap year.
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= daysInMonth(t.year ? t.year : 2000, t.month) &&
           t.hour <= 23 && t.minute <= 59 && t.second <= 60;
}

/// HH:MM:SS at p.
bool readClock(const char*& p, const char* end, CivilTime& t, const char*& reach)
{
    int hour, minute, second;
    // p moves past the byte even when it is not a colon; the whole read is abandoned then anyway.
    const auto colon = [&] {
        grow(reach, p, end);
        return p < end && *p++ == ':';
    };
    // Each field is exactly two digits: "13:1:02" fails at the minute.
    if (!readDigits(p, end, 2, 2, hour, reach) || !colon() || !readDigits(p, end, 2, 2, minute, reach) || !colon() ||
        !readDigits(p, end, 2, 2, second, reach))
        return false;
    t.hour = hour;
    t.minute = minute;
    // Two digits could give up to 99; the stored second is capped at 60, and anything over 60
    // fails the check below.
    t.second = std::min(second, 60);
    // On false, t may already hold these fields; each caller shown returns null then.
    return hour <= 23 && minute <= 59 && second <= 60;
}

}  // namespace

const char* StampRecognizer::readSyslog(const char* p, const char* end, CivilTime& t, const char*& reach) const
{
    // "May  6 13:01:02", "May 16 13:01:02" (and "May 6 13:01:02"), the month capitalised.
    grow(reach, p, end);
    // Only a capital first letter starts a syslog stamp, though readName itself ignores case.
    if (p >= end || *p < 'A' || *p > 'Z')
        return nullptr;
    const int month = readName(p, end, monthNames, false, reach);
    if (month < 0 || p >= end || *p != ' ')
        return nullptr;
    ++p;
    // One space or two: "May  6" pads a one-digit day with a second space, while "May 6" does not.
    if (p < end && *p == ' ')
        ++p;
    int day;
    if (!readDigits(p, end, 1, 2, day, reach) || p >= end || *p != ' ')
        return nullptr;
    ++p;
    // No year is set here, since a syslog stamp carries none.
    t = CivilTime{};
    t.month = month + 1;
    t.day = day;
    if (!readClock(p, end, t, reach))
        return nullptr;
    // Its result is not checked, so the stamp stands once the clock is read.
    readFraction(p, end, t, reach);
    return p;
}

const char* StampRecognizer::readWeb(const char* p, const char* end, CivilTime& t, const char*& reach) const
{
    // "06/May/2024:13:01:02 +0000"
    int day, year;
    // For "06/May/2024:13:01:02 +0000" this gives day 6, month index 4 (month 5), year 2024, then
    // the clock.
    if (!readDigits(p, end, 2, 2, day, reach) || p >= end || *p != '/')
        return nullptr;
    ++p;
    const int month = readName(p, end, monthNames, false, reach);
    grow(reach, p, end);
    if (month < 0 || p >= end || *p != '/')
        return nullptr;
    ++p;
    if (!readDigits(p, end, 4, 4, year, reach) || p >= end || *p != ':')
        return nullptr;
    ++p;
    t = CivilTime{};
    t.year = year;
    t.month = month + 1;
    t.day = day;
    if (!readClock(p, end, t, reach))
        return nullptr;
    // The offset is tried on a copy of p: when it does not read, the stamp ends after the clock
    // and the space stays outside it.
    if (p + 1 < end && *p == ' ' && (p[1] == '+' || p[1] == '-')) {
        const char* q = p + 1;
        if (readUtcOffset(q, end, t, reach))
            p = q;
    }
    return p;
}

const char* StampRecognizer::readEpoch(const char* p, const char* end, CivilTime& t, bool millis,
                                       const char*& reach) const
{
    // Seconds of 9 to 12 digits (1973 to the year 33658), milliseconds of
    // 12 to 15: shorter numbers are counts, levels or ids, not times.
    const char* start = p;
    std::int64_t value = 0;
    // At most 16 digits are taken, so value stays below 10^16 and fits int64; a number of 16 or
    // more digits then fails the count check.
    while (p < end && isDigit(*p) && p - start < 16)
        value = value * 10 + (*p++ - '0');
    grow(reach, p, end);
    const std::ptrdiff_t digits = p - start;
    // Seconds take 9 to 12 digits and milliseconds 12 to 15: "1715000462", with 10 digits, reads
    // as seconds but not as milliseconds.
    if (digits < (millis ? 12 : 9) || digits > (millis ? 15 : 12) || (p < end && isDigit(*p)))
        return nullptr;
    t = CivilTime{};
    t.isInstant = true;
    if (millis) {
        // Milliseconds times 1000 land on the scale of value * microsPerSecond below; no fraction
        // is read after them.
        t.instant = value * 1000;
    } else {
        readFraction(p, end, t, reach);
        t.instant = value * microsPerSecond + t.micros;
    }
    return p;
}

const char* StampRecognizer::readCustom(const char* p, const char* end, CivilTime& t, const char*& reach) const
{
    using K = FormatItem::Kind;
    t = CivilTime{};
    // -1 means no 12-hour item was read, so the hour from Hour24, if any, stands.
    int hour12 = -1;
    bool pm = false;
    bool epoch = false;
    std::int64_t epochSeconds = 0;
    for (const FormatItem& item : m_format.items) {
        int value = 0;
        switch (item.kind) {
        case K::Literal:
            // Literals are matched byte for byte, case included.
            for (char c : item.text) {
                grow(reach, p, end);
                if (p >= end || *p != c)
                    return nullptr;
                ++p;
            }
            break;
        case K::Blank: {
            const char* from = p;
            while (p < end && (*p == ' ' || *p == '\t'))
                ++p;
            grow(reach, p, end);
            if (p == from)
                return nullptr;
            break;
        }
        case K::Year4:
            // Year 0 is refused, since validTime takes 0 for no year.
            if (!readDigits(p, end, 4, 4, t.year, reach) || t.year == 0)
                return nullptr;
            break;
        case K::Year2:
            if (!readDigits(p, end, 2, 2, value, reach))
                return nullptr;
            // The pivot is 69: "24" gives 2024 and "75" gives 1975.
            t.year = value < 69 ? 2000 + value : 1900 + value;
            break;
        case K::Month:
            if (!readDigits(p, end, 1, 2, t.month, reach))
                return nullptr;
            break;
        case K::MonthName: {
            const int month = readName(p, end, monthNames, true, reach);
            if (month < 0)
                return nullptr;
            t.month = month + 1;
            break;
        }
        case K::Day:
            // One leading space is skipped, for padded values such as the " 6" of "May  6".
            if (p < end && *p == ' ')
                ++p;
            if (!readDigits(p, end, 1, 2, t.day, reach))
                return nullptr;
            break;
        case K::Hour24:
            if (p < end && *p == ' ')
                ++p;
            if (!readDigits(p, end, 1, 2, t.hour, reach))
                return nullptr;
            break;
        case K::Hour12:
            if (p < end && *p == ' ')
                ++p;
            if (!readDigits(p, end, 1, 2, hour12, reach) || hour12 < 1 || hour12 > 12)
                return nullptr;
            break;
        case K::AmPm:
            grow(reach, p + 1, end);
            // Case is ignored, so "AM", "pm" and "Pm" all read.
            if (p + 1 >= end || (lower(p[1]) != 'm') || (lower(*p) != 'a' && lower(*p) != 'p'))
                return nullptr;
            pm = lower(*p) == 'p';
            p += 2;
            break;
        case K::Minute:
            if (!readDigits(p, end, 1, 2, t.minute, reach))
                return nullptr;
            break;
        case K::Second:
            if (!readDigits(p, end, 1, 2, t.second, reach))
                return nullptr;
            // Capped at 59, where readClock keeps 60.
            t.second = std::min(t.second, 59);
            break;
        case K::Fraction: {
            const char* q = p;
            int digits = 0;
            // Every digit is read, but only the first six are kept; the rest are dropped, not
            // rounded.
            for (; q < end && isDigit(*q); ++q, ++digits)
                if (digits < 6)
                    t.micros = t.micros * 10 + (*q - '0');
            grow(reach, q, end);
            if (digits == 0)
                return nullptr;
            // Scaled to microseconds: "25" gives 250000, "1234567" gives 123456.
            for (; digits < 6; ++digits)
                t.micros *= 10;
            p = q;
            break;
        }
        case K::Offset:
            if (!readUtcOffset(p, end, t, reach))
                return nullptr;
            break;
        case K::Weekday:
            // The weekday is read but neither stored nor checked against the date.
            if (readName(p, end, dayNames, true, reach) < 0)
                return nullptr;
            break;
        case K::Epoch: {
            const char* start = p;
            while (p < end && isDigit(*p) && p - start < 12)
                epochSeconds = epochSeconds * 10 + (*p++ - '0');
            grow(reach, p, end);
            if (p == start || (p < end && isDigit(*p)))
                return nullptr;
            epoch = true;
            break;
        }
        }
    }
    // Number readers stop at their maximum, so a digit right after means the last number ran on;
    // only a final literal lets one follow.
    if (p < end && isDigit(*p) && !m_format.items.empty() && m_format.items.back().kind != K::Literal)
        return nullptr;
    // With an epoch item, every civil field is dropped: only the fraction's micros are kept, added
    // to the seconds.
    if (epoch) {
        const int micros = t.micros;
        t = CivilTime{};
        t.isInstant = true;
        t.instant = epochSeconds * microsPerSecond + micros;
        return p;
    }
    if (hour12 >= 0)
        t.hour = hour12 % 12 + (pm ? 12 : 0);
    if (!validTime(t))
        return nullptr;
    return p;
}

const char* StampRecognizer::tryAt(const char* p, const char* end, CivilTime& t, StampForm& form,
                                   const char*& reach) const
{
    // Only what failed tries looked at goes into reach: the stamp's own
    // bytes are read again where the next line's stamp is looked for.
    const auto attempt = [&](StampForm f, auto read) -> const char* {
        // Each try starts its own reach at p, so only a failed try's bytes reach the shared one.
        const char* looked = p;
        const char* stop = read(looked);
        // A stamp followed by a digit, as in "13:01:025", is no stamp, and that digit counts as
        // looked at.
        if (stop && stop < end && isDigit(*stop)) {
            looked = std::max(looked, stop + 1);
            stop = nullptr;
        }
        if (!stop) {
            reach = std::max(reach, looked);
            return nullptr;
        }
        form = f;
        return stop;
    };
    switch (m_format.kind) {
    case TimeFormat::Kind::Recognised:
        // *p is read unchecked: find passes only s < end.
        if (isDigit(*p)) {
            // "2024-" begins an ISO stamp, "06/" the web server's; most digits begin neither.
            const std::ptrdiff_t room = end - p;
            if (room > 4 && isDigit(p[1]) && isDigit(p[2]) && isDigit(p[3]) && p[4] == '-')
                return attempt(StampForm::Iso, [&](const char*& r) { return readIsoTime(p, end, t, r); });
            if (room > 2 && isDigit(p[1]) && p[2] == '/')
                return attempt(StampForm::Web, [&](const char*& r) { return readWeb(p, end, t, r); });
            // A digit that starts neither form: the tests above looked at up to five bytes, fewer
            // near the end.
            reach = std::max(reach, p + std::min<std::ptrdiff_t>(room, 5));
            return nullptr;
        }
        if (*p >= 'A' && *p <= 'Z')
            return attempt(StampForm::Syslog, [&](const char*& r) { return readSyslog(p, end, t, r); });
        return nullptr;
    case TimeFormat::Kind::Epoch:
    case TimeFormat::Kind::EpochMillis: {
        const bool millis = m_format.kind == TimeFormat::Kind::EpochMillis;
        if (!isDigit(*p))
            return nullptr;
        return attempt(millis ? StampForm::EpochMillis : StampForm::Epoch,
                       [&](const char*& r) { return readEpoch(p, end, t, millis, r); });
    }
    case TimeFormat::Kind::Custom:
        return attempt(StampForm::Custom, [&](const char*& r) { return readCustom(p, end, t, r); });
    }
    return nullptr;
}

bool StampRecognizer::find(const char* p, const char* end, FoundStamp& found) const
{
    const char* reach = p;
    for (const char* s = p; s < end; ++s) {
        // A stamp begins only at the start or after a byte that is no ASCII letter or digit: in
        // "id2024-05-06" the digits after "id" are never tried.
        if (s > p && isAlnum(s[-1]))
            continue;
        // reach is shared by all tries, so it ends where the farthest failed try looked.
        if (const char* stop = tryAt(s, end, found.time, found.form, reach)) {
            found.at = std::size_t(s - p);
            found.end = std::size_t(stop - p);
            found.reach = std::size_t(reach - p);
            return true;
        }
    }
    return false;
}

const char* StampRecognizer::readAt(StampForm form, const char* begin, const char* p, const char* end,
                                    CivilTime& t) const
{
    if (p >= end || (p > begin && isAlnum(p[-1])))
        return nullptr;
    // readAt keeps no reach: this local one only feeds the readers.
    const char* reach = p;
    const char* stop = nullptr;
    switch (form) {
    case StampForm::Iso: stop = readIsoTime(p, end, t, reach); break;
    case StampForm::Syslog: stop = readSyslog(p, end, t, reach); break;
    case StampForm::Web: stop = readWeb(p, end, t, reach); break;
    case StampForm::Epoch: stop = readEpoch(p, end, t, false, reach); break;
    case StampForm::EpochMillis: stop = readEpoch(p, end, t, true, reach); break;
    case StampForm::Custom: stop = readCustom(p, end, t, reach); break;
    }
    // A following digit refuses the stamp here too, as in tryAt.
    if (stop && stop < end && isDigit(*stop))
        return nullptr;
    return stop;
}

}  // namespace lattisaw
