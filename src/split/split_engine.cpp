// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/split_engine.h"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include <re2/re2.h>

#include "split/checksums/checksum_list.h"
#include "split/checksums/hashing_sink.h"
#include "split/checksums/sha256.h"
#include "split/scan/csv_scan.h"
#include "split/base/i18n.h"
#include "split/base/threads.h"
#include "split/input/input_reader.h"
#include "split/output/encoders.h"
#include "split/output/key_files.h"
#include "split/output/part_writer.h"
#include "split/rules/blank_line_rule.h"
#include "split/rules/header_collector.h"
#include "split/rules/into_parts_rule.h"
#include "split/rules/key_rule.h"
#include "split/rules/line_bytes_rule.h"
#include "split/rules/line_count_rule.h"
#include "split/rules/pattern_rule.h"
#include "split/rules/round_robin_rule.h"
#include "split/rules/share_start.h"
#include "split/rules/text_rule.h"
#include "split/rules/time_filter.h"
#include "split/rules/time_stamps.h"

namespace lattisaw {

namespace {

/// What a checksum list needs to know of the input: its bytes' digest, taken
/// as the rules consume them (so every byte once, whatever a rule leaves for
/// the next read), and the header's size.
struct InputRecord {
    explicit InputRecord(bool background) : digest(background) {}
    BackgroundSha256 digest;
    std::uint64_t headerBytes = 0;
};

/// What reading the lines' time stamps needs for one input: the format,
/// the zone, the pattern that finds them, and the range.
struct TimeSetup {
    TimeSetup(const Rule& rule, const InputReader& in)
        : reading(rule.time), zone(Zone::named(rule.time.zone)), modified(in.modifiedSeconds())
    {
        parseTimeFormat(rule.time.format, format);  // checked by checkRule
        if (!rule.time.match.empty()) {
            RE2::Options options;
            options.set_log_errors(false);
            match.emplace(rule.time.match, options);
        }
        range.since = rule.since;
        range.until = rule.until;
        range.sorted = rule.sorted;
    }
    /// A reader of stamps of its own (each keeps the place of the last).
    StampReader reader() { return StampReader(reading, format, *zone, modified); }

    TimeReading reading;
    TimeFormat format;
    std::unique_ptr<Zone> zone;
    std::optional<RE2> match;
    std::int64_t modified;
    TimeRange range;
};

/// One input's run: the reader, the writer (Out: of numbered parts, or of a
/// file per key) and the progress between them.
template <class Out>
class Run {
public:
    Run(const SplitRequest& request, InputReader& in, Out& out, InputRecord* record, TimeSetup* time)
        : m_request(request), m_in(in), m_out(out), m_ctx{out, request.countLines, 0}, m_record(record), m_time(time)
    {
    }

    TimeSetup* time() { return m_time; }

    UnitContext<Out>& context() { return m_ctx; }
    void recordHeader(std::uint64_t bytes)
    {
        if (m_record)
            m_record->headerBytes = bytes;
    }

    /// How the input's lines end, for a stop that reads the line in hand to
    /// its end (SplitRequest::finishLineOnStop): its code units' LF finder.
    template <class U>
    void setUnits()
    {
        m_findLF = &U::findLF;
        m_unit = U::size;
    }

    /// Hands the buffered bytes to consumer until it is done or the input
    /// ends. False when the run cannot go on (failed, stopped).
    template <class Consumer, class Done>
    bool pump(Consumer& consumer, Done done)
    {
        for (;;) {
            // While a stop waits for the line in hand: no byte after its end.
            bool lineEndOffered = false;
            const std::size_t offered = m_finishing ? restOfLine(lineEndOffered) : m_in.size();
            if constexpr (std::is_same_v<Out, PartWriter>)
                m_out.setSource(m_in.data(), offered, m_in.position());
            std::size_t used = consumer.consume(m_in.data(), offered, m_in.atEnd() && offered == m_in.size());
            if (m_out.failed() || m_out.stopped())
                return false;
            if (m_record && m_phase != Phase::Copying)  // the copy's bytes are hashed as they are split
                m_record->digest.add(m_in.data(), used);
            noteLineEnd(used);
            m_in.consume(used);
            report();
            if (done())
                return true;
            if (m_finishing && lineEndOffered && used == offered) {
                m_out.stop();
                return false;
            }
            if (m_in.atEnd() && offered == m_in.size())
                return !failIfShrunk();
            if (stopRequested(m_request.stopRequested) && !m_finishing) {
                if (!finishLine()) {
                    m_out.stop();
                    return false;
                }
                m_finishing = true;
                m_out.holdStop(true);
            }
            if (m_finishing && (m_finishedBytes += used) > finishLineLimit) {
                m_out.holdStop(false);
                m_out.stop();
                return false;
            }
            if (m_record)
                m_record->digest.settle();  // the read goes where the bytes hashed were
            if (m_finishing && offered < m_in.size()) {
                if (used > 0)
                    continue;  // the line's end is in the buffer already
                // A rule that takes none of a whole line would hold the stop
                // forever: cut where it is.
                m_out.holdStop(false);
                m_out.stop();
                return false;
            }
            if (int err = m_in.readMore()) {
                if (err == EINTR && stopRequested(m_request.stopRequested))
                    m_out.stop();
                else if (failIfShrunk())
                    ;
                else if (err == InputReader::damagedInput)
                    m_out.failKeepingParts(SplitStep::DamagedInput, m_in.errorText(err));
                else
                    m_out.failInput(SplitStep::ReadInput, formatMessage(_("cannot read: %1"), m_in.errorText(err)));
                return false;
            }
        }
    }

