// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/rules/time_stamps.h"

#include <cstdio>
#include <ctime>

namespace lattisaw {

namespace {

// Division that rounds toward negative infinity, so instants before 1970 fall on the right day:
// floorDiv(-1, 86400) is -1, where plain division gives 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Writes n as two decimal digits with a leading zero; the callers pass hours, minutes or seconds,
// all within 0..99.
void appendTwo(std::string& s, int n)
{
    s += char('0' + n / 10);
    s += char('0' + n % 10);
}

std::string dateText(std::int64_t days)
{
    int year, month, day;
    civilFromDays(days, year, month, day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

/// "+01", "-05", "+0530": an offset as a file name holds it.
std::string offsetName(int seconds)
{
    std::string s(1, seconds < 0 ? '-' : '+');
    // Leftover seconds are dropped, and minutes are written only when not zero: 19800 seconds
    // gives "+0530", -18000 gives "-05".
    const int minutes = (seconds < 0 ? -seconds : seconds) / 60;
    appendTwo(s, minutes / 60);
    if (minutes % 60)
        appendTwo(s, minutes % 60);
    return s;
}

}  // namespace

StampReader::StampReader(const TimeReading& reading, const TimeFormat& format, Zone& zone,
                         std::int64_t modifiedSeconds)
    : m_recognizer(format), m_zone(zone), m_year(reading.year)
{
    // The year of a stamp without one: the file's, unless its month comes
    // after the file's month (a December line in a file changed in January
    // is of the year before).
    const std::int64_t local = modifiedSeconds + zone.offsetAt(modifiedSeconds);
    int day = 1;
    // Only the year and month of the file's local modification time are kept; day is filled by the
    // call and not used.
    civilFromDays(floorDiv(local, 86400), m_fileYear, m_fileMonth, day);
}

bool StampReader::read(const char* p, const char* end, Instant& t, bool cacheable)
{
    // The cache path is taken only when this line starts with the same bytes the previous line had
    // up to and around its stamp; the stamp is then parsed at the same offset in the same form,
    // with no search.
    if (cacheable && m_cached && std::size_t(end - p) >= m_before.size() &&
        std::memcmp(p, m_before.data(), m_before.size()) == 0) {
        CivilTime civil;
        if (const char* stop = m_recognizer.readAt(m_found.form, p, p + m_found.at, end, civil)) {
            // Only end and time are refreshed here; form and at stay those the cache was built
            // from, which is why they still match.
            m_found.end = std::size_t(stop - p);
            m_found.time = civil;
            t = instantOf(civil);
            return true;
        }
    }
    if (!m_recognizer.find(p, end, m_found)) {
        // A line without a stamp drops the cache, so the next line is searched in full.
        m_cached = false;
        return false;
    }
    // The stored prefix must cover every byte the search examined (reach) as well as those before
    // the stamp, so that equal bytes make the search end the same way; past cacheLimit (64)
    // nothing is cached.
    const std::size_t before = std::max(m_found.reach, m_found.at);
    m_cached = cacheable && before <= cacheLimit;
    if (m_cached)
        m_before.assign(p, before);
    t = instantOf(m_found.time);
    return true;
}

Instant StampReader::instantOf(const CivilTime& civil)
{
    // A stamp that already names an instant needs no year or zone, but it still becomes the
    // reference for a later repeated wall-clock time.
    if (civil.isInstant) {
        m_previous = civil.instant;
        return civil.instant;
    }
    CivilTime c = civil;
    if (c.year == 0) {
        // Example: a file changed in January 2024 (m_fileMonth 1) and a stamp in month 12 give
        // 2023; a stamp in month 1 gives 2024. A year from the reading overrides the guess.
        c.year = m_year ? m_year : m_fileYear - (c.month > m_fileMonth ? 1 : 0);
        if (c.month == 2 && c.day == 29 && daysInMonth(c.year, 2) == 28)
            c.day = 28;  // the year guessed is not a leap year: the nearest day there is
    }
    std::int64_t seconds = localSeconds(c);
    if (c.hasOffset) {
        seconds -= c.offsetSeconds;
    } else {
        const Zone::Local local = m_zone.fromLocal(seconds);
        seconds = local.earlier;
        // A wall-clock time a change back repeats: the one nearer the line before.
        if (local.repeated() && m_previous) {
            // m_previous is in microseconds; it is floored to seconds to compare with the two
            // candidate times.
            const std::int64_t before = floorDiv(*m_previous, microsPerSecond);
            if (std::abs(local.later - before) < std::abs(local.earlier - before))
                seconds = local.later;
        }
    }
    // The fraction is added after the zone is applied, since the zone works on whole seconds.
    const Instant t = seconds * microsPerSecond + c.micros;
    m_previous = t;
    return t;
}

std::string_view SpanNamer::nameOf(Instant t, bool& same)
{
    // An empty range, as set at construction and at the end of this method, always makes same
    // false.
    same = t >= m_from && t < m_to;
    if (same)
        return m_name;
    const std::int64_t seconds = floorDiv(t, microsPerSecond);
    std::int64_t periodFrom = 0, periodTo = 0;
    m_zone.periodOf(seconds, periodFrom, periodTo);
    const int offset = m_zone.offsetAt(seconds);
    const std::int64_t local = seconds + offset;
    const std::int64_t day = floorDiv(local, 86400);
    const std::int64_t ofDay = local - day * 86400;
    const std::int64_t n = m_span.count;
    std::int64_t start = 0, stop = 0;  // wall-clock seconds
    bool withinDay = true;
    switch (m_span.unit) {
    case TimeSpan::Unit::Minutes:
    case TimeSpan::Unit::Hours: {
        const std::int64_t unit = m_span.unit == TimeSpan::Unit::Minutes ? 60 : 3600;
        const std::int64_t index = ofDay / unit;
        // Example with n = 5 hours at 22:10: index 22 rounds down to 20, so start is 20:00 and
        // stop, 01:00 the next day, is cut to midnight; spans never cross a day.
        start = day * 86400 + (index - index % n) * unit;
        stop = std::min(start + n * unit, (day + 1) * 86400);
        break;
    }
    case TimeSpan::Unit::Days: {
        // Day spans are counted from day 0, not from a month: with n = 3, days 0-2, 3-5 and so on
        // share a name.
        const std::int64_t first = floorDiv(day, n) * n;  // days count from 1970-01-01
        start = first * 86400;
        stop = start + n * 86400;
        withinDay = false;
        break;
    }
    case TimeSpan::Unit::Weeks: {
        const std::int64_t monday = 4;  // 1970-01-05
        // Example with n = 2: day 10 gives floorDiv(6, 14) = 0, so the span runs from day 4 to day
        // 18.
        const std::int64_t first = monday + floorDiv(day - monday, 7 * n) * 7 * n;
        start = first * 86400;
        stop = start + 7 * n * 86400;
        withinDay = false;
        break;
    }
    }
    const std::int64_t startDay = floorDiv(start, 86400);
    m_name = dateText(startDay);
    if (withinDay) {
        const std::int64_t ofStart = start - startDay * 86400;
        m_name += 'T';
        appendTwo(m_name, int(ofStart / 3600));
        if (m_span.unit == TimeSpan::Unit::Minutes) {
            m_name += '-';
            appendTwo(m_name, int(ofStart / 60 % 60));
        }
        // The second time the clock shows the span's start, its instants
        // are a span of their own.
        const Zone::Local first = m_zone.fromLocal(start);
        if (first.repeated() && seconds >= first.later)
            m_name += offsetName(offset);
    }
    // The instants that share this name: the span's, within this offset.
    const std::int64_t from = std::max(start - offset, periodFrom);
    const std::int64_t to = std::min(stop - offset, periodTo);
    m_from = from * microsPerSecond;
    m_to = to * microsPerSecond;
    if (t < m_from || t >= m_to) {  // out of range of the arithmetic: no cache
        m_from = 1;
        m_to = 0;
    }
    return m_name;
}

std::string instantText(Instant t, Zone& zone)
{
    const std::int64_t seconds = floorDiv(t, microsPerSecond);
    const int offset = zone.offsetAt(seconds);
    const std::int64_t local = seconds + offset;
    const std::int64_t day = floorDiv(local, 86400);
    const std::int64_t ofDay = local - day * 86400;
    std::string text = dateText(day) + ' ';
    appendTwo(text, int(ofDay / 3600));
    text += ':';
    appendTwo(text, int(ofDay / 60 % 60));
    text += ':';
    appendTwo(text, int(ofDay % 60));
    // Trailing zeros of the fraction are removed: 120000 microseconds is written ".12".
    if (const std::int64_t micros = t - seconds * microsPerSecond) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
        std::string f = fraction;
        while (f.back() == '0')
            f.pop_back();
        text += f;
    }
    if (zone.isUtc()) {
        text += " UTC";
    } else {
        std::string o = offsetName(offset);
        // A whole-hour offset comes back as "+01"; padding it to "+0100" lets both forms be split
        // into "+01:00".
        if (o.size() == 3)
            o += "00";
        text += ' ' + o.substr(0, 3) + ':' + o.substr(3);
    }
    return text;
}

std::optional<FirstStamp> firstStampOf(const std::vector<std::string>& lines, const TimeReading& reading,
                                       std::int64_t modifiedSeconds)
{
    TimeFormat format;
    const std::unique_ptr<Zone> zone = Zone::named(reading.zone);
    // A zone name Zone::named cannot resolve, or a true result from parseTimeFormat, gives
    // nothing.
    if (!zone || parseTimeFormat(reading.format, format))
        return std::nullopt;
    std::optional<RE2> match;
    if (!reading.match.empty()) {
        RE2::Options options;
        options.set_log_errors(false);
        match.emplace(reading.match, options);
        if (!match->ok())
            return std::nullopt;
    }
    StampReader reader(reading, format, *zone, modifiedSeconds);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        re2::StringPiece text(lines[i]), groups[2];
        if (match) {
            // With capturing groups the stamp is read from group 1, else from the whole match; a
            // line where the pattern fails or group 1 took no part is skipped.
            const int group = match->NumberOfCapturingGroups() > 0 ? 1 : 0;
            if (!match->Match(text, 0, text.size(), RE2::UNANCHORED, groups, group + 1) || !groups[group].data())
                continue;
            text = groups[group];
        }
        Instant t = 0;
        // Not cacheable: each text is a capture or a preview line, read once, and its first stamp
        // ends the search.
        if (reader.read(text.data(), text.data() + text.size(), t, false))
            return FirstStamp{i, reader.last().form, instantText(t, *zone)};
    }
    return std::nullopt;
}

}  // namespace lattisaw
