// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a deterministic, log-like text file for bench/run.sh.
//
//   gen_input log    BYTES MARKER [BLANK_EVERY [MARKER2 [MAX_LINES]]]  > file
//   gen_input errlog BYTES MARKER MARKER2 MARKER3                       > file
//   gen_input line   BYTES MARKER                                      > file
//   gen_input csv    BYTES                                             > file
//   gen_input record BYTES                                             > file
//   gen_input keys   BYTES KEYS                                         > file
//
// "log": lines of the form
//   2025-01-14T08:03:27.153Z INFO  [worker-07] req=4f3a21c9 user=8812 GET /api/items/5523 200 12ms: words...
// with varied message lengths, a long line (2 to 64 KiB) about one line in
// 4,000, and a line that is exactly MARKER about one line in 10,000 (the
// marker both starts and ends its line, so splitting after it or after its
// line gives the same parts). No other line holds MARKER, in any letter case.
// With MARKER2 (not empty), another line in 10,000 is exactly MARKER2, which
// no other line holds either (a marker that begins with a letter, to time a
// search for one). With BLANK_EVERY > 0, every BLANK_EVERY-th line is empty;
// no other line is empty or holds only spaces. Output stops after the first
// line end at or past BYTES bytes, or after MAX_LINES lines (0: no limit),
// whichever comes first; every line ends with LF.
//
// "errlog": the same kind of log, with MARKER, MARKER2 and MARKER3 each a
// line of its own about one line in 10,000, where the word ERROR is one word
// of the messages in 18 (never two in a row, so that a marker of several
// ERRORs occurs only as itself) and every line begins with the same day
// (2025-01-14T...), as a marker that begins with that day's timestamp does.
//
// "syslog", "weblog": the lines of "log" (without MARKER2) with the time
// written as syslog writes it ("Jan 14 08:03:27 host app: ...") or as a web
// server's access log does ("10.0.3.7 - - [14/Jan/2025:08:03:27 +0000] ...").
//
// "line": a single line of BYTES bytes of words (LF included), with MARKER
// inside it every 32 MiB or so (never at its end: words follow every marker).
//
// "csv": CSV records as a spreadsheet or database exports them, a header line
// first (id,created,customer,email,status,amount,note); names and notes are
// quoted, some notes hold "" escapes, and 5 % of the records hold a quoted
// line break (one to three of them, in the note). Every record ends with LF.
// No quote stands outside a quoted field, so every part of a whole-record
// split holds an even number of quotes. Output stops after the first record
// end at or past BYTES bytes.
//
// "record": the same header and records, with one record of BYTES bytes in
// the middle (its note a quoted field with a line break every 80 bytes or
// so), three records before it and three after.
//
// "keys": plain comma-separated rows without quotes (so that a split on
// every comma sees the same fields as a CSV reader), a header line first
// (id,created,region,amount,note); the third field is one of KEYS keys
// (r0 ... rKEYS-1), drawn at random for every row, so that rows of one key
// are spread all over the file. Every row ends with LF.
//
// The same arguments always give the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct Rng {  // splitmix64: small, fast, fully deterministic.
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

// Words of the messages: lower case, a few with non-ASCII letters (UTF-8) so
// that case-insensitive matching meets multi-byte characters. None of them,
// nor any run of them, spells the marker.
constexpr const char* kWords[] = {
    "request", "handled", "cache", "miss", "hit", "retrying", "connection", "closed",
    "by", "peer", "timeout", "after", "bytes", "sent", "received", "session", "opened",
    "for", "user", "token", "refreshed", "queue", "depth", "is", "now", "worker",
    "started", "stopped", "job", "finished", "in", "ms", "with", "status", "ok",
    "failed", "upstream", "returned", "invalid", "payload", "schema", "version",
    "mismatch", "disk", "usage", "above", "threshold", "of", "the", "a", "to",
    "index", "rebuilt", "shard", "replica", "lag", "seconds", "lock", "acquired",
    "released", "config", "reloaded", "from", "file", "größe", "überschritten",
    "café", "naïve", "résumé", "Straße", "ΣΊΣΥΦΟΣ", "señal", "déjà", "vu",
    "GET", "POST", "PUT", "DELETE", "OK", "WARN", "retry", "budget", "exhausted",
};
constexpr std::size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);
constexpr const char* kLevels[] = {"TRACE", "DEBUG", "INFO ", "INFO ", "INFO ", "INFO ",
                                   "INFO ", "WARN ", "WARN ", "ERROR"};