    /// Splits the body with the rule (until the input ends, or done() says
    /// so) and completes the last part.
    template <class Rule, class Done = bool (*)()>
    void split(Rule&& rule, Done done = [] { return false; })
    {
        finishAfter(rule, pump(rule, done));
    }

    /// Splits the body (its units found by scan) with the rule, or with
    /// a time range only the lines in it.
    template <class Scan, class Rule>
    void splitBody(const Scan& scan, Rule&& rule, std::uint64_t firstUnit)
    {
        if (!m_time || !hasTimeRange(m_request.rule))
            return split(rule);
        using U = typename Scan::Unit;
        StampReader reader = m_time->reader();
        LineStamps<U> stamps(reader, m_time->match ? &*m_time->match : nullptr);
        const TimeRange& range = m_time->range;
        if (range.sorted && range.since && m_in.canSeek() && !m_request.rule.csv) {
            // Records may hold line ends, so only lines are looked for by seeking.
            StampReader probeReader = m_time->reader();
            LineStamps<U> probe(probeReader, stamps.pattern());
            const std::uint64_t body = m_in.bytesConsumed();
            const std::uint64_t start = rangeStart(m_in, probe, body, m_in.fileSize(), *range.since);
            if (start > body) {
                if (int err = m_in.seekTo(start)) {
                    m_out.failInput(SplitStep::ReadInput, formatMessage(_("cannot read: %1"), errorText(err)));
                    return;
                }
                firstUnit = 0;  // line numbers are not known past a seek
            }
        }
        TimeFilter<Scan, Rule&, Out> filter(m_ctx, scan, rule, stamps, range, firstUnit, *m_time->zone);
        finishAfter(rule, pump(filter, [&] { return filter.done(); }));
    }

    /// Learns the size of an input that does not tell it (a pipe,
    /// compressed input) for a rule that needs it. False when the run
    /// cannot go on.
    bool learnSize(TextFormat format)
    {
        return m_request.output == PartOutput::DryRun ? countThenRewind(format) : copyToTemporary(format);
    }
    /// The size of the input as the rule sees it: its text with the mark.
    std::uint64_t inputSize() const { return m_counted ? m_countedSize : m_in.fileSize(); }

    /// Part K of N: where its share began.
    std::optional<ShareStart>& share() { return m_share; }
    InputReader& reader() { return m_in; }

private:
    template <class Rule>
    void finishAfter(Rule& rule, bool pumped)
    {
        if (!pumped)
            return;
        rule.finish();
        if (!m_out.failed() && !m_out.stopped())
            m_out.finish();
    }
    /// Copies the rest of the input, decoded and after the mark, into an
    /// unnamed temporary file (with the mark in front) and goes on reading
    /// that. The copy stops before its file system has less than a reserve
    /// left (see SplitRequest::temporaryReserve).
    bool copyToTemporary(TextFormat format);
    /// For a dry run, which writes nothing: reads the input through,
    /// counting its bytes, then reads a regular file again. A pipe cannot be
    /// read again: it fails, with its size.
    bool countThenRewind(TextFormat format);

    /// Fails the input when it ended before the size it had when opened.
    bool failIfShrunk()
    {
        if (!m_in.shrank())
            return false;
        m_out.failInput(SplitStep::InputChanged,
                        formatMessage(_("changed while being read: it ended after %1 of its %2 bytes"),
                                      m_in.bytesRead(), m_in.fileSize()));
        return true;
    }

    void report()
    {
        if (!m_request.onProgress)
            return;
        std::uint64_t done = m_in.bytesConsumed(), total = m_in.fileSize();
        if (m_phase == Phase::Copying && m_copiedSize > 0) {
            done /= 2;
        } else if (m_phase == Phase::SplittingCopy && m_copiedSize > 0 && total > 0) {
            // The second half: the copy's bytes in the file's.
            const std::uint64_t half = m_copiedSize - m_copiedSize / 2;
            done = m_copiedSize / 2 + std::uint64_t(double(done) / double(total) * double(half));
            total = m_copiedSize;
        }
        m_request.onProgress({done, total, m_ctx.lines, m_out.partsWritten()});
    }

    /// Whether a stop reads on to the end of the line in hand: asked for,
    /// past the header's copy, and not at a line's start already.
    bool finishLine() const
    {
        return stopRequested(m_request.finishLineOnStop) && m_findLF && m_phase != Phase::Copying && !m_atLineStart;
    }
    /// The buffered bytes up to the end of the first line end in them, or
    /// all of them when none is there.
    std::size_t restOfLine(bool& endsLine) const
    {
        const std::size_t whole = m_in.size() - m_in.size() % m_unit;
        const Byte* lf = m_findLF(m_in.data(), m_in.data() + whole);
        endsLine = lf != m_in.data() + whole;
        return endsLine ? std::size_t(lf - m_in.data()) + m_unit : m_in.size();
    }
    /// Remembers whether the bytes consumed so far end at a line end.
    void noteLineEnd(std::size_t used)
    {
        if (used >= m_unit && m_findLF) {
            const Byte* last = m_in.data() + used - m_unit;
            m_atLineStart = m_findLF(last, last + m_unit) == last;
        }
    }

