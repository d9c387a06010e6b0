// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time stamps of a log's lines, as the time rule (--every) and the
// range (--since, --until) read them: where each line's stamp is, the
// instant it means (its year, its zone), and the span it falls in.
//
// Most lines of a log have their stamp where the line before had it, and
// most fall in the span of the line before: the stamp is read again at the
// same place without a search, and the calendar and zone are asked only
// when it leaves the previous span.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "split/request/time_values.h"
#include "split/request/time_zone.h"
#include "split/rules/pattern_rule.h"
#include "split/scan/time_stamp.h"

namespace lattisaw {

/// Reads the stamps of a series of lines given as text (UTF-8, without
/// their line ends) and turns them into instants.
class StampReader {
public:
    /// modifiedSeconds: when the input was last changed, for the year of
    /// stamps without one (see TimeReading::year).
    StampReader(const TimeReading& reading, const TimeFormat& format, Zone& zone, std::int64_t modifiedSeconds);

    /// The instant of the first stamp in [p, end). cacheable: the text is a
    /// line's start (so the previous line's place may be tried first).
    bool read(const char* p, const char* end, Instant& t, bool cacheable = true);
    /// The last stamp found.
    const FoundStamp& last() const { return m_found; }

private:
    Instant instantOf(const CivilTime& t);

    StampRecognizer m_recognizer;
    Zone& m_zone;
    int m_year = 0;
    int m_fileYear = 0, m_fileMonth = 0;
    FoundStamp m_found;
    bool m_cached = false;
    std::string m_before;  // the previous line's bytes up to its stamp (and what the search looked at)
    std::optional<Instant> m_previous;

    static constexpr std::size_t cacheLimit = 64;
};

/// The stamp of each line (or record) in the input's units: a pattern's
/// capture with --time-match, else the first stamp of its text. Only a
/// line's first matchWindow bytes are looked at.
template <class U>
class LineStamps {
    static constexpr std::size_t N = U::size;

public:
    LineStamps(StampReader& reader, const RE2* match) : m_reader(reader), m_match(match) {}
    const RE2* pattern() const { return m_match; }

    /// [from, to): the line through its LF when `ended`, else its start.
    bool read(const Byte* from, const Byte* to, bool ended, Instant& t)
    {
        const Byte* textEnd = to;
        if (ended) {
            textEnd -= N;
            if (textEnd - from >= std::ptrdiff_t(N) && U::load(textEnd - N) == unitCR)
                textEnd -= N;
        }
        if (std::size_t(textEnd - from) > matchWindow)
            textEnd = from + matchWindow / N * N;
        const char* p = reinterpret_cast<const char*>(from);
        const char* end = reinterpret_cast<const char*>(textEnd);
        if constexpr (N > 1) {
            // Stamps are ASCII: every other character stands as one byte that is none of theirs.
            m_text.clear();
            for (const Byte* q = from; q < textEnd; q += N) {
                const char32_t c = U::load(q);
                m_text += c < 0x80 ? char(c) : '\x7f';
            }
            p = m_text.data();
            end = p + m_text.size();
        }
        if (!m_match)
            return m_reader.read(p, end, t);
        re2::StringPiece groups[2];
        const int group = m_match->NumberOfCapturingGroups() > 0 ? 1 : 0;
        if (!m_match->Match(re2::StringPiece(p, std::size_t(end - p)), 0, std::size_t(end - p), RE2::UNANCHORED,
                            groups, group + 1) ||
            !groups[group].data())
            return false;
        return m_reader.read(groups[group].data(), groups[group].data() + groups[group].size(), t, false);
    }

private:
    StampReader& m_reader;
    const RE2* m_match;
    std::string m_text;
};

/// The span each instant falls in, and its name: "2024-05-06" for days
/// and weeks (a week by its Monday), "2024-05-06T13" for hours,
/// "2024-05-06T13-15" for minutes, in the zone's wall-clock time. A span
/// shorter than a day that begins at a wall-clock time a change back
/// repeats is two spans, the second named with its offset
/// ("2024-10-27T02+01").
class SpanNamer {
public:
    SpanNamer(TimeSpan span, Zone& zone) : m_span(span), m_zone(zone) {}

    /// The name of the span that holds t; `same`: the span of the call before.
    std::string_view nameOf(Instant t, bool& same);

private:
    TimeSpan m_span;
    Zone& m_zone;
    Instant m_from = 1, m_to = 0;  // the instants of the last span (within one offset)
    std::string m_name;
};

/// The time rule's key finder (see KeyRule): the name of the span of a
/// line's stamp. A line without one goes with the line before it, and the
/// lines before the first stamp go with the first.
template <class U>
class TimeKey {
    static constexpr std::size_t N = U::size;

public:
    TimeKey(LineStamps<U>& stamps, SpanNamer& namer) : m_stamps(stamps), m_namer(namer) {}

    /// Lines before the first key go with the first.
    static constexpr bool followsFirstKey = true;

    bool found() const { return m_found; }
    std::string_view key() const { return m_key; }
    /// The key is the one of the line before that had one.
    bool sameKey() const { return m_same; }

    void reset() { m_start.reset(); }

    bool feed(const Byte* from, const Byte* to, bool ended, bool last)
    {
        return m_start.feed(from, to, ended, last,
                            [this](const Byte* f, const Byte* t, bool e) { return decide(f, t, e); });
    }

private:
    bool decide(const Byte* from, const Byte* to, bool ended)
    {
        Instant t = 0;
        m_found = m_stamps.read(from, to, ended, t);
        if (m_found)
            m_key = m_namer.nameOf(t, m_same);
        return true;
    }

    LineStamps<U>& m_stamps;
    SpanNamer& m_namer;
    HeldStart<N> m_start;
    std::string_view m_key;
    bool m_found = false;
    bool m_same = false;
};

/// How a stamp reads in messages and the preview: "2024-05-06 13:01:02 UTC",
/// or with the zone's offset ("2024-05-06 15:01:02 +02:00").
std::string instantText(Instant t, Zone& zone);

/// The first time stamp among a file's first lines (UTF-8, as the preview
/// reads them), for the window to show before a split: the line it is on
/// (from 0), its form, and the instant as instantText gives it in the
/// reading's zone. Nothing when no line has one, or the reading is not valid.
struct FirstStamp {
    std::size_t line = 0;
    StampForm form = StampForm::Iso;
    std::string text;
};
std::optional<FirstStamp> firstStampOf(const std::vector<std::string>& lines, const TimeReading& reading,
                                       std::int64_t modifiedSeconds);

}  // namespace lattisaw
