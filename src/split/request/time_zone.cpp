// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/request/time_zone.h"

#include <limits>

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/ucal.h>

#include "split/base/i18n.h"

namespace lattisaw {

namespace {

// Bounds that stand for "no transition on this side"; being a quarter of the int64 range, they
// leave room for offsets and days to be added without overflow.
constexpr std::int64_t farPast = std::numeric_limits<std::int64_t>::min() / 4;
constexpr std::int64_t farFuture = std::numeric_limits<std::int64_t>::max() / 4;

/// Seconds since 1970 of ICU's milliseconds, rounded down.
std::int64_t secondsOf(UDate millis)
{
    // Clamping to the bounds before the cast keeps the conversion to std::int64_t in range.
    const double s = millis / 1000.0;
    if (s <= double(farPast))
        return farPast;
    if (s >= double(farFuture))
        return farFuture;
    const auto whole = std::int64_t(s);
    // The cast truncates toward zero, so negative values step down one: -1500 ms gives -1.5, whole
    // -1, which is above -1.5, so -2.
    return double(whole) > s ? whole - 1 : whole;
}

}  // namespace

Zone::Zone() = default;
Zone::~Zone() = default;
Zone::Zone(Zone&&) noexcept = default;
Zone& Zone::operator=(Zone&&) noexcept = default;

std::unique_ptr<Zone> Zone::named(std::string_view name)
{
    auto zone = std::make_unique<Zone>();
    // An empty or UTC name leaves m_zone null, which every method takes as UTC with no ICU
    // look-up.
    if (name.empty() || name == "UTC" || name == "Etc/UTC")
        return zone;
    const icu::UnicodeString id = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size())));
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(id));
    icu::UnicodeString got;
    // ICU gives its unknown zone rather than null for a name it does not know, so the ID it
    // reports is checked.
    if (!tz || tz->getID(got) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID))
        return nullptr;
    // Transitions are only available from a BasicTimeZone; a zone that is not one is refused.
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(tz.get());
    if (!basic)
        return nullptr;
    // Released only after the cast succeeds, so the zone has exactly one owner, m_zone.
    tz.release();
    zone->m_zone.reset(basic);
    return zone;
}

void Zone::settle(std::int64_t seconds)
{
    const UDate at = double(seconds) * 1000.0;
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    m_zone->getOffset(at, false, raw, dst, status);
    // If ICU fails, the offset falls back to 0.
    m_offset = U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
    icu::TimeZoneTransition transition;
    int before = m_offset, after = m_offset;
    m_from = farPast;
    m_to = farFuture;
    // Inclusive here and exclusive below, so a transition exactly at `at` starts the period:
    // [m_from, m_to).
    if (m_zone->getPreviousTransition(at, true, transition)) {
        m_from = secondsOf(transition.getTime());
        if (const icu::TimeZoneRule* from = transition.getFrom())
            before = (from->getRawOffset() + from->getDSTSavings()) / 1000;
    }
    if (m_zone->getNextTransition(at, false, transition)) {
        m_to = secondsOf(transition.getTime());
        if (const icu::TimeZoneRule* to = transition.getTo())
            after = (to->getRawOffset() + to->getDSTSavings()) / 1000;
    }
    // A change back repeats the wall-clock times just before it in the
    // next period (and just after it in the previous one).
    m_localFrom = m_from == farPast ? farPast : m_from + std::max(m_offset, before);
    // Example: at m_to the offset goes from +7200 to +3600, so m_localTo is m_to+3600; wall times
    // from there to m_to+7200 also occur after m_to.
    m_localTo = m_to == farFuture ? farFuture : m_to + std::min(m_offset, after);
    m_known = true;
}

int Zone::offsetAt(std::int64_t seconds)
{
    if (!m_zone)
        return 0;
    // A repeated ask inside the cached period costs no ICU call.
    if (!m_known || seconds < m_from || seconds >= m_to)
        settle(seconds);
    return m_offset;
}

void Zone::periodOf(std::int64_t seconds, std::int64_t& from, std::int64_t& to)
{
    if (!m_zone) {
        from = farPast;
        to = farFuture;
        return;
    }
    // Called only to settle the period around `seconds`.
    offsetAt(seconds);
    from = m_from;
    to = m_to;
}

Zone::Local Zone::fromLocal(std::int64_t local)
{
    if (!m_zone)
        return {local, local, true};
    // Wall times only the cached period shows have one instant, its offset's.
    if (m_known && local >= m_localFrom && local < m_localTo)
        return {local - m_offset, local - m_offset, true};
    // Real zones change their offset at most once within a day or so: the
    // offsets a day before and after are the two the wall clock may mean.
    const int first = offsetAt(local - 86400 * 2);
    const int second = offsetAt(local + 86400 * 2);
    const std::int64_t a = local - first, b = local - second;
    // A candidate holds only if its own offset is the one it was made from. Gap example, +3600 to
    // +7200 with local 02:30: a lands where +7200 holds and b where +3600 holds, so neither fits.
    const bool aFits = offsetAt(a) == first, bFits = offsetAt(b) == second;
    Local result;
    if (aFits && bFits) {
        result.earlier = std::min(a, b);
        result.later = std::max(a, b);
    } else if (aFits || bFits) {
        result.earlier = result.later = aFits ? a : b;
    } else {
        result.earlier = result.later = a;  // in a gap: the offset before it
        result.exists = false;
    }
    offsetAt(result.later);  // the period of the answer, for the next local time
    return result;
}

Reason checkTimeZone(std::string_view name)
{
    if (!Zone::named(name))
        return formatMessage(_("There is no time zone named \"%1\" (use a name such as Europe/Berlin or UTC)."),
                             std::string(name));
    return std::nullopt;
}

Reason parseTimeBound(std::string_view text, std::string_view zoneName, Instant& instant)
{
    const auto bad = [&] {
        return formatMessage(_("\"%1\" is not a time: write a date (2024-05-06) or a date and time "
                               "(2024-05-06T13:00, 2024-05-06 13:00:00+02:00)."),
                             std::string(text));
    };
    // Only spaces are trimmed, from both ends.
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    CivilTime t;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* reach = begin;
    const char* stop = readIsoTime(begin, end, t, reach);
    // Ten characters that do not read as a time are taken as a date alone.
    if (!stop && text.size() == 10) {
        // A date alone: its midnight.
        const std::string withTime = std::string(text) + "T00:00";
        const char* b = withTime.data();
        const char* e = b + withTime.size();
        if (readIsoTime(b, e, t, reach) != e)
            return bad();
    } else if (stop != end) {
        return bad();
    }
    // The civil time read as if it were UTC, then moved by its offset or by the zone's.
    std::int64_t seconds = localSeconds(t);
    if (t.hasOffset) {
        seconds -= t.offsetSeconds;
    } else {
        std::unique_ptr<Zone> zone = Zone::named(zoneName);
        if (!zone)
            return checkTimeZone(zoneName);
        // In a gap, earlier is the instant that the offset before the gap gives.
        seconds = zone->fromLocal(seconds).earlier;
    }
    // Whole seconds become microseconds, plus the fraction that was read.
    instant = seconds * microsPerSecond + t.micros;
    return std::nullopt;
}

}  // namespace lattisaw