    enum class Phase { Splitting, Copying, SplittingCopy };
    /// A line in hand longer than this is cut by the stop after all.
    static constexpr std::uint64_t finishLineLimit = std::uint64_t(64) << 20;

    const SplitRequest& m_request;
    InputReader& m_in;
    Out& m_out;
    UnitContext<Out> m_ctx;
    InputRecord* m_record;
    TimeSetup* m_time;
    Phase m_phase = Phase::Splitting;
    std::uint64_t m_copiedSize = 0;  // the size of the file copied (0: unknown, a pipe)
    const Byte* (*m_findLF)(const Byte*, const Byte*) = nullptr;
    std::size_t m_unit = 1;
    bool m_atLineStart = true;
    /// A stop came; the line in hand is read to its end first.
    bool m_finishing = false;
    std::uint64_t m_finishedBytes = 0;
    std::optional<ShareStart> m_share;
    bool m_counted = false;          // countThenRewind learnt the size
    std::uint64_t m_countedSize = 0;
};

/// What the temporary copy leaves free on its file system: the smaller of
/// 1 GiB and 5 % of it, so that a pipe that never ends (or a compressed
/// input that decodes to far more than the disk holds) never fills it.
std::uint64_t temporaryReserve(std::uint64_t fileSystemBytes)
{
    return std::min<std::uint64_t>(std::uint64_t(1) << 30, fileSystemBytes / 20);
}

/// n bytes in whole MiB, rounded up, for a message.
std::uint64_t mebibytes(std::uint64_t n) { return (n + (1 << 20) - 1) >> 20; }

template <class Out>
bool Run<Out>::copyToTemporary(TextFormat format)
{
    const std::string folder = temporaryFolder();
    auto fail = [&](int err) {
        if (err == EINTR && stopRequested(m_request.stopRequested))
            m_out.stop();
        else
            m_out.failInput(SplitStep::NeedsSize,
                            formatMessage(_("splitting into a number of parts needs its size, so it is first copied "
                                            "to a temporary file in %1, and that failed: %2"),
                                          folder, errorText(err)));
        return false;
    };
    int err = 0;
    UniqueFd copy = openUnnamedTemporary(folder, err);
    if (!copy)
        return fail(err);
    const std::string_view mark = markBytes(format);
    if ((err = writeAll(copy.get(), mark.data(), mark.size(), m_request.stopRequested)))
        return fail(err);

    const auto full = [&](std::uint64_t copied, std::uint64_t keep) {
        m_out.failInput(SplitStep::NeedsSize,
                        formatMessage(_("splitting into a number of parts needs its size, so it is first copied to a "
                                        "temporary file in %1; the copy was stopped after %2 MiB, before it left less "
                                        "than %3 MiB free there (the smaller of 1 GiB and 5 % of that file system "
                                        "is kept free); TMPDIR names a folder with more room"),
                                      folder, mebibytes(copied), mebibytes(keep)));
    };
    struct Copier {
        int fd;
        StopFlag stop;
        std::uint64_t reserve;  // 0: the default, from the file system's size
        std::function<bool(int)> fail;
        std::function<void(std::uint64_t, std::uint64_t)> full;
        std::uint64_t copied = 0;
        std::size_t consume(const unsigned char* data, std::size_t size, bool)
        {
            struct statvfs fsInfo {};
            if (::fstatvfs(fd, &fsInfo) == 0) {  // a file system that does not say is not watched
                const std::uint64_t unit = fsInfo.f_frsize ? fsInfo.f_frsize : fsInfo.f_bsize;
                const std::uint64_t keep = reserve ? reserve : temporaryReserve(fsInfo.f_blocks * unit);
                if (fsInfo.f_bavail * unit < keep + size) {
                    full(copied, keep);
                    return size;
                }
            }
            if (int err = writeAll(fd, data, size, stop))
                fail(err);
            copied += size;
            return size;
        }
    } copier{copy.get(), m_request.stopRequested, m_request.temporaryReserve, fail, full};
    m_phase = Phase::Copying;
    m_copiedSize = m_in.fileSize();
    if (!pump(copier, [] { return false; }))
        return false;
    if ((err = m_in.open(std::move(copy))) || (err = m_in.fill(mark.size())))
        return fail(err);
    m_in.consume(mark.size());
    m_phase = Phase::SplittingCopy;
    return true;
}

template <class Out>
bool Run<Out>::countThenRewind(TextFormat format)
{
    struct Counter {
        std::uint64_t bytes = 0;
        std::size_t consume(const unsigned char*, std::size_t size, bool)
        {
            bytes += size;
            return size;
        }
    } counter;
    m_phase = Phase::Copying;
    m_copiedSize = m_in.fileSize();
    if (!pump(counter, [] { return false; }))
        return false;
    const std::uint64_t size = markBytes(format).size() + counter.bytes;
    if (!m_in.isRegularFile()) {
        m_out.failInput(SplitStep::NeedsSize,
                        formatMessage(_("a dry run cannot tell the parts of a pipe: splitting into a number of parts "
                                        "needs its size first, and a pipe can be read only once, so it was read "
                                        "through and counted without a copy: it holds %1 bytes of text"),
                                      size));
        return false;
    }
    TextFormat again = format;
    if (int err = reopenText(m_in, again)) {
        m_out.failInput(SplitStep::ReadInput, formatMessage(_("cannot read it again: %1"), m_in.errorText(err)));
        return false;
    }
    m_counted = true;
    m_countedSize = size;
    m_phase = Phase::SplittingCopy;
    return true;
}

/// Takes the header's units into `header` and gives it to the writer. False
/// when the run cannot go on.
template <class Out, class Scan>
bool collectHeader(Run<Out>& run, const SplitRequest& r, Scan& scan, Out& out, SpillBuffer& header,
                   std::optional<std::string>& firstLineEnd)
{
    if (r.rule.headerLines == 0)
        return true;
    HeaderCollector<Scan, Out> collector(run.context(), scan, header, r.rule.headerLines);
    if (!run.pump(collector, [&] { return collector.done(); }))
        return false;
    firstLineEnd = collector.firstLineEnd();
    out.setHeader(&header);
    run.recordHeader(header.size());
    return true;
}

/// Splits the body by the rule, its units found by the scan.
template <class Scan>
void splitUnits(Run<PartWriter>& run, const SplitRequest& r, Scan& scan, TextFormat format, const RE2* pattern,
                std::uint64_t bodyBytes, const std::optional<std::string>& firstLineEnd)
{
    using U = typename Scan::Unit;
    // The text and blank-line rules cut inside lines: checkRule keeps them from records.
    constexpr bool lines = std::is_same_v<Scan, LineScan<U>>;
    RuleContext& ctx = run.context();
    const std::uint64_t firstUnit = r.rule.headerLines + 1;
    auto byText = [&](auto decoder) {
        using D = decltype(decoder);
        if (pattern)
            run.splitBody(scan, PatternRule<D, Scan>(ctx, scan, *pattern), firstUnit);
        else if constexpr (lines)
            run.splitBody(scan, TextRule<D>(ctx, decoder, r.rule.text, firstLineEnd), firstUnit);
    };
    switch (r.rule.kind) {
    case SplitRule::EveryNLines: return run.splitBody(scan, LineCountRule<Scan>(ctx, scan, r.rule.count), firstUnit);
    case SplitRule::LineBytes:
        return run.splitBody(scan, LineBytesRule<Scan>(ctx, scan, r.rule.count, r.rule.maxLines), firstUnit);
    case SplitRule::IntoParts: return run.splitBody(scan, IntoPartsRule<Scan>(ctx, scan, r.rule.count, bodyBytes), firstUnit);
    case SplitRule::AtBlankLines:
        if constexpr (lines)
            run.splitBody(scan, BlankLineRule<U>(ctx), firstUnit);
        return;
    case SplitRule::AtText:
    case SplitRule::AtPattern: break;
    case SplitRule::ByField:
    case SplitRule::ByCapture:
    case SplitRule::ByTime:
    case SplitRule::RoundRobin: return;  // split by splitByKey
    }
    if constexpr (U::size == 2)
        byText(Utf16Decoder<U::bigEndian>{});
    else if constexpr (U::size == 4)
        byText(Utf32Decoder<U::bigEndian>{});
    else if (format == TextFormat::Ansi && !r.ansi.utf8 && !pattern)
        byText(TableDecoder{r.ansi.table.data()});
    else
        byText(Utf8Decoder{});
}

/// Part K of N (r.rule.part) once the header is read: finds where its share
/// begins (share_start.h), reads from there and writes its one part; an
/// empty share writes nothing.
template <class Scan>
void splitShare(Run<PartWriter>& run, const SplitRequest& r, PartWriter& out, Scan& scan, std::uint64_t bodyBytes)
{
    using U = typename Scan::Unit;
    InputReader& in = run.reader();
    const std::uint64_t parts = r.rule.count, k = r.rule.part;
    const std::uint64_t cut = cutPoint(k - 1, parts, bodyBytes), limit = cutPoint(k, parts, bodyBytes);
    const std::uint64_t bodyStart = in.position();
    ShareStart& share = run.share().emplace();
    share.offset = bodyStart;
    share.readFromStart = true;
    std::uint64_t start = 0;
    if (cut > 0) {
        // Read from the unit that holds byte cut-1, in the mode a reader
        // from the start stands in there; or from the body's start, where
        // a window does not tell that mode.
        std::uint64_t from = (cut - 1) / U::size * U::size;
        if constexpr (!std::is_same_v<Scan, LineScan<U>>) {
            const std::uint64_t limitBytes = r.quoteWindow ? r.quoteWindow : 1024 * 1024;
            const QuoteWindow window = resolveQuoteMode<U>(in, bodyStart, from, r.rule.delimiter, limitBytes);
            if (window.error) {
                out.failInput(SplitStep::ReadInput, formatMessage(_("cannot read: %1"), errorText(window.error)));
                return;
            }
            share.windowRead = window.read;
            share.scannedFromStart = !window.mode;
            if (window.mode)
                scan.startIn(*window.mode);
            else
                from = 0;  // the scan stands where the header left it
        }
        share.readFromStart = from == 0;
        if (int err = in.seekTo(bodyStart + from)) {
            out.failInput(SplitStep::ReadInput, formatMessage(_("cannot read: %1"), errorText(err)));
            return;
        }
        ShareStartFinder<Scan> finder(scan, from, cut, limit);
        if (!run.pump(finder, [&] { return finder.done(); }))
            return;
        start = finder.start();
        share.empty = finder.empty();
    }
    share.offset = bodyStart + start;
    // A share holds a unit when one begins in it; the one part of an empty
    // body is part 1's.
    share.empty = share.empty || (bodyBytes > 0 ? start >= limit : k > 1);
    if (share.empty || !out.openFirst())
        return;
    IntoPartsRule<Scan> rule(run.context(), scan, parts, bodyBytes, start, true);
    run.split(rule, [&] { return rule.done(); });
}

/// The rest of one input's split once it is open: header, first part, body.
/// Returns the line where a quoted field that never closed began (0: none).
template <class Scan>
std::uint64_t splitOpened(Run<PartWriter>& run, const SplitRequest& r, PartWriter& out,
                          TextFormat format, const RE2* pattern, Scan scan)
{
    SpillBuffer header;
    std::optional<std::string> firstLineEnd;
    if (!collectHeader(run, r, scan, out, header, firstLineEnd))
        return 0;
    const std::uint64_t overhead = out.overhead();
    const std::uint64_t size = run.inputSize();
    const std::uint64_t bodyBytes = size > overhead ? size - overhead : 0;
    if (r.rule.part > 0) {
        splitShare(run, r, out, scan, bodyBytes);
        // A share ends where a record does, or where the input does: a
        // field still open anywhere else is closed later on.
        return run.reader().atEnd() && run.reader().size() == 0 ? scan.unclosedLine() : 0;
    }
    if (!out.openFirst())
        return 0;
    splitUnits(run, r, scan, format, pattern, bodyBytes, firstLineEnd);
    return scan.unclosedLine();
}

/// A key rule's split once the input is open: header, then every unit to
/// its key's file. Returns the line where a quoted field that never closed
/// began (0: none).
template <class Scan>
std::uint64_t splitByKey(Run<KeyFiles>& run, const SplitRequest& r, KeyFiles& out, const RE2* pattern, Scan scan)
{
    using U = typename Scan::Unit;
    SpillBuffer header;
    std::optional<std::string> firstLineEnd;
    if (!collectHeader(run, r, scan, out, header, firstLineEnd) || !out.begin())
        return 0;
    const std::uint64_t firstUnit = r.rule.headerLines + 1;
    if (r.rule.kind == SplitRule::RoundRobin) {
        run.splitBody(scan, RoundRobinRule<Scan>(run.context(), scan, r.rule.count), firstUnit);
        return scan.unclosedLine();
    }
    auto byCapture = [&](auto decoder) {
        CaptureKey<decltype(decoder)> finder(*pattern);
        run.splitBody(scan, KeyRule<Scan, decltype(finder)>(run.context(), scan, finder, firstUnit), firstUnit);
    };
    if (r.rule.kind == SplitRule::ByField) {
        FieldKey<U> finder(r.rule.keyField, r.rule.delimiter, r.rule.csv);
        run.splitBody(scan, KeyRule<Scan, FieldKey<U>>(run.context(), scan, finder, firstUnit), firstUnit);
    } else if (r.rule.kind == SplitRule::ByTime) {
        TimeSetup& time = *run.time();
        StampReader reader = time.reader();
        LineStamps<U> stamps(reader, time.match ? &*time.match : nullptr);
        SpanNamer namer(r.rule.span, *time.zone);
        TimeKey<U> finder(stamps, namer);
        run.splitBody(scan, KeyRule<Scan, TimeKey<U>>(run.context(), scan, finder, firstUnit), firstUnit);
    } else if constexpr (U::size == 2) {
        byCapture(Utf16Decoder<U::bigEndian>{});
    } else if constexpr (U::size == 4) {
        byCapture(Utf32Decoder<U::bigEndian>{});
    } else {
        byCapture(Utf8Decoder{});
    }
    return scan.unclosedLine();
}

/// The split with the scan the rule asks for, in units of type U.
template <class U, class Out>
std::uint64_t splitAs(Run<Out>& run, const SplitRequest& r, Out& out, TextFormat format,
                      const RE2* pattern)
{
    run.template setUnits<U>();
    auto split = [&](auto scan) {
        if constexpr (std::is_same_v<Out, KeyFiles>)
            return splitByKey(run, r, out, pattern, scan);
        else
            return splitOpened(run, r, out, format, pattern, scan);
    };
    if (r.rule.csv)
        return split(CsvScan<U>(r.rule.delimiter));
    return split(LineScan<U>{});
}

/// Splits the opened input through the writer and settles the result: the
/// failure, a stop, the figures. Returns the line where a quoted field that
/// never closed began (0: none).
template <class Out>
std::uint64_t splitWith(Run<Out>& run, const SplitRequest& r, InputReader& in, Out& out, TextFormat format,
                        const RE2* pattern, SplitResult& result)
{
    const bool sizeKnown = in.isRegularFile() && in.compression() == Compression::None;
    std::uint64_t unclosedLine = 0;
    try {
        if (r.rule.part > 0 && !in.canSeek())
            out.failInput(SplitStep::NeedsSize,
                          in.compression() != Compression::None
                              ? formatMessage(_("part %1 of %2 is read from its own share of the input, and %3 data "
                                                "cannot be entered in the middle: decompress it once, or use -n %2"),
                                              r.rule.part, r.rule.count, compressionName(in.compression()))
                              : formatMessage(_("part %1 of %2 is read from its own share of the input, so it needs "
                                                "a file it can seek in, not a pipe or standard input"),
                                              r.rule.part, r.rule.count));
        else if (!needsInputSize(r.rule) || sizeKnown || run.learnSize(format)) {
            switch (format) {
            case TextFormat::Utf16LE: unclosedLine = splitAs<Unit16LE>(run, r, out, format, pattern); break;
            case TextFormat::Utf16BE: unclosedLine = splitAs<Unit16BE>(run, r, out, format, pattern); break;
            case TextFormat::Utf32LE: unclosedLine = splitAs<Unit32LE>(run, r, out, format, pattern); break;
            case TextFormat::Utf32BE: unclosedLine = splitAs<Unit32BE>(run, r, out, format, pattern); break;
            default: unclosedLine = splitAs<Unit8>(run, r, out, format, pattern); break;
            }
        }
    } catch (const std::bad_alloc&) {
        // Settled like any failure: what was completed is named, the rest removed.
        out.failInput(SplitStep::OutOfMemory, _("not enough memory to split it"));
    }
    if (out.failed()) {
        out.abandon();
        result.failure = out.takeFailure();
    }
    result.stopped = !result.failure && out.stopped();
    result.bytesRead = in.bytesRead();  // a stop may leave a buffer half written
    result.inputCompression = in.compression();
    if constexpr (std::is_same_v<Out, PartWriter>)
        result.share = run.share();
    out.report(result);
    return result.ok() ? unclosedLine : 0;
}

/// True for a character device (standard input too), looked at before it is opened.
bool isCharacterDevice(const std::string& path)
{
    struct stat st {};
    const int err = isStandardInput(path) ? ::fstat(STDIN_FILENO, &st) : ::stat(path.c_str(), &st);
    return err == 0 && S_ISCHR(st.st_mode);
}

/// Why the parts of a request, joined, do not give its input back; empty
/// when they do.
std::string whyPartsDoNotJoin(const SplitRequest& r)
{
    if (r.output == PartOutput::Filter)
        return "the parts were piped into a command (--filter), not written as files";
    switch (r.rule.kind) {
    case SplitRule::AtText:
        return "-s gives a part that ends within a line a line end the input does not have there";
    case SplitRule::AtBlankLines: return "-p leaves out the blank lines between the parts";
    case SplitRule::RoundRobin: return "-n r/N deals the lines to the files in turn";
    case SplitRule::ByField:
    case SplitRule::ByCapture:
        return r.rule.buckets ? "--buckets sorts the lines into files by a hash of their key"
                              : "-k and --key-match sort the lines into files by key";
    default: return {};
    }
}

/// The SHA-256 of the file at path, as checksum lines name it; 0 or the errno.
int hashFile(const std::string& path, std::string& sha256, StopFlag stop)
{
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0, stop);
    if (fd < 0)
        return errno;
    UniqueFd file(fd);
    Sha256 digest;
    std::vector<unsigned char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = readRetrying(fd, buffer.data(), buffer.size(), stop);
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        digest.update(buffer.data(), std::size_t(n));
    }
    sha256 = digest.finish();
    return 0;
}