constexpr const char* kMethods[] = {"GET", "GET", "GET", "POST", "PUT", "DELETE"};
constexpr const char* kPaths[] = {"/api/items/", "/api/users/", "/api/orders/",
                                  "/static/img/", "/health/", "/api/search?q="};
constexpr int kStatus[] = {200, 200, 200, 200, 201, 204, 301, 304, 400, 404, 500, 503};

class Out {
public:
    Out() : m_buf(new char[kSize]) {}
    ~Out() { flush(); delete[] m_buf; }
    void put(std::string_view s) {
        while (!s.empty()) {
            std::size_t n = std::min(s.size(), kSize - m_len);
            std::memcpy(m_buf + m_len, s.data(), n);
            m_len += n;
            s.remove_prefix(n);
            m_total += n;
            if (m_len == kSize) flush();
        }
    }
    void put(char c) { put(std::string_view(&c, 1)); }
    void flush() {
        if (m_len && std::fwrite(m_buf, 1, m_len, stdout) != m_len) {
            std::perror("gen_input: write");
            std::exit(1);
        }
        m_len = 0;
    }
    std::uint64_t total() const { return m_total; }

private:
    static constexpr std::size_t kSize = 1 << 20;
    char* m_buf;
    std::size_t m_len = 0;
    std::uint64_t m_total = 0;
};

void putNumber(std::string& s, std::uint64_t v, int width) {
    char tmp[24];
    int n = std::snprintf(tmp, sizeof tmp, "%0*llu", width, static_cast<unsigned long long>(v));
    s.append(tmp, static_cast<std::size_t>(n));
}

// errorEvery > 0: about one word in errorEvery is ERROR, never twice in a row.
void putWords(std::string& s, Rng& rng, std::size_t bytes, std::uint32_t errorEvery = 0) {
    std::size_t start = s.size();
    bool error = false;
    while (s.size() - start < bytes) {
        error = errorEvery && !error && rng.below(errorEvery) == 0;
        s += error ? "ERROR" : kWords[rng.below(kWordCount)];
        s += ' ';
    }
}

struct LogStyle {
    std::string_view markers[3];      // each a line of its own, one line in 10,000 (empty: none)
    std::uint64_t blankEvery = 0;     // every so many lines is empty (0: none)
    std::uint64_t maxLines = 0;       // 0: no limit
    std::uint32_t errorEvery = 0;     // one message word in so many is ERROR (0: none)
    bool oneDay = false;              // every timestamp on 2025-01-14
    enum class Stamp { Iso, Syslog, Web } stamp = Stamp::Iso;  // how each line's time is written
};

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int genLog(std::uint64_t bytes, const LogStyle& style) {
    Rng rng{20250114};
    Out out;
    std::string line;
    const std::uint64_t dayStart = 1736812800000ull;  // 2025-01-14T00:00:00Z
    std::uint64_t ms = 1736841600000ull;              // 2025-01-14T08:00:00Z, then forward.
    std::uint64_t lineNo = 0;
    while (out.total() < bytes && (style.maxLines == 0 || lineNo < style.maxLines)) {
        ++lineNo;
        if (style.blankEvery && lineNo % style.blankEvery == 0) {
            out.put('\n');
            continue;
        }
        std::uint32_t pick = rng.below(10000);
        if (pick < 3 && !style.markers[pick].empty()) {
            out.put(style.markers[pick]);
            out.put('\n');
            continue;
        }
        line.clear();
        if (style.oneDay)
            ms = dayStart + (ms - dayStart + rng.below(8)) % 86400000ull;
        else
            ms += rng.below(40);
        std::uint64_t secOfDay = (ms / 1000) % 86400;
        std::uint64_t day = 14 + (ms / 1000 - 1736812800ull) / 86400;  // from 2025-01-14
        switch (style.stamp) {
        case LogStyle::Stamp::Iso:
            line += "2025-01-";
            putNumber(line, day % 100, 2);
            line += 'T';
            break;
        case LogStyle::Stamp::Syslog:
            line += "Jan ";
            putNumber(line, day % 100, 2);
            line += ' ';
            break;
        case LogStyle::Stamp::Web:
            line += "10.0.";
            putNumber(line, rng.below(256), 1);
            line += '.';
            putNumber(line, rng.below(256), 1);
            line += " - - [";
            putNumber(line, day % 100, 2);
            line += "/Jan/2025:";
            break;
        }
        putNumber(line, secOfDay / 3600, 2);
        line += ':';
        putNumber(line, secOfDay / 60 % 60, 2);
        line += ':';
        putNumber(line, secOfDay % 60, 2);
        switch (style.stamp) {
        case LogStyle::Stamp::Iso:
            line += '.';
            putNumber(line, ms % 1000, 3);
            line += "Z ";
            break;
        case LogStyle::Stamp::Syslog: line += " host app: "; break;
        case LogStyle::Stamp::Web: line += " +0000] "; break;
        }
        line += kLevels[rng.below(10)];
        line += " [worker-";
        putNumber(line, rng.below(32), 2);
        line += "] req=";
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(rng.next()));
        line += hex;
        line += " user=";
        putNumber(line, rng.below(100000), 1);
        line += ' ';
        line += kMethods[rng.below(6)];
        line += ' ';
        line += kPaths[rng.below(6)];
        putNumber(line, rng.below(1000000), 1);
        line += ' ';
        putNumber(line, static_cast<std::uint64_t>(kStatus[rng.below(12)]), 3);
        line += ' ';
        putNumber(line, rng.below(2000), 1);
        line += "ms: ";
        std::uint32_t kind = rng.below(4000);
        std::size_t msgBytes;
        if (kind == 0)
            msgBytes = 2048 + rng.below(63 * 1024);  // a dump: 2 to 64 KiB
        else if (kind < 200)
            msgBytes = 200 + rng.below(800);  // a long message
        else
            msgBytes = rng.below(120);  // the usual short one
        if (kind == 0) line += "payload=";
        putWords(line, rng, msgBytes, style.errorEvery);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        line += '\n';
        out.put(line);
    }
    return 0;
}

