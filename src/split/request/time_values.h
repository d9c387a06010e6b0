// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The values of splitting by time: the span of the time rule (--every),
/// the range (--since, --until), how time stamps are read (--time-format,
/// --time-match, --timezone, --year), and the civil times they all come to.
/// Both front ends parse with these functions, so they refuse alike.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "split/base/reason.h"

namespace lattisaw {

/// Microseconds since 1970-01-01T00:00:00Z.
using Instant = std::int64_t;
inline constexpr Instant microsPerSecond = 1000000;

/// The span of the time rule: a whole number of minutes, hours, days or
/// weeks. Minutes and hours restart at each midnight, days count from
/// 1970-01-01 and weeks from a Monday.
struct TimeSpan {
    enum class Unit : std::uint8_t { Minutes, Hours, Days, Weeks };
    Unit unit = Unit::Hours;
    std::uint32_t count = 0;  ///< 0: none given
    bool operator==(const TimeSpan&) const = default;
};

/// "15m", "1h", "1d", "2w" (a whole number of at least 1 and its unit; min,
/// hour, day and week and their plurals are taken too). Minutes and hours
/// make at most a day.
Reason parseTimeSpan(std::string_view text, TimeSpan& span);
/// As the command line writes it ("15m").
std::string timeSpanText(const TimeSpan& span);

/// How a line's time stamp is read.
struct TimeReading {
    /// Empty: ISO 8601 / RFC 3339, syslog and the web server's form are
    /// recognised; "epoch" or "epoch-ms": seconds or milliseconds since
    /// 1970; else a strftime-style format (see parseTimeFormat).
    std::string format;
    /// A pattern (RE2) whose first group, or whole match, holds the stamp;
    /// empty: the line's first time stamp.
    std::string match;
    /// The zone (an IANA name) of the spans, of stamps without an offset
    /// and of --since and --until without one; empty: UTC.
    std::string zone;
    /// The year of stamps that have none (syslog); 0: the input's
    /// modification time tells.
    int year = 0;
    bool operator==(const TimeReading&) const = default;
};

/// A time as written: its date, its time of day, and its offset from UTC
/// when it has one. Epoch stamps carry the instant itself.
struct CivilTime {
    int year = 0;  ///< 0 when the stamp has none (syslog): see TimeReading::year
    int month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int micros = 0;
    bool hasOffset = false;
    int offsetSeconds = 0;  ///< east of UTC
    bool isInstant = false; ///< epoch: `instant` holds it
    Instant instant = 0;
};

/// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(std::int64_t days, int& year, int& month, int& day);
int daysInMonth(int year, int month);
/// The time as written, in seconds since 1970 as if it were UTC (its offset not applied).
std::int64_t localSeconds(const CivilTime& t);

/// Reads an ISO 8601 / RFC 3339 time at `p`: YYYY-MM-DD, 'T', 't' or a
/// space, HH:MM, then optionally :SS, a fraction (. or ,) and an offset
/// (Z, +HH:MM, +HHMM or +HH). Returns the end of what it read, or null; a
/// digit right after it, or before it (not looked at here), is no stamp.
/// `reach` grows to the furthest byte looked at.
const char* readIsoTime(const char* p, const char* end, CivilTime& t, const char*& reach);

/// A fraction of a second at p ('.' or ',' and digits): its microseconds
/// go into t and p past it; nothing happens when there is none.
void readFraction(const char*& p, const char* end, CivilTime& t, const char*& reach);
/// An offset at p (Z, +HH:MM, +HHMM or +HH, no digit after it) into t, p
/// past it; false, p as it was, when there is none.
bool readUtcOffset(const char*& p, const char* end, CivilTime& t, const char*& reach);

/// One piece of a strftime-style format.
struct FormatItem {
    enum class Kind : std::uint8_t {
        Literal,     ///< `text` exactly
        Blank,       ///< one or more spaces or tabs
        Year4, Year2, Month, MonthName, Day, Hour24, Hour12, AmPm, Minute, Second,
        Fraction,    ///< digits after the second
        Offset,      ///< Z, +HH:MM, +HHMM or +HH
        Weekday,     ///< a weekday's name, passed over
        Epoch        ///< seconds since 1970
    };
    Kind kind = Kind::Literal;
    std::string text;
};

/// The parsed --time-format.
struct TimeFormat {
    enum class Kind : std::uint8_t { Recognised, Epoch, EpochMillis, Custom };
    Kind kind = Kind::Recognised;
    std::vector<FormatItem> items;  ///< Custom
};

/// "", "epoch", "epoch-ms", or a format of %Y %y %m %d %e %H %k %I %l %p %M
/// %S %f (the fraction) %z %b %B %h %a %A %s %T %F %D %R %n %t %% and other
/// characters as they are (a space matches one or more spaces or tabs). It
/// must name a day and a month, or be %s; the year may be missing.
Reason parseTimeFormat(std::string_view text, TimeFormat& format);

/// --year: 1 to 9999.
Reason parseYear(std::string_view text, int& year);

}  // namespace lattisaw