SplitFailure listNotWritten(const SplitRequest& r, const std::string& path, const std::string& reason)
{
    return SplitFailure{SplitStep::WriteList,
                        formatMessage(_("%1: cannot write the checksum list \"%2\": %3; the parts are kept"),
                                      r.inputPath, path, reason)};
}

/// Writes the checksum list after the last part through sink (as a part is
/// written: under a temporary name, put in place when complete), its part
/// lines from `lines`. The failure, or nothing.
std::optional<SplitFailure> writeChecksumList(const SplitRequest& r, TextFormat format, InputRecord& record,
                                              std::uint64_t parts, const SpillBuffer& lines, PartSink& sink,
                                              std::string& path)
{
    path = checksumListPath(r.inputPath, r.outputFolder, r.naming, r.separator);
    const auto failed = [&](const std::string& reason) { return listNotWritten(r, path, reason); };
    ChecksumListHead head;
    // A compressed input's parts hold its text: the list names the text as
    // its parts do (app.log.gz gives app.log), which is what a join writes.
    head.input = isStandardInput(r.inputPath) ? std::string(standardInputPath)
                                              : textNameOf(r.inputPath, r.naming, r.separator);
    head.size = record.digest.bytes();
    head.sha256 = record.digest.finish();
    head.rule = ruleArguments(r.rule);
    head.mark = markBytes(format);
    head.markPlace = head.mark.empty() ? MarkPlace::Every : r.markPlace;
    head.headerBytes = record.headerBytes;
    head.naming = r.naming;
    head.byKey = namesByKey(r.rule);
    head.notJoinable = whyPartsDoNotJoin(r);
    head.parts = parts;
    head.format = listFormatFor(head);
    const std::string text = formatListHead(head);

    bool ok = sink.begin(path, false) && sink.write(text.data(), text.size());
    if (ok) {
        const int err = lines.forEach([&](const void* data, std::size_t size) { return sink.write(data, size); });
        if (err > 0) {
            sink.abandon();
            return failed(formatMessage(_("cannot read back the parts' checksums: %1"), errorText(err)));
        }
        ok = err == 0 && sink.end(true);
    }
    if (ok)
        return std::nullopt;
    sink.abandon();
    return failed(sink.error().reason);
}

