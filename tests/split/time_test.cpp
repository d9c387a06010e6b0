// SPDX-License-Identifier: GPL-3.0-or-later
// Logs by time: every form of time stamp read where it stands, spans and
// their names in zones across daylight-saving changes, a file per span
// (the lines without a stamp with their entry, in every encoding, at every
// buffer size), a time range in front of any rule, and with --sorted the
// range found by seeking.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "split/request/time_values.h"
#include "split/request/time_zone.h"
#include "split/rules/time_stamps.h"
#include "split/split_engine.h"
#include "split_harness.h"
#include "test_support.h"

using namespace lattisaw;
using namespace lattisaw::test;
namespace fs = std::filesystem;

namespace {

// Parses an ISO text as a UTC bound, since the zone is "". A refusal is recorded as a test failure
// and 0 is returned. Instants count microseconds, as the divisions and steps by microsPerSecond
// below rely on.
Instant at(std::string_view iso)
{
    Instant t = 0;
    // The Reason is empty on success. value_or("") keeps the message printable when the parse
    // succeeds.
    const Reason reason = parseTimeBound(iso, "", t);
    EXPECT_FALSE(reason) << iso << ": " << reason.value_or("");
    return t;
}

/// The stamp of one line as the engine reads it, in UTC ("none" without one).
std::string stampOf(std::string_view line, const TimeReading& reading, std::string_view modified = "2024-06-01")
{
    TimeFormat format;
    // A refused format is returned as "refused: " plus its reason, so a table row could expect the
    // refusal as text.
    if (Reason reason = parseTimeFormat(reading.format, format))
        return "refused: " + *reason;
    // The reading's zone interprets stamps that have no offset. A second zone named "" is used
    // only to print the result in UTC.
    std::unique_ptr<Zone> zone = Zone::named(reading.zone);
    std::unique_ptr<Zone> utc = Zone::named("");
    // The file's modification time is passed in whole seconds and supplies the year of syslog
    // stamps. With the default "2024-06-01" they fall in 2024; with 2025-01-01 a "Dec 31" line
    // goes to the year before.
    StampReader reader(reading, format, *zone, at(modified) / microsPerSecond);
    std::optional<RE2> match;
    // The pattern is compiled only when --time-match gives one. Without it LineStamps gets null
    // and looks for a stamp in the line itself.
    if (!reading.match.empty())
        match.emplace(reading.match);
    LineStamps<Unit8> stamps(reader, match ? &*match : nullptr);
    const std::string text(line);
    const Byte* from = reinterpret_cast<const Byte*>(text.data());
    Instant t = 0;
    // A line without a stamp yields "none", which the table rows use for lines that must be
    // rejected.
    if (!stamps.read(from, from + text.size(), false, t))
        return "none";
    // Printing in UTC lets rows with zones and offsets be compared on one scale. For example,
    // Berlin 13:01:02 in May is expected as 11:01:02 UTC.
    return instantText(t, *utc);
}

// Each row gives a reading, a line, the UTC text expected, and optionally the file's modification
// time used for syslog years.
TEST(TimeStamps, EveryFormIsReadWhereItStands)
{
    // The default reading has no format and no zone, so stamps are read as UTC unless they carry
    // an offset.
    const TimeReading iso;
    TimeReading berlin;
    berlin.zone = "Europe/Berlin";
    TimeReading year2020;
    year2020.year = 2020;
    // Builds a reading that sets only the format, so format rows differ from the default in
    // nothing else.
    const auto format = [](std::string f) {
        TimeReading r;
        r.format = std::move(f);
        return r;
    };
    TimeReading captured;
    captured.match = "ts=(\\S+)";
    const struct {
        TimeReading reading;
        const char* line;
        const char* stamp;
        const char* modified = "2024-06-01";
    } cases[] = {
        // ISO 8601 and RFC 3339
        {iso, "2024-05-06T13:01:02Z GET /", "2024-05-06 13:01:02 UTC"},
        {iso, "2024-05-06 13:01:02,123 INFO x", "2024-05-06 13:01:02.123 UTC"},
        {iso, "2024-05-06t13:01:02.123456789+02:00", "2024-05-06 11:01:02.123456 UTC"},
        {iso, "2024-05-06T13:01+0530 short", "2024-05-06 07:31:00 UTC"},
        {iso, "2024-05-06T13:01:02-07 x", "2024-05-06 20:01:02 UTC"},
        {iso, "[INFO] (2024-05-06T13:01:02Z) later in the line", "2024-05-06 13:01:02 UTC"},
        {iso, "2024-02-29T23:59:60Z a leap second stays in its minute", "2024-02-29 23:59:59 UTC"},
        {iso, "id=12024-05-06T13:01:02Z", "none"},
        {iso, "2024-13-06T13:01:02Z then 2024-05-07T00:00:00Z", "2024-05-07 00:00:00 UTC"},
        {iso, "2023-02-29 10:00", "none"},
        {iso, "2024-05-06T13:01:02Z7", "none"},
        {iso, "2024-05-06 no time", "none"},
        {iso, "    at com.example.Foo(Foo.java:10)", "none"},
        {iso, "", "none"},
        {berlin, "2024-05-06 13:01:02 local", "2024-05-06 11:01:02 UTC"},
        {berlin, "2024-01-06 13:01:02 local", "2024-01-06 12:01:02 UTC"},
        {berlin, "2024-05-06 13:01:02Z has its own", "2024-05-06 13:01:02 UTC"},
        // syslog: the year from the file's time, a December line in January the year before
        {iso, "May  6 13:01:02 host app[12]: x", "2024-05-06 13:01:02 UTC"},
        {iso, "May 16 13:01:02 host", "2024-05-16 13:01:02 UTC"},
        {iso, "Dec 31 23:59:59 host", "2024-12-31 23:59:59 UTC", "2025-01-01T00:10:00Z"},
        {iso, "Jan  1 00:00:01 host", "2025-01-01 00:00:01 UTC", "2025-01-01T00:10:00Z"},
        {iso, "Feb 29 10:00:00 host", "2024-02-29 10:00:00 UTC"},
        {year2020, "Dec  6 13:01:02 host", "2020-12-06 13:01:02 UTC"},
        {iso, "Mayday 6 13:01:02", "none"},
        {berlin, "Oct  1 12:00:00 host", "2024-10-01 10:00:00 UTC", "2024-10-02"},
        // the web server's access log
        {iso, "127.0.0.1 - - [06/May/2024:13:01:02 +0200] \"GET / HTTP/1.1\" 200", "2024-05-06 11:01:02 UTC"},
        {iso, "[06/May/2024:13:01:02] x", "2024-05-06 13:01:02 UTC"},
        {iso, "[06/Foo/2024:13:01:02 +0000]", "none"},
        // epoch seconds and milliseconds: short numbers are not times
        {format("epoch"), "level=3 ts=1714993262 x", "2024-05-06 11:01:02 UTC"},
        {format("epoch"), "{\"ts\":1714993262.25}", "2024-05-06 11:01:02.25 UTC"},
        {format("epoch"), "id 12345678 only", "none"},
        {format("epoch-ms"), "1714993262123 x", "2024-05-06 11:01:02.123 UTC"},
        {format("epoch-ms"), "1714993262 x", "none"},
        // strftime-style formats
        {format("%d.%m.%Y %H:%M:%S"), "Log 06.05.2024 13:01:02 x", "2024-05-06 13:01:02 UTC"},
        {format("%b %d, %Y %I:%M:%S %p"), "May 06, 2024 01:01:02 PM", "2024-05-06 13:01:02 UTC"},
        {format("%b %d, %Y %I:%M:%S %p"), "May 06, 2024 12:01:02 am", "2024-05-06 00:01:02 UTC"},
        {format("%A, %d %B %Y %T.%f %z"), "Monday, 06 May 2024 13:01:02.5 -0100", "2024-05-06 14:01:02.5 UTC"},
        {format("%d/%m %H:%M"), "at 06/05 13:01", "2024-05-06 13:01:00 UTC"},
        {format("%s"), "t=1714993262", "2024-05-06 11:01:02 UTC"},
        {format("%F"), "2024-02-30", "none"},
        // --time-match: what the pattern captures
        {captured, "2024-01-01T00:00:00Z ts=2024-05-06T13:01:02Z", "2024-05-06 13:01:02 UTC"},
        {captured, "2024-01-01T00:00:00Z no capture", "none"},
    };
    // On failure the line and its format are printed; the zone and year are left to the row order.
    for (const auto& c : cases)
        EXPECT_EQ(stampOf(c.line, c.reading, c.modified), c.stamp) << c.line << " (" << c.reading.format << ")";
}

TEST(TimeStamps, ALineLikeThePreviousIsReadAsAFreshOneWouldBe)
{
    // The reader tries the previous line's place first: lines that share a
    // start with the previous one but differ after it must still read as if alone.
    const char* lines[] = {
        "2024-05-06T13:01:02Z a",     "2024-05-06T13:01:03+01:00 b", "2024-05-06T13:01:03 c",
        "2024-05-06T13:0x 2024-05-07T00:00:00Z", "x 2024-05-06T13:01:02Z", "x 06/May/2024:13:01:02",
        "x 0/May/2024:13:01:02 06/May/2024:13:01:02", "x 2024-05-06T13:01:02Z", "x 2024-05-06T13:01:02Z9",
        "x", "Oct 12 02:59:59 h", "oct 27 00:02:01 a month not capitalised is no syslog stamp",
    };
    // A default format, the UTC zone and a modification time of 0 are shared by both readers, so
    // the only difference between them is their history.
    TimeFormat format;
    std::unique_ptr<Zone> zone = Zone::named("");
    const TimeReading reading;
    // This reader persists across the loop and carries whatever it kept from the line before. A
    // new reader made for each line is the reference it must match.
    StampReader shared(reading, format, *zone, 0);
    for (const char* line : lines) {
        StampReader fresh(reading, format, *zone, 0);
        Instant a = 0, b = 0;
        const char* end = line + std::strlen(line);
        // The two readers must agree on whether a stamp was found and, when one was, on the exact
        // instant.
        const bool freshFound = fresh.read(line, end, a);
        EXPECT_EQ(shared.read(line, end, b), freshFound) << line;
        if (freshFound) {
            EXPECT_EQ(a, b) << line;
        }
    }
}

TEST(TimeValues, SpansBoundsZonesAndFormatsAreCheckedAlike)
{
    const struct {
        const char* text;
        TimeSpan span;  // count 0: refused
    } spans[] = {
        {"15m", {TimeSpan::Unit::Minutes, 15}}, {"1h", {TimeSpan::Unit::Hours, 1}},
        {"1d", {TimeSpan::Unit::Days, 1}},      {"2w", {TimeSpan::Unit::Weeks, 2}},
        {" 6 hours", {TimeSpan::Unit::Hours, 6}}, {"1440m", {TimeSpan::Unit::Minutes, 1440}},
        {"1441m", {}}, {"25h", {}}, {"0h", {}}, {"h", {}}, {"1y", {}}, {"-1h", {}}, {"", {}}, {"1.5h", {}},
    };
    // A count of 0 in the table means the text must be refused. Accepted spans must equal the
    // table's unit and count. The rows set the limits: 1440m is accepted while 1441m and 25h are
    // refused.
    for (const auto& c : spans) {
        TimeSpan span;
        const Reason reason = parseTimeSpan(c.text, span);
        EXPECT_EQ(!reason, c.span.count != 0) << c.text;
        if (!reason) {
            EXPECT_EQ(span, c.span) << c.text;
        }
    }
    // timeSpanText writes a span back in the short form the parser accepts.
    EXPECT_EQ(timeSpanText({TimeSpan::Unit::Minutes, 15}), "15m");

    // A null UTC text means the bound must be refused. The zone applies only to bounds without
    // their own offset: the Tokyo row carries +02:00 and is read by that offset.
    const struct {
        const char* text;
        const char* zone;
        const char* utc;  // null: refused
    } bounds[] = {
        {"2024-05-06", "", "2024-05-06 00:00:00 UTC"},
        {"2024-05-06T13:00", "", "2024-05-06 13:00:00 UTC"},
        {"2024-05-06 13:00:00+02:00", "Asia/Tokyo", "2024-05-06 11:00:00 UTC"},
        {"2024-05-06", "Europe/Berlin", "2024-05-05 22:00:00 UTC"},
        {"2024-10-27T02:30", "Europe/Berlin", "2024-10-27 00:30:00 UTC"},  // repeated: the first
        {"2024-03-31T02:30", "Europe/Berlin", "2024-03-31 01:30:00 UTC"},  // in the gap: as the offset before it
        {"2024-05-06T25:00", "", nullptr}, {"yesterday", "", nullptr}, {"2024-05", "", nullptr},
        {"2024-05-06T13:00 x", "", nullptr},
    };
    std::unique_ptr<Zone> utc = Zone::named("");
    for (const auto& c : bounds) {
        Instant t = 0;
        const Reason reason = parseTimeBound(c.text, c.zone, t);
        EXPECT_EQ(!reason, c.utc != nullptr) << c.text;
        // Checking c.utc as well keeps a wrongly accepted row from comparing a null pointer; the
        // line before has already reported that row.
        if (!reason && c.utc) {
            EXPECT_EQ(instantText(t, *utc), c.utc) << c.text;
        }
    }
    // checkTimeZone returns a Reason: present for an unknown zone, empty for a known zone and for
    // "", which stands for UTC.
    EXPECT_TRUE(checkTimeZone("Nowhere/Atlantis"));
    EXPECT_FALSE(checkTimeZone("America/New_York"));
    EXPECT_FALSE(checkTimeZone(""));
    // Each of these formats must be refused with a reason.
    for (const char* bad : {"%Y-%m-%d %Z", "%q", "50%", "%H:%M", "%I:%M %d.%m", " %d.%m"}) {
        TimeFormat format;
        EXPECT_TRUE(parseTimeFormat(bad, format)) << bad;
    }
    // parseYear stores the year on success and returns an empty Reason. "24x" and "0" must both be
    // refused.
    int year = 0;
    EXPECT_FALSE(parseYear("2024", year));
    EXPECT_EQ(year, 2024);
    EXPECT_TRUE(parseYear("24x", year));
    EXPECT_TRUE(parseYear("0", year));
}

TEST(TimeSpans, NamesFollowTheZoneAndItsChanges)
{
    const struct {
        const char* span;
        const char* zone;
        const char* instant;
        const char* name;
    } cases[] = {
        {"1h", "", "2024-05-06T13:59:59.999Z", "2024-05-06T13"},
        {"15m", "", "2024-05-06T13:29:59Z", "2024-05-06T13-15"},
        {"7m", "", "2024-05-06T23:59:00Z", "2024-05-06T23-55"},  // restarts at midnight
        {"7m", "", "2024-05-07T00:03:00Z", "2024-05-07T00-00"},
        {"6h", "", "2024-05-06T17:00:00Z", "2024-05-06T12"},
        {"1d", "", "2024-05-06T23:59:59Z", "2024-05-06"},
        {"2d", "", "2024-05-06T10:00:00Z", "2024-05-05"},  // days count from 1970-01-01
        {"1w", "", "2024-05-08T10:00:00Z", "2024-05-06"},  // from the Monday
        {"1w", "", "2024-05-12T23:00:00Z", "2024-05-06"},
        {"1w", "", "2024-05-13T00:00:00Z", "2024-05-13"},
        {"1h", "Asia/Kolkata", "2024-05-06T07:45:00Z", "2024-05-06T13"},
        {"1d", "America/New_York", "2024-05-07T03:00:00Z", "2024-05-06"},
        // Berlin falls back at 03:00 CEST to 02:00 CET: the hour 02 twice
        {"1h", "Europe/Berlin", "2024-10-27T00:30:00Z", "2024-10-27T02"},
        {"1h", "Europe/Berlin", "2024-10-27T01:30:00Z", "2024-10-27T02+01"},
        {"1h", "Europe/Berlin", "2024-10-27T02:30:00Z", "2024-10-27T03"},
        {"1d", "Europe/Berlin", "2024-10-27T01:30:00Z", "2024-10-27"},
        {"6h", "Europe/Berlin", "2024-10-27T01:30:00Z", "2024-10-27T00"},
        {"7m", "Europe/Berlin", "2024-10-27T00:57:00Z", "2024-10-27T02-55"},
        {"7m", "Europe/Berlin", "2024-10-27T01:57:00Z", "2024-10-27T02-55+01"},
        {"7m", "Europe/Berlin", "2024-10-27T02:01:00Z", "2024-10-27T02-55+01"},  // 03:01 CET, same span
        // and springs forward at 02:00 CET to 03:00 CEST: no hour 02
        {"1h", "Europe/Berlin", "2024-03-31T00:59:59Z", "2024-03-31T01"},
        {"1h", "Europe/Berlin", "2024-03-31T01:00:00Z", "2024-03-31T03"},
        {"1h", "America/New_York", "2024-11-03T05:30:00Z", "2024-11-03T01"},
        {"1h", "America/New_York", "2024-11-03T06:30:00Z", "2024-11-03T01-05"},
        {"1h", "Asia/Kathmandu", "2024-05-06T00:00:00Z", "2024-05-06T05"},
    };
    // The span must parse and the zone must exist. The name of the span holding the instant is
    // then compared; the `same` flag is not checked here.
    for (const auto& c : cases) {
        TimeSpan span;
        ASSERT_FALSE(parseTimeSpan(c.span, span));
        std::unique_ptr<Zone> zone = Zone::named(c.zone);
        ASSERT_TRUE(zone) << c.zone;
        SpanNamer namer(span, *zone);
        bool same = false;
        // Across Berlin's fall back, the first pass through local hour 02 (00:30Z) is named
        // 2024-10-27T02. The second pass (01:30Z) gets the offset appended, 2024-10-27T02+01, so
        // the two hours go to different files.
        EXPECT_EQ(std::string(namer.nameOf(at(c.instant), same)), c.name) << c.span << " " << c.zone << " " << c.instant;
    }
}

TEST(TimeSpans, ANamerThatRemembersItsSpanNamesAsAFreshOne)
{
    for (const char* zoneName : {"", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"})
        for (const char* spanText : {"7m", "15m", "1h", "5h", "1d", "3d", "1w"}) {
            TimeSpan span;
            ASSERT_FALSE(parseTimeSpan(spanText, span));
            // Two zone objects are made so that the namer with memory and the fresh namers share
            // no zone state.
            std::unique_ptr<Zone> zone = Zone::named(zoneName), fresh = Zone::named(zoneName);
            SpanNamer namer(span, *zone);
            // Through both changes of 2024, a step of 7 min 13.5 s; and back again.
            const Instant first = at("2024-03-29T00:00:00Z"), last = at("2024-11-05T00:00:00Z");
            // The step is 7 min 13.5 s, or 433.5 s, in microseconds. It is not a divisor of any
            // span, so instants fall at ever-changing places within spans.
            const Instant step = (7 * 60 + 13) * microsPerSecond + microsPerSecond / 2;
            std::string previous;
            // Between 8 April and 24 October the step is multiplied by 97, about 11.7 hours, to
            // cross the months without changes quickly. Near the two changes of 2024 the short
            // step is used.
            for (Instant t = first; t < last; t += t > at("2024-04-08T00:00:00Z") && t < at("2024-10-24T00:00:00Z") ? 97 * step : step) {
                bool same = false, ignored = false;
                const std::string name(namer.nameOf(t, same));
                // A new namer for each instant has no memory, so its name is the reference.
                SpanNamer alone(span, *fresh);
                ASSERT_EQ(name, std::string(alone.nameOf(t, ignored))) << zoneName << " " << spanText << " " << t;
                // When the namer reports the same span as before, its name must equal the previous
                // name.
                if (same) {
                    ASSERT_EQ(name, previous);
                }
                previous = name;
            }
        }
}

// ---------------------------------------------------------------------------
// A file per span, and a range in front of any rule, through the engine.

Rule every(const char* spanText, const char* zone = "")
{
    // Builds a rule that gives a file per span. The zone defaults to "", which means UTC; a span
    // the parser refuses fails the test.
    Rule rule;
    rule.kind = SplitRule::ByTime;
    EXPECT_FALSE(parseTimeSpan(spanText, rule.span));
    rule.time.zone = zone;
    return rule;
}

Rule inYear(Rule rule, int year)
{
    // Sets the year given to syslog stamps, instead of taking it from the file's modification
    // time.
    rule.time.year = year;
    return rule;
}

Rule within(Rule rule, const char* since, const char* until, bool sorted = false)
{
    // A null bound leaves that side of the range open. sorted asks the engine to find the range by
    // seeking instead of reading everything.
    if (since)
        rule.since = at(since);
    if (until)
        rule.until = at(until);
    rule.sorted = sorted;
    return rule;
}

// The engine's result together with every file left in the output folder, keyed by file name.
struct Files {
    SplitResult result;
    std::map<std::string, std::string> files;
};

// Writes the input, then empties and recreates the output folder so that parts from an earlier
// call cannot remain. A buffer of 0 is passed on to requestFor unchanged.
Files splitTo(const TempDir& dir, std::string_view input, const Rule& rule, std::size_t buffer = 0,
              std::size_t openFiles = 0)
{
    dir.write(fs::path("in") / "log.txt", input);
    const fs::path out = dir.path() / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    SplitRequest request = requestFor(dir, rule, buffer);
    // Sets how many key files may be open at once for this split.
    request.keyOpenFiles = openFiles;
    Files outcome;
    outcome.result = splitFile(request);
    for (const auto& entry : fs::directory_iterator(out))
        outcome.files[entry.path().filename().string()] = readBytes(entry.path());
    return outcome;
}

// A log that starts with lines before any stamp, contains a CRLF line and a continuation line, and
// has a stamp that goes back (13:59:59.999 after 14:00). It also has a +02:00 offset and a last
// line without a line end.
const char* const isoLog =
    "preamble before any stamp\n"
    "2024-05-06T13:01:02Z INFO a\n"
    "java.lang.Error: x\r\n"
    "  at Foo.bar(Foo.java:1)\n"
    "2024-05-06T14:00:00Z INFO b\n"
    "2024-05-06T13:59:59.999Z INFO late\n"
    "2024-05-06T15:30:00+02:00 INFO c (13:30 UTC)\n"
    "2024-05-07T00:00:00Z last, without a line end";

// With a range in front of the hour rule, the 13:01:02 entry falls before 13:30 and leaves
// together with its two continuation lines. The +02:00 line, at 13:30 UTC, stays in.
TEST(TimeFiles, AFileForEachSpanKeepsEntriesWhole)
{
    const struct {
        const char* what;
        Rule rule;
        const char* input;
        std::map<std::string, std::string> files;
    } examples[] = {
        {"hours: a stack trace stays with its entry, lines before the first stamp go with it", every("1h"), isoLog,
         {{"log-2024-05-06T13.txt",
           "preamble before any stamp\n2024-05-06T13:01:02Z INFO a\njava.lang.Error: x\r\n  at Foo.bar(Foo.java:1)\n"
           "2024-05-06T13:59:59.999Z INFO late\n2024-05-06T15:30:00+02:00 INFO c (13:30 UTC)\n"},
          {"log-2024-05-06T14.txt", "2024-05-06T14:00:00Z INFO b\n"},
          {"log-2024-05-07T00.txt", "2024-05-07T00:00:00Z last, without a line end"}}},
        {"days in Berlin, with a header", withHeader(every("1d", "Europe/Berlin"), 1),
         "when,what\n2024-05-06T21:59:59Z x\n2024-05-06T22:00:00Z y\n  more of y\n",
         {{"log-2024-05-06.txt", "when,what\n2024-05-06T21:59:59Z x\n"},
          {"log-2024-05-07.txt", "when,what\n2024-05-06T22:00:00Z y\n  more of y\n"}}},
        {"syslog across the fall back: the repeated hour gives two files", inYear(every("1h", "Europe/Berlin"), 2024),
         "Oct 27 01:59:00 h a\nOct 27 02:30:00 h b\nOct 27 02:59:59 h c\nOct 27 02:00:01 h d\nOct 27 02:30:00 h e\n"
         "Oct 27 03:00:00 h f\n",
         {{"log-2024-10-27T01.txt", "Oct 27 01:59:00 h a\n"},
          {"log-2024-10-27T02.txt", "Oct 27 02:30:00 h b\nOct 27 02:59:59 h c\n"},
          {"log-2024-10-27T02+01.txt", "Oct 27 02:00:01 h d\nOct 27 02:30:00 h e\n"},
          {"log-2024-10-27T03.txt", "Oct 27 03:00:00 h f\n"}}},
        {"15 minutes of a web server's log", every("15m"),
         "1.2.3.4 - - [06/May/2024:13:14:59 +0000] \"GET /\" 200\n1.2.3.4 - - [06/May/2024:13:15:00 +0000] \"GET /a\" 200\n",
         {{"log-2024-05-06T13-00.txt", "1.2.3.4 - - [06/May/2024:13:14:59 +0000] \"GET /\" 200\n"},
          {"log-2024-05-06T13-15.txt", "1.2.3.4 - - [06/May/2024:13:15:00 +0000] \"GET /a\" 200\n"}}},
        {"a range in front of the time rule", within(every("1h"), "2024-05-06T13:30", "2024-05-06T14:00:00.5"),
         isoLog,
         {{"log-2024-05-06T13.txt",
           "2024-05-06T13:59:59.999Z INFO late\n2024-05-06T15:30:00+02:00 INFO c (13:30 UTC)\n"},
          {"log-2024-05-06T14.txt", "2024-05-06T14:00:00Z INFO b\n"}}},
        {"a range in front of a line count: the lines before the first stamp are in it too",
         within(everyNLines(2), "2024-05-06", "2024-05-06T13:01:03"), isoLog,
         {{"log-0001.txt", "preamble before any stamp\n2024-05-06T13:01:02Z INFO a\n"},
          {"log-0002.txt", "java.lang.Error: x\r\n  at Foo.bar(Foo.java:1)\n"}}},
        {"a range in front of a pattern: an offset moves a line out", within(atPattern("INFO [ab]"), "2024-05-06T13:59", nullptr),
         isoLog,
         {{"log-0001.txt", "2024-05-06T14:00:00Z INFO b\n2024-05-06T13:59:59.999Z INFO late\n"
                           "2024-05-07T00:00:00Z last, without a line end"}}},
        {"a range of which nothing is in the log: one empty part", within(everyNLines(5), "2030-01-01", nullptr),
         isoLog, {{"log-0001.txt", ""}}},
    };
    // One folder serves every example, because splitTo rewrites the input and clears the output
    // before each split.
    TempDir dir;
    for (const auto& e : examples) {
        SCOPED_TRACE(e.what);
        // Buffers of 1 to 7 bytes cut lines, stamps and CRLF pairs at every position, and 64 and 0
        // check larger reads. Every buffer must give the same files.
        for (std::size_t buffer : {1, 2, 3, 5, 7, 64, 0}) {
            SCOPED_TRACE("buffer " + std::to_string(buffer));
            // Only for buffer 7 is the number of open key files limited to one.
            const Files got = splitTo(dir, e.input, e.rule, buffer, buffer == 7 ? 1 : 0);
            ASSERT_FALSE(got.result.failure) << got.result.failure->description;
            // The whole map is compared, so an extra file or a missing file fails as surely as
            // wrong bytes.
            EXPECT_EQ(got.files, e.files);
        }
    }
}

TEST(TimeFiles, EveryMarkAndEncodingReadsItsStamps)
{
    // The text mixes accented letters, a CRLF line, and a character outside the Basic Multilingual
    // Plane, which becomes a surrogate pair in UTF-16. A stamp must still be recognised in every
    // encoding.
    const std::string text = "x\n2024-05-06T13:00:00Z \u00E9t\u00E9\r\n  \U00010400 more\n2024-05-06T14:00:00Z b\n";
    TempDir dir;
    for (TextFormat format : {TextFormat::Ansi, TextFormat::Utf8, TextFormat::Utf16LE, TextFormat::Utf16BE,
                              TextFormat::Utf32LE, TextFormat::Utf32BE}) {
        const std::string input = encodeText(fromUtf8(text), format);
        const std::string mark(markBytes(format));
        for (std::size_t buffer : {1, 3, 0}) {
            // Buffers of 1 and 3 bytes split code units and characters of the multi-byte
            // encodings.
            const Files got = splitTo(dir, input, every("1h"), buffer);
            ASSERT_FALSE(got.result.failure) << got.result.failure->description;
            // Each expected part is built by the same encodeText call as the input, so it holds
            // the text of its own span encoded just as the input was.
            const std::string first = encodeText(fromUtf8("x\n2024-05-06T13:00:00Z \u00E9t\u00E9\r\n  \U00010400 more\n"), format);
            const std::string second = encodeText(fromUtf8("2024-05-06T14:00:00Z b\n"), format);
            EXPECT_EQ(got.files, (std::map<std::string, std::string>{{"log-2024-05-06T13.txt", first},
                                                                     {"log-2024-05-06T14.txt", second}}))
                << int(format) << " buffer " << buffer;
        }
    }
}

TEST(TimeFiles, ALogWithoutStampsAndStampsThatGoBackFailTheInput)
{
    TempDir dir;
    const struct {
        Rule rule;
        const char* input;
        const char* reason;  // part of the message
    } cases[] = {
        {every("1h"), "no stamp\nat all\n", "no line has a time stamp"},
        {within(everyNLines(1), "2024-01-01", nullptr), "no stamp\n", "no line has a time stamp"},
        {within(everyNLines(1), "2024-01-01", nullptr, true),
         "2024-05-06T13:00:00Z a\n2024-05-06T14:00:00Z b\n2024-05-06T13:30:00Z c\n",
         "go back at line 3 (2024-05-06 13:30:00 UTC after 2024-05-06 14:00:00 UTC)"},
    };
    // Each case must fail at the TimeStamps step with the given text inside its message. With the
    // time rule, which is a key rule, no file may be left in the output.
    for (const auto& c : cases) {
        const Files got = splitTo(dir, c.input, c.rule);
        ASSERT_TRUE(got.result.failure) << c.input;
        EXPECT_EQ(got.result.failure->step, SplitStep::TimeStamps);
        EXPECT_NE(got.result.failure->description.find(c.reason), std::string::npos) << got.result.failure->description;
        if (isKeyRule(c.rule)) {
            EXPECT_TRUE(got.files.empty());
        }
    }
    // An empty log has no lines to fail on.
    const Files empty = splitTo(dir, "", every("1h"));
    EXPECT_FALSE(empty.result.failure);
    EXPECT_TRUE(empty.files.empty());
}

// Reads the rchar counter, the bytes this process has read, from Linux's /proc/self/io. It returns
// 0 when the file or the key is not there.
std::uint64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

TEST(TimeRange, SortedFindsTheRangeBySeekingAndReadsLittleElse)
{
    // A day's log of a line a second, some with continuation lines, some
    // seconds with several lines; about 4 MB.
    std::string log = "header\n";
    // When s is a multiple of 7, s advances by 2, so some seconds have no line.
    for (int s = 0; s < 86400; s += 1 + (s % 7 == 0)) {
        char line[64];
        std::snprintf(line, sizeof line, "2024-05-06T%02d:%02d:%02dZ line %d\n", s / 3600, s / 60 % 60, s % 60, s);
        log += line;
        // Every 13th counted second gets a continuation line, and every 17th has its line twice,
        // so the seek must land inside groups of lines and must not split an entry.
        if (s % 13 == 0)
            log += "  continued\n";
        if (s % 17 == 0)
            log += line;
    }
    TempDir dir;
    // The ranges start before the log, end after it, cover only a few seconds, begin at half a
    // second, or hold nothing at all.
    const char* ranges[][2] = {
        {"2024-05-06T13:00", "2024-05-06T14:00"}, {"2024-05-06T00:00", "2024-05-06T00:00:05"},
        {"2024-05-05", "2024-05-06T00:00:01"},    {"2024-05-06T23:59:58", "2024-05-07"},
        {"2024-05-06T13:00:00.5", nullptr},        {"2024-05-07", nullptr},
        {"2024-05-06T06:00:17", "2024-05-06T06:00:18"},
    };
    for (const auto& range : ranges) {
        SCOPED_TRACE(std::string(range[0]) + " .. " + (range[1] ? range[1] : ""));
        // 100000 lines is more than the log holds, so whatever lies in the range forms a single
        // part and the two splits are easy to compare.
        const Rule plain = withHeader(within(everyNLines(100000), range[0], range[1]), 1);
        const Rule sorted = withHeader(within(everyNLines(100000), range[0], range[1], true), 1);
        // The plain split reads the whole log and serves as the expected output.
        const Files expected = splitTo(dir, log, plain);
        ASSERT_FALSE(expected.result.failure);
        // The counter is taken around the sorted split only, so the whole reading of the plain
        // split is not included.
        const std::uint64_t before = bytesReadSoFar();
        const Files got = splitTo(dir, log, sorted);
        const std::uint64_t read = bytesReadSoFar() - before;
        ASSERT_FALSE(got.result.failure) << got.result.failure->description;
        EXPECT_EQ(got.files, expected.files);
        std::uint64_t kept = 0;
        for (const auto& [name, bytes] : got.files)
            kept += bytes.size();
        // The split's own reading: the range, a read at each end, the steps of the search.
        if (range[1]) {
            // With an upper bound, the bytes read must stay below the bytes kept plus 1 MiB. An
            // open end is not checked, because it must read to the end of the log anyway.
            EXPECT_LT(read, kept + (1 << 20)) << "bytes read: " << read;
        }
    }
}

}  // namespace