int genLine(std::uint64_t bytes, std::string_view marker) {
    Rng rng{19700101};
    Out out;
    std::string chunk;
    const std::uint64_t markerEvery = 32ull << 20;
    std::uint64_t nextMarker = markerEvery;
    if (bytes == 0) return 0;
    while (out.total() + 1 < bytes) {
        chunk.clear();
        if (out.total() >= nextMarker && bytes - out.total() > marker.size() + 8192) {
            chunk += marker;
            chunk += ' ';
            nextMarker += markerEvery;
        }
        putWords(chunk, rng, 4096);
        std::uint64_t room = bytes - 1 - out.total();
        if (chunk.size() > room) chunk.resize(room);
        out.put(chunk);
    }
    out.put('\n');
    return 0;
}

constexpr const char* kCsvHeader = "id,created,customer,email,status,amount,note\n";
constexpr const char* kFirstNames[] = {"Ann", "Bob", "Chloé", "Dmitri", "Eva", "Farid", "Grete", "Hugo",
                                       "Inès", "Jon", "Kai", "Lena", "Mario", "Noor", "Olaf", "Petra"};
constexpr const char* kLastNames[] = {"Smith", "Müller", "García", "O'Brien", "Nguyen", "Rossi",
                                      "Kowalski", "Dubois", "Jensen", "Novák", "Silva", "Yılmaz"};
constexpr const char* kStates[] = {"open", "closed", "pending", "refunded", "shipped"};

/// One record of the "csv" input, its note about noteBytes long; breaks is
/// the number of quoted line breaks in the note (0 for most records).
void putRecord(std::string& s, Rng& rng, std::uint64_t id, std::size_t noteBytes, int breaks) {
    putNumber(s, id, 1);
    s += ",2025-01-";
    putNumber(s, 10 + rng.below(20), 2);
    s += 'T';
    putNumber(s, rng.below(24), 2);
    s += ':';
    putNumber(s, rng.below(60), 2);
    s += ":00Z,\"";
    s += kLastNames[rng.below(12)];
    s += ", ";
    s += kFirstNames[rng.below(16)];
    s += "\",user";
    putNumber(s, rng.below(100000), 1);
    s += "@example.com,";
    s += kStates[rng.below(5)];
    s += ',';
    putNumber(s, rng.below(100000), 1);
    s += '.';
    putNumber(s, rng.below(100), 2);
    s += ",\"";
    const std::size_t start = s.size();
    while (s.size() - start < noteBytes) {
        if (rng.below(50) == 0)
            s += "\"\"quoted\"\" ";
        s += kWords[rng.below(kWordCount)];
        s += ' ';
        if (breaks > 0 && rng.below(8) == 0) {
            s += '\n';
            --breaks;
        }
    }
    for (; breaks > 0; --breaks)
        s += "\nsee above";
    s += "\"\n";
}