/// The checksum list of the files a key rule or round robin put in place:
/// each file read back and hashed. The failure, or nothing.
std::optional<SplitFailure> listKeyFiles(const SplitRequest& r, TextFormat format, InputRecord& record,
                                         const KeyFiles& files, FileSink& sink, std::string& path)
{
    SpillBuffer lines;
    std::uint64_t parts = 0;
    std::optional<SplitFailure> failure;
    files.forEachPlaced([&](const std::string& name, const std::string& file) {
        if (failure)
            return;
        std::string sha256;
        int err = hashFile(file, sha256, r.stopRequested);
        if (!err) {
            const std::string line = formatListEntry(sha256, name);
            err = lines.append(line.data(), line.size());
        }
        if (err)
            failure = SplitFailure{SplitStep::WriteList,
                                   formatMessage(_("%1: no checksum list written: cannot read back %2: %3"), r.inputPath,
                                                 file, errorText(err))};
        ++parts;
    });
    if (failure)
        return failure;
    return writeChecksumList(r, format, record, parts, lines, sink, path);
}

SplitResult splitChecked(SplitRequest r)
{
    // Part K of N is numbered K, as -n N numbers its parts where none is empty.
    if (r.rule.part > 0)
        r.naming.start += r.rule.part - 1;
    SplitResult result;
    auto failed = [&](SplitStep step, const std::string& reason) {
        result.failure = SplitFailure{step, formatMessage("%1: %2", r.inputPath, reason)};
        return result;
    };
    if (Reason reason = checkRule(r.rule))
        return failed(SplitStep::CheckRule, *reason);
    if (r.rule.compressedSize && !canCompressParts(r.naming.compression))
        return failed(SplitStep::CheckRule, _("Parts are measured after compression only when they are compressed."));
    if (r.rule.part > 0 && r.checksumList)
        return failed(SplitStep::CheckRule, _("a checksum list lists every part of an input; part K of N writes one"));
    if (r.rule.part > 0 && (r.rule.part - 1 > maxStartNumber || r.naming.start > maxStartNumber))
        return failed(SplitStep::CheckRule, _("the part's number is too large"));
    std::optional<RE2> pattern;
    if (r.rule.kind == SplitRule::AtPattern || r.rule.kind == SplitRule::ByCapture) {
        RE2::Options options;
        options.set_log_errors(false);
        pattern.emplace(r.rule.pattern, options);
    }

    if (needsInputSize(r.rule) && isCharacterDevice(r.inputPath))
        return failed(SplitStep::NeedsSize,
                      _("splitting into a number of parts needs its size, and a character device (a terminal, "
                        "/dev/zero, ...) has none to learn: it may never end, so it is not read"));

    // Beside the split: compressed input decoded ahead, the checksums taken
    // on threads of their own (the pool of compressed parts decides its own).
    const bool beside = threadsFor(r.threads) > 1;
    InputReader in(r.bufferSize, r.stopRequested);
    in.decodeAhead(beside);
    TextFormat format = TextFormat::Ansi;
    bool opened = false;
    if (int err = openText(in, r.inputPath, format, opened)) {
        if (err == EINTR && stopRequested(r.stopRequested)) {
            result.stopped = true;
            return result;
        }
        if (err == InputReader::damagedInput)
            return failed(SplitStep::DamagedInput, formatMessage(_("%1; no part was written"), in.errorText(err)));
        return failed(SplitStep::OpenInput,
                      formatMessage(opened ? _("cannot read: %1") : _("cannot open for reading: %1"), errorText(err)));
    }

    std::optional<TimeSetup> time;
    if (readsTimeStamps(r.rule))
        time.emplace(r.rule, in);
    // Parts are named by what the input holds, not by what its name suggests.
    r.naming.compressedInput = in.compression() != Compression::None;
    result.compressedInput = r.naming.compressedInput;

    FileIdSet protectedFiles = r.protectedFiles ? *r.protectedFiles : FileIdSet{};
    protectedFiles.insert(in.id());
    const RE2* re = pattern ? &*pattern : nullptr;
    const auto unclosed = [&](std::uint64_t line) {
        if (result.share && !result.share->readFromStart)  // its lines are counted from its share
            return failed(SplitStep::UnclosedQuote, _("a quoted field in this part is never closed: its record runs "
                                                      "to the end of the input; every byte is written"));
        // Only a header can hold the whole input: a record after it has a key's file.
        return failed(SplitStep::UnclosedQuote,
                      formatMessage(result.partsWritten > 0
                                        ? _("the quoted field opened on line %1 is never closed: its record runs to "
                                            "the end of the input; every byte is written")
                                        : _("the quoted field opened on line %1 is never closed: its record runs to "
                                            "the end of the input within the header, so no file was written"),
                                    line));
    };
    // Every byte read went through the rules once; a list that said
    // otherwise would make a join fail, so none is written.
    const auto unhashed = [&](InputRecord& record, const InputReader& reader) {
        return SplitFailure{SplitStep::WriteList,
                            formatMessage(_("%1: no checksum list written: %2 of the %3 bytes read were hashed"),
                                          r.inputPath, record.digest.bytes(), reader.bytesDelivered())};
    };
    if (r.checksumList && r.rule.kind == SplitRule::ByTime)
        return failed(SplitStep::CheckRule, _("files by key are not listed in a checksum list: they do not join "
                                              "back into the input"));
    if (r.checksumList && hasTimeRange(r.rule))
        return failed(SplitStep::CheckRule, _("the parts of a time range are not listed in a checksum list: they do "
                                              "not join back into the input"));
    const bool withList = r.checksumList && r.output != PartOutput::DryRun;
    std::optional<InputRecord> record;
    if (withList) {
        // Known now, before any part: a list would never replace an input.
        const std::string list = checksumListPath(r.inputPath, r.outputFolder, r.naming, r.separator);
        if (const std::optional<FileId> id = fileIdOf(list); id && protectedFiles.count(*id))
            return failed(SplitStep::NameClash,
                          formatMessage(_("not split: its checksum list %1 would replace an input file"), list));
        record.emplace(beside);
        record->digest.add(markBytes(format).data(), markBytes(format).size());
    }
    if (writesFilesAtOnce(r.rule)) {
        if (r.output == PartOutput::Filter)
            return failed(SplitStep::CheckRule, _("a file for each key cannot be piped into a filter command"));
        if (r.output == PartOutput::StandardOutput)
            return failed(SplitStep::CheckRule, _("a file for each key cannot be written to standard output"));
        std::unique_ptr<FileSink> sink;
        if (r.output == PartOutput::Files)
            sink = std::make_unique<FileSink>(r, protectedFiles);
        const std::string what = r.rule.kind == SplitRule::ByField ? formatMessage(_("field %1"), r.rule.keyField)
                                 : r.rule.kind == SplitRule::ByTime ? std::string(_("the span of the time stamp"))
                                                                    : std::string(_("the key the pattern captures"));
        KeyFiles out(r, format, sink.get(), what);
        Run<KeyFiles> run(r, in, out, record ? &*record : nullptr, time ? &*time : nullptr);
        if (const std::uint64_t line = splitWith(run, r, in, out, format, re, result))
            return unclosed(line);  // every file is written, yet the input is damaged
        if (record && result.ok()) {
            if (record->digest.bytes() != in.bytesDelivered())
                result.failure = unhashed(*record, in);
            else
                result.failure = listKeyFiles(r, format, *record, out, *sink, result.checksumList);
            if (result.failure)
                result.checksumList.clear();
        }
        return result;
    }
    HashingSink* hashing = nullptr;
    SinkWrapper hash;
    if (withList)
        hash = [&](std::unique_ptr<PartSink> inner) {
            // Names from a template may hold folders below the list's.
            std::optional<std::string> folder;
            if (!r.naming.nameTemplate.empty())
                folder = joinFolder(r.outputFolder, "", r.separator);
            auto hashed = std::make_unique<HashingSink>(std::move(inner), beside, std::move(folder));
            hashing = hashed.get();
            return std::unique_ptr<PartSink>(std::move(hashed));
        };
    CompressingSink* compressing = nullptr;
    std::unique_ptr<PartSink> sink = makeSink(r, protectedFiles, hash, &compressing);
    PartWriter out(r, format, *sink);
    out.setCompressing(compressing);
    Run<PartWriter> run(r, in, out, record ? &*record : nullptr, time ? &*time : nullptr);
    if (const std::uint64_t line = splitWith(run, r, in, out, format, re, result))
        return unclosed(line);  // every part is written, yet the input is damaged
    if (record && result.ok()) {
        if (record->digest.bytes() != in.bytesDelivered()) {
            result.failure = unhashed(*record, in);
        } else if (!hashing->settle()) {  // the parts' digests taken beside the split
            result.failure = listNotWritten(r, checksumListPath(r.inputPath, r.outputFolder, r.naming, r.separator),
                                            hashing->error().reason);
        } else {
            // A filter's list goes through a file sink of its own.
            std::optional<FileSink> own;
            if (r.output != PartOutput::Files)
                own.emplace(r, protectedFiles);
            PartSink& listSink = own ? static_cast<PartSink&>(*own) : hashing->inner();
            result.failure = writeChecksumList(r, format, *record, hashing->parts(), hashing->lines(), listSink,
                                               result.checksumList);
        }
        if (result.failure)
            result.checksumList.clear();
    }
    return result;
}

}  // namespace

SplitResult splitFile(const SplitRequest& request)
{
    // The engine promises never to throw: memory running out fails the input.
    try {
        return splitChecked(request);
    } catch (const std::bad_alloc&) {
        SplitResult result;
        result.failure = SplitFailure{SplitStep::OutOfMemory,
                                      formatMessage("%1: %2", request.inputPath, _("not enough memory to split it"))};
        return result;
    } catch (const std::exception& e) {
        SplitResult result;
        result.failure = SplitFailure{SplitStep::ReadInput, formatMessage("%1: %2", request.inputPath, e.what())};
        return result;
    }
}

}  // namespace lattisaw
