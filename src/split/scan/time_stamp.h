// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding a line's time stamp: the first place in its text where one of the
// recognised forms begins (ISO 8601 / RFC 3339, syslog, the web server's
// access-log form) or, with --time-format, the epoch or the given format.
// A stamp begins at the line's start or after a character that is not a
// letter or digit, and no digit follows it. Written by hand, since it runs
// for every line; calendars and zones are left to request/time_zone.h.

#include <cstddef>

#include "split/request/time_values.h"

namespace lattisaw {

enum class StampForm : unsigned char { Iso, Syslog, Web, Epoch, EpochMillis, Custom };

struct FoundStamp {
    std::size_t at = 0;     ///< where it begins
    std::size_t end = 0;    ///< just past it
    /// How far the tries before it looked (from the text's start): a text
    /// whose first max(reach, at) bytes are the same has its stamp at `at`
    /// too, if one of this form is there.
    std::size_t reach = 0;
    StampForm form = StampForm::Iso;
    CivilTime time;
};

class StampRecognizer {
public:
    explicit StampRecognizer(const TimeFormat& format) : m_format(format) {}

    /// The first time stamp in the text [p, end).
    bool find(const char* p, const char* end, FoundStamp& found) const;
    /// A stamp of this form right at p (p > begin: the character before it
    /// is looked at too). The end of what it read, or null.
    const char* readAt(StampForm form, const char* begin, const char* p, const char* end, CivilTime& t) const;

private:
    /// Tries every form that may begin at p; reach grows to what was looked at.
    const char* tryAt(const char* p, const char* end, CivilTime& t, StampForm& form, const char*& reach) const;
    const char* readSyslog(const char* p, const char* end, CivilTime& t, const char*& reach) const;
    const char* readWeb(const char* p, const char* end, CivilTime& t, const char*& reach) const;
    const char* readEpoch(const char* p, const char* end, CivilTime& t, bool millis, const char*& reach) const;
    const char* readCustom(const char* p, const char* end, CivilTime& t, const char*& reach) const;

    TimeFormat m_format;
};

}  // namespace lattisaw
