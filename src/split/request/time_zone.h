// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A time zone's offsets from UTC (ICU's zone data), asked for many times
/// in a row: the period around the last answer is kept, so that the lines
/// of a log cost no look-up until its offset changes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "split/base/reason.h"
#include "split/request/time_values.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class BasicTimeZone;
U_NAMESPACE_END

namespace lattisaw {

class Zone {
public:
    /// UTC.
    Zone();
    ~Zone();
    Zone(Zone&&) noexcept;
    Zone& operator=(Zone&&) noexcept;

    /// The zone of an IANA name ("Europe/Berlin"); "" and "UTC" are UTC.
    /// Null for a name the zone data does not know.
    static std::unique_ptr<Zone> named(std::string_view name);

    bool isUtc() const { return !m_zone; }

    /// The offset (seconds east of UTC) in effect at `seconds` since 1970.
    int offsetAt(std::int64_t seconds);
    /// The period of one offset that holds `seconds`: [from, to).
    void periodOf(std::int64_t seconds, std::int64_t& from, std::int64_t& to);

    /// The instants (seconds since 1970) at which the wall clock shows
    /// `local` (seconds since 1970 as if UTC): one, two when a change back
    /// repeats it (earlier < later), or none in the gap of a change forward
    /// (both are then the instant an hour's change later on the clock, as
    /// the offset before the gap gives it).
    struct Local {
        std::int64_t earlier = 0, later = 0;
        bool exists = true;
        bool repeated() const { return earlier != later; }
    };
    Local fromLocal(std::int64_t local);

private:
    /// The period of one offset around `seconds`.
    void settle(std::int64_t seconds);

    std::unique_ptr<icu::BasicTimeZone> m_zone;
    // The period [m_from, m_to) of the offset m_offset, and the wall-clock
    // times [m_localFrom, m_localTo) in it that no other period shows.
    std::int64_t m_from = 0, m_to = 0;
    int m_offset = 0;
    std::int64_t m_localFrom = 0, m_localTo = 0;
    bool m_known = false;
};

/// --timezone: a name the zone data knows ("" is UTC).
Reason checkTimeZone(std::string_view name);

/// --since and --until: a date (its midnight) or a date and time in ISO
/// form, with or without an offset (Z, +02:00); without one, in `zone`
/// (a wall-clock time that a change back repeats is its first occurrence).
Reason parseTimeBound(std::string_view text, std::string_view zone, Instant& instant);

}  // namespace lattisaw
