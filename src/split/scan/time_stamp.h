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

    /// The forms recognised without a format: the first place in [p, end)
    /// where find would try one (the form it would try), or null. The
    /// first stamp is there if the try succeeds.
    const char* firstTry(const char* p, const char* end, StampForm& form) const;
    /// The bytes of the stamp at p [p, end) up to the end of its hour (0
    /// for forms without one): a stamp whose first bytes are these has the
    /// same date and hour.
    std::size_t headSize(StampForm form, const char* p, const char* end) const;
    /// As readAt, for a text whose first `head` bytes at p are the head of
    /// a stamp of this form read before, t holding its fields up to the
    /// hour (and none after): reads only the rest.
    const char* readAfterHead(StampForm form, const char* begin, const char* p, std::size_t head, const char* end,
                              CivilTime& t) const;

private:
    /// Which recognised form a try at p attempts; false: none begins there.
    static bool recognisedMayBegin(const char* p, const char* end, StampForm& form);
    /// Tries every form that may begin at p; reach grows to what was looked at.
    const char* tryAt(const char* p, const char* end, CivilTime& t, StampForm& form, const char*& reach) const;
    const char* readSyslog(const char* p, const char* end, CivilTime& t, const char*& reach) const;
    const char* readWeb(const char* p, const char* end, CivilTime& t, const char*& reach) const;
    const char* readEpoch(const char* p, const char* end, CivilTime& t, bool millis, const char*& reach) const;
    const char* readCustom(const char* p, const char* end, CivilTime& t, const char*& reach) const;

    TimeFormat m_format;
};

}  // namespace lattisaw