int genCsv(std::uint64_t bytes) {
    Rng rng{20250115};
    Out out;
    out.put(kCsvHeader);
    std::string record;
    for (std::uint64_t id = 1; out.total() < bytes; ++id) {
        record.clear();
        const int breaks = rng.below(100) < 5 ? 1 + static_cast<int>(rng.below(3)) : 0;
        putRecord(record, rng, id, rng.below(4) == 0 ? 100 + rng.below(400) : rng.below(60), breaks);
        out.put(record);
    }
    return 0;
}

int genRecord(std::uint64_t bytes) {
    Rng rng{20250116};
    Out out;
    out.put(kCsvHeader);
    std::string record;
    for (std::uint64_t id = 1; id <= 7; ++id) {
        record.clear();
        if (id != 4) {
            putRecord(record, rng, id, 40, id % 2);
            out.put(record);
            continue;
        }
        // The long record, written as it is made: its note runs for BYTES bytes.
        putRecord(record, rng, id, 0, 0);
        record.resize(record.size() - 2);  // its note goes on
        out.put(record);
        const std::uint64_t end = out.total() + bytes;
        while (out.total() < end) {
            record.clear();
            putWords(record, rng, 80);
            record += '\n';
            out.put(record);
        }
        out.put("\"\n");
    }
    return 0;
}

int genKeys(std::uint64_t bytes, std::uint64_t keys) {
    Rng rng{20250117};
    Out out;
    out.put("id,created,region,amount,note\n");
    std::string row;
    for (std::uint64_t id = 1; out.total() < bytes; ++id) {
        row.clear();
        putNumber(row, id, 1);
        row += ",2025-01-";
        putNumber(row, 10 + rng.below(20), 2);
        row += ",r";
        putNumber(row, rng.next() % keys, 1);
        row += ',';
        putNumber(row, rng.below(100000), 1);
        row += '.';
        putNumber(row, rng.below(100), 2);
        row += ',';
        putWords(row, rng, rng.below(4) == 0 ? 100 + rng.below(200) : 20 + rng.below(40));
        row += '\n';
        out.put(row);
    }
    return 0;
}

std::uint64_t parseBytes(const char* s) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(s, &end, 10);
    if (!end || *end) {
        std::fprintf(stderr, "gen_input: not a byte count: %s\n", s);
        std::exit(2);
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "log") == 0 && argc <= 7) {
        LogStyle style;
        style.markers[0] = argv[3];
        style.blankEvery = argc >= 5 ? parseBytes(argv[4]) : 0;
        style.markers[1] = argc >= 6 ? argv[5] : "";
        style.maxLines = argc >= 7 ? parseBytes(argv[6]) : 0;
        return genLog(parseBytes(argv[2]), style);
    }
    if (argc == 6 && std::strcmp(argv[1], "errlog") == 0) {
        LogStyle style;
        style.markers[0] = argv[3];
        style.markers[1] = argv[4];
        style.markers[2] = argv[5];
        style.errorEvery = 18;
        style.oneDay = true;
        return genLog(parseBytes(argv[2]), style);
    }
    if (argc == 4 && (std::strcmp(argv[1], "syslog") == 0 || std::strcmp(argv[1], "weblog") == 0)) {
        LogStyle style;
        style.markers[0] = argv[3];
        style.stamp = argv[1][0] == 's' ? LogStyle::Stamp::Syslog : LogStyle::Stamp::Web;
        return genLog(parseBytes(argv[2]), style);
    }
    if (argc == 4 && std::strcmp(argv[1], "line") == 0)
        return genLine(parseBytes(argv[2]), argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "csv") == 0)
        return genCsv(parseBytes(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "record") == 0)
        return genRecord(parseBytes(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "keys") == 0 && parseBytes(argv[3]) > 0)
        return genKeys(parseBytes(argv[2]), parseBytes(argv[3]));
    std::fprintf(stderr,
                 "usage: gen_input log BYTES MARKER [BLANK_EVERY [MARKER2 [MAX_LINES]]] > file\n"
                 "       gen_input errlog BYTES MARKER MARKER2 MARKER3 > file\n"
                 "       gen_input syslog|weblog BYTES MARKER > file\n"
                 "       gen_input line BYTES MARKER > file\n"
                 "       gen_input csv BYTES > file\n"
                 "       gen_input keys BYTES KEYS > file\n"
                 "       gen_input record BYTES > file\n");
    return 2;
}
