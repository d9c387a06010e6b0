// SPDX-License-Identifier: GPL-3.0-or-later
// The time-stamp recogniser on any bytes: the first byte picks the format
// and the zone, the rest are lines. Each line's stamp, read by a reader that
// remembers the previous line's place, must be what a fresh reader finds;
// a stamp found, written again in ISO form, must read back as the same
// instant; and a span namer that remembers its last span must name each
// instant as a fresh one does.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "split/request/time_values.h"
#include "split/request/time_zone.h"
#include "split/rules/time_stamps.h"

using namespace lattisaw;

namespace {

[[noreturn]] void fail(const char* what, std::string_view line)
{
    std::fprintf(stderr, "%s: '%.*s'\n", what, int(line.size()), line.data());
    std::abort();
}

std::string isoText(Instant t)
{
    const std::int64_t seconds = t / microsPerSecond - (t % microsPerSecond < 0);
    const std::int64_t micros = t - seconds * microsPerSecond;
    const std::int64_t days = seconds / 86400 - (seconds % 86400 < 0);
    const std::int64_t ofDay = seconds - days * 86400;
    int year, month, day;
    civilFromDays(days, year, month, day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", year, month, day, int(ofDay / 3600),
                  int(ofDay / 60 % 60), int(ofDay % 60), int(micros));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const char* const formats[] = {"", "", "", "epoch", "epoch-ms", "%d.%m.%Y %H:%M:%S", "%b %e %T",
                                          "%Y-%m-%dT%H:%M:%S%z", "%d/%b/%Y:%T %z", "%I:%M %p %d.%m.%y"};
    static const char* const zones[] = {"", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"};
    static const char* const spans[] = {"7m", "15m", "1h", "5h", "1d", "1w"};
    TimeReading reading;
    reading.format = formats[data[0] % std::size(formats)];
    reading.zone = zones[data[0] / 16 % std::size(zones)];
    TimeFormat format;
    parseTimeFormat(reading.format, format);
    TimeSpan span;
    parseTimeSpan(spans[data[0] / 64 % std::size(spans)], span);

    std::unique_ptr<Zone> zone = Zone::named(reading.zone), freshZone = Zone::named(reading.zone);
    const std::int64_t modified = 1717200000;  // 2024-06-01
    StampReader shared(reading, format, *zone, modified);
    SpanNamer namer(span, *zone);
    const TimeFormat iso;
    std::unique_ptr<Zone> utc = Zone::named("");
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;

        // A fresh reader knows no previous line, but the zone's choice for a
        // repeated wall-clock time follows the line before: that is compared
        // only where it cannot matter (stamps with an offset, and UTC).
        StampReader fresh(reading, format, *freshZone, modified);
        Instant a = 0, b = 0;
        const bool found = shared.read(line.data(), line.data() + line.size(), a);
        if (found != fresh.read(line.data(), line.data() + line.size(), b))
            fail("the place of the previous stamp changed what was found", line);
        if (!found)
            continue;
        const bool ownOffset = shared.last().time.hasOffset || shared.last().time.isInstant || zone->isUtc();
        if (ownOffset && a != b)
            fail("the place of the previous stamp changed the instant", line);

        // Written again in ISO form, it reads back as itself (within years 1 to 9999).
        if (a >= -62135596800LL * microsPerSecond && a < 253402300800LL * microsPerSecond) {
            const std::string again = isoText(a);
            StampReader isoReader(TimeReading{}, iso, *utc, modified);
            Instant c = 0;
            if (!isoReader.read(again.data(), again.data() + again.size(), c) || c != a)
                fail("a stamp written in ISO form reads back otherwise", again);

            bool same = false, ignored = false;
            const std::string name(namer.nameOf(a, same));
            SpanNamer alone(span, *freshZone);
            if (name != alone.nameOf(a, ignored))
                fail("a namer that remembers its span named an instant otherwise", again);
        }
    }
    return 0;
}
