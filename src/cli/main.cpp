// SPDX-License-Identifier: GPL-3.0-or-later
// lattisaw-split: the split engine on the command line.

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <CLI/CLI.hpp>

#include "help_text.h"
#include "json_plan.h"
#include "progress_line.h"
#include "split/checksums/join.h"
#include "split/request/compression.h"
#include "split/request/option_table.h"
#include "split/request/time_zone.h"
#include "split/base/i18n.h"
#include "split/base/paths.h"
#include "split/run_plan.h"
#include "split/split_engine.h"

namespace {

using namespace lattisaw;

// Used as the parser's name, as the prefix of every error line, and in the --version output.
constexpr const char* programName = "lattisaw-split";

/// The signal that asked the run to stop (0: none).
std::atomic<int> stopSignal{0};
// Set together with stopSignal by the handler. Its address goes to every engine, check and join
// request as stopRequested, so a run in progress sees the stop and returns instead of being
// killed.
std::atomic<bool> stopFlag{false};

// The handler only stores into two atomics; the report and the exit status come after the engine
// returns. The signal is stored first, so a reader that sees the flag also finds the signal that
// raised it.
extern "C" void onStopSignal(int signal)
{
    stopSignal.store(signal);
    stopFlag.store(true);
}

/// The exit status of a run that a signal stopped.
int stoppedStatus() { return stopSignal.load() == SIGTERM ? 143 : 130; }

void printError(const std::string& text) { std::fprintf(stderr, "%s: %s\n", programName, text.c_str()); }

/// A value as a message shows it: quoted, with line ends and other control
/// characters escaped, so that every message stays on one line.
std::string shown(const std::string& value)
{
    // Only control bytes are rewritten. Bytes of 0x80 and above pass through, so UTF-8 names stay
    // readable. For example, "a\nb" shows as 'a\nb' with a literal backslash, and ESC shows as
    // \x1B.
    std::string out = "'";
    for (unsigned char c : value) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else
            out += char(c);
    }
    return out + "'";
}

/// What to use here for an option of GNU split that this program does not
/// have (empty for any other option): people type them from habit.
std::string insteadOfSplitOption(const std::string& option)
{
    // A long option is cut at '=' and a short one keeps its first two characters. So "--bytes=10M"
    // gives "--bytes" and "-b10M" gives "-b".
    const std::string name = option.rfind("--", 0) == 0 ? option.substr(0, option.find('=')) : option.substr(0, 2);
    if (name == "-b" || name == "--bytes")
        return _("parts of at most SIZE bytes made of whole lines are -C SIZE; lines are never cut");
    if (name == "-a" || name == "--suffix-length")
        return _("the width of the part numbers is --digits N");
    if (name == "-d" || name == "--numeric-suffixes" || name == "-x" || name == "--hex-suffixes")
        return _("parts are always numbered in decimal (log.txt gives log-0001.txt, ...); --start N sets the "
                 "first number");
    if (name == "--additional-suffix")
        return _("parts keep the input's extension (log.txt gives log-0001.txt, ...); --prefix NAME sets the "
                 "name before the number");
    if (name == "-e" || name == "--elide-empty-files")
        return _("no empty part is made, except the one part of an empty input");
    return {};
}

/// What the command line asks for: to split, or to check or join parts by
/// their checksum lists.
enum class Mode { Split, Verify, Join };

/// Everything the command line asks for, checked.
struct Options {
    // Stays Split unless --verify or --join is given; in those modes the rule and naming fields
    // are left at their defaults.
    Mode mode = Mode::Split;
    Rule rule;
    PartNaming naming;
    std::string outputFolder;
    /// Parts go into the subfolder below outputFolder that the input has below this folder.
    std::string relativeTo;
    std::string filterCommand;
    int compressionLevel = 0;
    unsigned threads = 0;
    MarkPlace markPlace = MarkPlace::Every;
    std::vector<std::string> files;
    bool dryRun = false;
    bool json = false;
    /// -n K/N without -o, --filter or --dry-run: the part goes to standard output.
    bool toStandardOutput = false;
    bool removeStale = false;
    bool checksumList = false;
    bool force = false;
    bool verbose = false;
    bool quiet = false;
};

// Thrown while reading the arguments and preparing the output folder. main adds "(see --help)" and
// exits with status 2.
struct UsageError {
    std::string reason;
};

/// The values of the options that read time stamps, as typed.
struct TimeArguments {
    std::string since, until, zone, year, format, match;
};

/// Fills the rule's time values from the options given; throws UsageError.
template <class Given, class Check>
void readTimeOptions(Rule& rule, const Given& given, const Check& check, const TimeArguments& a, bool sorted)
{
    // The zone is read before the bounds, because parseTimeBound reads rule.time.zone. That way
    // --since is taken in the given --timezone whatever order the options were typed in.
    if (given(Option::TimeZone)) {
        check("--timezone", a.zone, checkTimeZone(a.zone));
        rule.time.zone = a.zone;
    }
    if (given(Option::Year))
        check("--year", a.year, parseYear(a.year, rule.time.year));
    if (given(Option::TimeFormat)) {
        // The format is parsed into a local only to check it; the rule keeps the text as typed.
        TimeFormat format;
        check("--time-format", a.format, parseTimeFormat(a.format, format));
        rule.time.format = a.format;
    }
    if (given(Option::TimeMatch)) {
        check("--time-match", a.match, checkTimeMatch(a.match));
        rule.time.match = a.match;
    }
    Instant instant = 0;
    if (given(Option::Since)) {
        check("--since", a.since, parseTimeBound(a.since, rule.time.zone, instant));
        rule.since = instant;
    }
    if (given(Option::Until)) {
        check("--until", a.until, parseTimeBound(a.until, rule.time.zone, instant));
        rule.until = instant;
        // The start must be strictly earlier, so a --since and --until naming the same instant are
        // refused too. check throws when handed a non-empty Reason.
        if (rule.since && *rule.since >= instant)
            check("--until", a.until, Reason(_("The start of the time range must come before its end.")));
    }
    // Set whether or not any time option is given.
    rule.sorted = sorted;
}

/// -n K/N: what goes with reading one part's share of each input. Throws UsageError.
void checkOnePart(const Options& o)
{
    if (o.checksumList)
        throw UsageError{_("--manifest lists every part of an input; -n K/N writes one of them (use -n N)")};
    if (o.removeStale)
        throw UsageError{_("--remove-stale would take the other parts of -n K/N for an earlier run's")};
    for (const std::string& file : o.files) {
        // A file that stat cannot read, such as a missing one, passes here and is named later by
        // the plan. Only pipes, devices and other non-regular, non-folder files are refused.
        struct stat st {};
        if (isStandardInput(file))
            throw UsageError{_("-n K/N reads its share of a file by seeking in it; standard input cannot be read so "
                               "(give the file's name)")};
        if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            throw UsageError{formatMessage(_("-n K/N reads its share of a file by seeking in it; %1 is a pipe or "
                                             "device, which cannot be read so"),
                                           shown(file))};
    }
}

/// Parses and checks the arguments; throws UsageError. Returns nothing when
/// --help or --version was answered.
std::optional<Options> parseArguments(int argc, char** argv)
{
    CLI::App app{"", programName};
    app.set_help_flag();  // the help text is our own (helpText)
    app.allow_extras();   // an unknown option is named below, in the user's language
    bool help = false, version = false, csv = false, compressedSize = false;
    std::string lines, text, lineBytes, parts, pattern, header, prefix, digits, start, delimiter, compress, level,
        keyField, keyPattern, maxFiles, threads, buckets, nameTemplate, bom, every, since, until, zone, year,
        timeFormat, timeMatch;
    bool sorted = false;
    Options o;
    // A value option given twice is refused below with a clear reason,
    // rather than with the parser's own wording.
    std::vector<CLI::Option*> singles;
    // take_last keeps the last value but still counts every occurrence. That lets the loop after
    // parsing refuse a value option given twice.
    auto single = [&](const char* names, std::string& value) {
        return singles.emplace_back(app.add_option(names, value)->take_last());
    };
    // The rules, in the order of SplitRule (-n r/N is round robin).
    CLI::Option* const ruleOptions[] = {single("-l,--lines", lines),       single("-s,--string", text),
                                        app.add_flag("-p,--blank-lines"), single("-C,--line-bytes", lineBytes),
                                        single("-n,--number", parts),     single("-r,--regex", pattern),
                                        single("-k,--key", keyField),     single("--key-match", keyPattern),
                                        single("--every", every)};
    // The options of the table, in the order of Option.
    CLI::Option* const options[] = {
        app.add_flag("--csv", csv),
        single("-t,--delimiter", delimiter),
        single("--digits", digits),
        single("--start", start),
        single("--filter", o.filterCommand),
        app.add_flag("--manifest", o.checksumList),
        app.add_flag("--remove-stale", o.removeStale),
        single("--max-files", maxFiles),
        single("--header", header),
        single("--prefix", prefix),
        single("--compress", compress),
        single("--level", level),
        single("-o,--output", o.outputFolder),
        single("--relative-to", o.relativeTo),
        app.add_flag("--dry-run", o.dryRun),
        single("--threads", threads),
        app.add_flag("--json", o.json),
        single("--since", since),
        single("--until", until),
        app.add_flag("--sorted", sorted),
        single("--timezone", zone),
        single("--year", year),
        single("--time-format", timeFormat),
        single("--time-match", timeMatch),
        ruleOptions[std::size_t(SplitRule::EveryNLines)],  // -l as a limit beside another rule
        ruleOptions[std::size_t(SplitRule::LineBytes)],    // -C as one
        app.add_flag("--compressed-size", compressedSize),
        single("--buckets", buckets),
        single("--name", nameTemplate),
        single("--bom", bom),
    };
    // Catches a missing or extra entry, but not two entries swapped out of Option's order.
    static_assert(std::size(options) == std::size_t(Option::Count));
    // Which rules are given: -n r/N is round robin, and -l and -C are limits
    // beside another rule where they go with it (see below).
    std::bitset<std::size(allRules)> rulesGiven;
    const auto givenRule = [&](SplitRule rule) { return rulesGiven.test(std::size_t(rule)); };
    // -l and -C are shared by a rule and a limit. They count as LineLimit or SizeLimit only when
    // their rule bit was cleared. For example, with "-k 2 -l 1000" the -l becomes a limit, while
    // "-l 1000" alone is the rule. Results depend on rulesGiven, so this is meaningful only after
    // the bits are set.
    const auto given = [&](Option option) {
        if (option == Option::LineLimit)
            return ruleOptions[std::size_t(SplitRule::EveryNLines)]->count() > 0 && !givenRule(SplitRule::EveryNLines);
        if (option == Option::SizeLimit)
            return ruleOptions[std::size_t(SplitRule::LineBytes)]->count() > 0 && !givenRule(SplitRule::LineBytes);
        return options[std::size_t(option)]->count() > 0;
    };
    bool verify = false, join = false;
    app.add_flag("--verify", verify);
    app.add_flag("--join", join);
    // Kept to refuse --force outside --join.
    CLI::Option* forceOption = app.add_flag("--force", o.force);
    app.add_flag("-v,--verbose", o.verbose);
    app.add_flag("-q,--quiet", o.quiet);
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_option("FILE", o.files);
    try {
        // CLI11 reports problems as exceptions. Each one is turned into a UsageError in the user's
        // language where its wording can be picked apart.
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch& e) {
        // Left for a single value: the option came last, without it.
        const std::string what = e.what();
        // The text before the first ':' of the parser's message is taken as the option's name.
        throw UsageError{formatMessage(_("%1 needs a value"), what.substr(0, what.find(':')))};
    } catch (const CLI::ConversionError& e) {
        // Every option with a value takes it as text: only a flag given one
        // ("--csv=x") is left, named in the parser's words as "...: NAME = VALUE".
        const std::string what = e.what();
        // When ": " is missing, find returns npos and npos + 2 wraps to 1. The name < 2 test
        // catches that and falls back to the parser's whole message.
        const std::size_t name = what.find(": ") + 2, equals = what.find(" = ", name);
        if (name < 2 || equals == std::string::npos)
            throw UsageError{what};
        throw UsageError{formatMessage(_("%1 takes no value"), what.substr(name, equals - name))};
    } catch (const CLI::ParseError& e) {
        throw UsageError{e.what()};
    }
    // allow_extras leaves unrecognised arguments in remaining(); only the first is reported.
    if (!app.remaining().empty()) {
        const std::string option = app.remaining().front();
        const std::string instead = insteadOfSplitOption(option);
        throw UsageError{instead.empty() ? formatMessage(_("unknown option %1"), shown(option))
                                         : formatMessage(_("unknown option %1: %2"), shown(option), instead)};
    }
    for (const CLI::Option* option : singles)
        if (option->count() > 1)
            throw UsageError{formatMessage(_("%1 given more than once"), option->get_name())};
    errno = 0;  // so that a failed write of the answers below is named by its own
    // Help is answered before any rule is checked, so --help beside conflicting options still
    // prints. Unknown options and repeated values are still refused first.
    if (help) {
        std::fputs(cli::helpText().c_str(), stdout);
        return std::nullopt;
    }
    // -n counts as round robin instead of IntoParts when its text is the round-robin form. The
    // other entries set their own index.
    for (std::size_t i = 0; i < std::size(ruleOptions); ++i)
        if (ruleOptions[i]->count() > 0)
            rulesGiven.set(i == std::size_t(SplitRule::IntoParts) && isRoundRobinText(parts)
                               ? std::size_t(SplitRule::RoundRobin)
                               : i);
    // -l and -C together are two limits of one rule; either or both beside
    // -k or --key-match cap each key's files (and beside --every, the table
    // says why they do not).
    if (givenRule(SplitRule::ByField) || givenRule(SplitRule::ByCapture) || givenRule(SplitRule::ByTime)) {
        // Beside a key or time rule, -l and -C stop being rules and become caps. given() then
        // reports them as LineLimit and SizeLimit.
        rulesGiven.reset(std::size_t(SplitRule::EveryNLines));
        rulesGiven.reset(std::size_t(SplitRule::LineBytes));
    } else if (givenRule(SplitRule::EveryNLines) && givenRule(SplitRule::LineBytes)) {
        // "-l 500 -C 10M" makes -C the rule, with 500 as its line limit.
        rulesGiven.reset(std::size_t(SplitRule::EveryNLines));
    }
    // Read after the rule bits but before any rule check, so --version also prints beside
    // conflicting options.
    if (version) {
        std::printf("%s %s\n", programName, LATTISAW_VERSION);
        return std::nullopt;
    }

    if (verify || join) {
        if (verify && join)
            throw UsageError{_("choose --verify or --join, not both")};
        const char* mode = verify ? "--verify" : "--join";
        // Everything that shapes a split is out of place here.
        for (const SplitRule rule : allRules)
            if (givenRule(rule))
                throw UsageError{formatMessage(_("%1 is for splitting; it does not go with %2"),
                                               ruleLongFlag(rule == SplitRule::RoundRobin ? SplitRule::IntoParts : rule),
                                               mode)};
        // Uses the same given() as splitting, so -l or -C left as a limit is refused here as well.
        for (const OptionEntry& e : optionTable())
            if (e.option != Option::Output && given(e.option))
                throw UsageError{formatMessage(_("%1 is for splitting; it does not go with %2"), e.longName, mode)};
        if (verify && given(Option::Output))
            throw UsageError{_("--verify writes nothing; -o goes with --join")};
        if (verify && forceOption->count() > 0)
            throw UsageError{_("--force goes with --join")};
        if (o.files.empty())
            throw UsageError{verify ? _("no checksum list to check") : _("no checksum list to join")};
        if (join && o.files.size() > 1)
            throw UsageError{_("--join joins the parts of one checksum list at a time")};
        // Output is refused when -o names what isStandardInput treats as standard input.
        if (join && isStandardInput(o.outputFolder))
            throw UsageError{_("--join writes a file and puts it in place once every part holds; standard output "
                               "cannot wait for that, so give -o a file")};
        o.mode = verify ? Mode::Verify : Mode::Join;
        return o;
    }
    if (forceOption->count() > 0)
        throw UsageError{_("--force goes with --join")};

    // Counted after the resets above, so "-k 2 -l 5" counts as one rule.
    const auto ruleCount = std::count_if(std::begin(allRules), std::end(allRules), givenRule);
    if (ruleCount == 0)
        throw UsageError{_("choose a rule: -l N, -s TEXT, -p, -C SIZE, -n N, -r PATTERN, -k N, --key-match PATTERN "
                           "or --every SPAN")};
    if (ruleCount > 1)
        throw UsageError{_(oneRuleReason)};

    // Every value goes through the check the window uses too.
    auto check = [](const std::string& option, const std::string& value, Reason reason) {
        if (reason)
            throw UsageError{formatMessage("%1 %2: %3", option, shown(value), *reason)};
    };
    Rule& rule = o.rule;
    // Exactly one bit is set at this point, so find_if yields the rule.
    rule.kind = *std::find_if(std::begin(allRules), std::end(allRules), givenRule);
    switch (rule.kind) {
    case SplitRule::EveryNLines: check("-l", lines, parseLineCount(lines, rule.count)); break;
    case SplitRule::AtText:
        // The typed text is decoded with the locale's charset and the decoded text is checked,
        // while the message still shows the text as typed.
        rule.text = decodeText(text, TextFormat::Ansi, AnsiCharset::fromLocale());
        check("-s", text, checkSplitText(rule.text));
        break;
    case SplitRule::AtBlankLines: break;
    case SplitRule::LineBytes: check("-C", lineBytes, parseSize(lineBytes, rule.count)); break;
    case SplitRule::IntoParts: check("-n", parts, parseIntoParts(parts, rule.count, rule.part)); break;
    case SplitRule::RoundRobin: check("-n", parts, parseRoundRobin(parts, rule.count)); break;
    case SplitRule::AtPattern:
        rule.pattern = pattern;
        check("-r", pattern, checkPattern(pattern));
        break;
    case SplitRule::ByField: check("-k", keyField, parseKeyField(keyField, rule.keyField)); break;
    case SplitRule::ByCapture:
        rule.pattern = keyPattern;
        check("--key-match", keyPattern, checkKeyPattern(keyPattern));
        break;
    case SplitRule::ByTime: check("--every", every, parseTimeSpan(every, rule.span)); break;
    }

    if (given(Option::RelativeTo) && o.relativeTo.empty())
        throw UsageError{_("--relative-to needs a folder")};
    // Which options go with the rule, and with each other. A format that
    // cannot be read counts as one, so that its own reason is given below.
    Compression compression = Compression::None;
    // Each table option is marked given or not, then two are overridden. --compress counts if its
    // value cannot be read or names real compression, so a value read as None raises no conflict.
    // -o counts only with a non-empty folder.
    Choice choice{rule.kind};
    for (const OptionEntry& e : optionTable())
        choice.with(e.option, given(e.option));
    choice.with(Option::Compress, given(Option::Compress) && (parseCompression(compress, compression) ||
                                                              compression != Compression::None));
    choice.with(Option::Output, given(Option::Output) && !o.outputFolder.empty());
    // The first conflict between the rule and the options is reported, before any option's value
    // is read below.
    if (const std::optional<Refusal> refusal = firstRefusal(choice))
        throw UsageError{commandLineReason(*refusal)};

    // The limits beside the rule.
    if (given(Option::LineLimit))
        check("-l", lines, parseLineCount(lines, rule.maxLines));
    if (given(Option::SizeLimit))
        check("-C", lineBytes, parseSize(lineBytes, rule.maxBytes));
    rule.compressedSize = compressedSize;
    if (given(Option::Buckets))
        check("--buckets", buckets, parseBuckets(buckets, rule.buckets));
    if (given(Option::Bom))
        check("--bom", bom, parseMarkPlace(bom, o.markPlace));

    rule.csv = csv;
    if (given(Option::Delimiter))
        check("-t", delimiter, parseDelimiter(delimiter, rule.delimiter));
    if (given(Option::MaxFiles))
        check("--max-files", maxFiles, parseMaxFiles(maxFiles, rule.maxFiles));
    if (given(Option::Header))
        check("--header", header, parseHeaderLines(header, rule.headerLines));
    if (given(Option::Digits))
        check("--digits", digits, parseDigits(digits, o.naming.digits));
    if (given(Option::Start))
        check("--start", start, parseStart(start, o.naming.start));
    if (given(Option::Prefix)) {
        check("--prefix", prefix, checkPrefix(prefix));
        o.naming.prefix = prefix;
    }
    if (given(Option::Filter) && o.filterCommand.empty())
        throw UsageError{_("--filter needs a command")};
    if (given(Option::Compress))
        check("--compress", compress, parseCompression(compress, o.naming.compression));
    // Read after --compress, because the allowed levels depend on o.naming.compression.
    if (given(Option::Level))
        check("--level", level, parseCompressionLevel(level, o.naming.compression, o.compressionLevel));
    if (given(Option::Threads))
        check("--threads", threads, parseThreads(threads, o.threads));
    if (given(Option::Name)) {
        // The template is checked against whether this rule names files by number or by key, so
        // the rule must already be filled.
        check("--name", nameTemplate, checkNameTemplate(nameTemplate, namesByNumber(rule), namesByKey(rule)));
        o.naming.nameTemplate = nameTemplate;
    }
    // Time options are read after the conflict check, so a refused combination is reported before
    // a bad time value.
    readTimeOptions(rule, given, check, {since, until, zone, year, timeFormat, timeMatch}, sorted);
    if (hasTimeRange(rule) && o.checksumList)
        throw UsageError{_("--manifest lists parts that join back into the input; --since and --until keep only "
                           "a range of it")};

    if (o.files.empty())
        throw UsageError{_("no file to split")};
    // A part above zero means -n K/N: one share of each input. With no -o, no filter and no dry
    // run, that share goes to standard output.
    if (rule.part > 0) {
        checkOnePart(o);
        o.toStandardOutput = o.outputFolder.empty() && o.filterCommand.empty() && !o.dryRun;
    }
    // Counts entries equal to standardInputPath; two or more are refused.
    if (std::count(o.files.begin(), o.files.end(), std::string(standardInputPath)) > 1)
        throw UsageError{_("standard input ('-') can be read only once")};
    // _n chooses the singular or plural form by the number of inputs.
    if (!o.naming.prefix.empty() && o.files.size() > 1)
        throw UsageError{formatMessage(_n("--prefix names the parts of one input only; %1 input would give "
                                          "parts of the same names",
                                          "--prefix names the parts of one input only; %1 inputs would give "
                                          "parts of the same names",
                                          o.files.size()),
                                       o.files.size())};
    return o;
}

/// Makes sure the output folder exists (creating it with its parents unless
/// this is a dry run); throws UsageError when it cannot be a folder.
void prepareOutputFolder(const Options& o)
{
    namespace fs = std::filesystem;
    // Only a split with -o has a folder to prepare; --join's -o names a file.
    if (o.mode != Mode::Split || o.outputFolder.empty())
        return;
    std::error_code ec;
    // The error_code overload does not throw. A path that cannot be read gives a status that is
    // neither a folder nor existing.
    const fs::file_status status = fs::status(o.outputFolder, ec);
    if (fs::is_directory(status))
        return;
    if (fs::exists(status))
        throw UsageError{formatMessage(_("output folder %1 exists and is not a folder"), shown(o.outputFolder))};
    // A dry run only refuses a non-folder; it creates nothing.
    if (o.dryRun)
        return;
    if (const std::optional<DanglingLink> link = danglingLinkIn(o.outputFolder))
        throw UsageError{formatMessage(_("output folder %1 cannot be created: %2 is a symbolic link to %3, "
                                         "which does not exist"),
                                       shown(o.outputFolder), shown(link->path), shown(link->target))};
    fs::create_directories(o.outputFolder, ec);
    // create_directories returns false when nothing was created, so its return is not enough. The
    // error code and a second is_directory decide instead.
    if (ec || !fs::is_directory(o.outputFolder, ec))
        throw UsageError{
            formatMessage(_("output folder %1 cannot be created: %2"), shown(o.outputFolder), ec.message())};
}

/// How one input's run ended, for the report.
struct Tally {
    int failures = 0;
    bool stopped = false;
};

/// The parts an earlier run left after this input's last part.
void handleStaleParts(const Options& o, const PlannedInput& input, const SplitResult& result, const FileIdSet& ids,
                      const FirstParts& firstParts, Tally& tally)
{
    const std::vector<std::string> stale = partsLeftAfter(input, o.naming, result, ids);
    if (stale.empty())
        return;
    const std::size_t count = stale.size();
    // Only the first and last names are shown. Three stale parts a, b, c give "a ... c".
    const std::string range = count == 1 ? stale.front() : stale.front() + " ... " + stale.back();
    // Without --remove-stale, stale parts only cause a warning and do not count as a failure.
    if (!o.removeStale) {
        printError(formatMessage(
            _("warning: %1 part(s) of %2 from an earlier run remain (%3); --remove-stale removes them"), count,
            input.inputPath, range));
        return;
    }
    if (o.dryRun) {
        printError(formatMessage(_("%1 part(s) of %2 from an earlier run would be removed (%3)"), count,
                                 input.inputPath, range));
        return;
    }
    // Parts that removeParts keeps are warnings. Only removals that fail add to the failure count.
    const PartRemoval removal = removeParts(stale, ids, &firstParts);
    for (const PathProblem& kept : removal.kept)
        printError(formatMessage(_("warning: %1, from an earlier run, is kept: a part would not replace it either: %2"),
                                 kept.path, kept.reason));
    for (const PathProblem& failed : removal.failed) {
        printError(formatMessage(_("cannot remove an earlier part: %1: %2"), failed.path, failed.reason));
        ++tally.failures;
    }
}

/// Part numbers that outgrew their digits no longer sort in part order by
/// name; without a checksum list, the user hears how to keep the order.
void noteOutgrownDigits(const Options& o, const std::string& input, const SplitResult& result)
{
    if (o.checksumList || result.partsWritten == 0 || !numbersOutgrowDigits(o.naming, result.lastNumber))
        return;
    // Uses the input's compression, so the name in the note matches the names actually written.
    PartNaming naming = o.naming;
    naming.compressedInput = result.compressedInput;
    // The first number with a digit more than the first part's.
    const std::size_t width = std::max(std::size_t(o.naming.digits), std::to_string(o.naming.start).size());
    std::uint64_t longer = 1;
    for (std::size_t i = 0; i < width; ++i)
        longer *= 10;
    // Suggests as many digits as the last number has; a last part of 12000 gives --digits 5.
    printError(formatMessage(_("note: %1: the part numbers outgrew their digits (%2 on), so their names no longer sort "
                               "in part order; --digits %3 keeps the order, and --manifest writes a checksum list "
                               "that --join follows"),
                             input, partFileName(input, longer, naming), std::to_string(result.lastNumber).size()));
}

/// -v with -n K/N: where the part's share began, on stderr (the part may
/// be on standard output).
void noteShare(const Options& o, const std::string& input, const ShareStart& share)
{
    const std::uint64_t k = o.rule.part, n = o.rule.count;
    if (share.scannedFromStart)
        printError(formatMessage(_("note: %1: part %2 of %3: the %4 bytes before its first cut did not tell whether "
                                   "it stands inside a quoted field (bytes without quotes never do), so the input was "
                                   "read from its start"),
                                 input, k, n, share.windowRead));
    else if (share.windowRead > 0)
        printError(formatMessage(_("note: %1: part %2 of %3: whether its first cut stands inside a quoted field was "
                                   "told from the %4 bytes before it"),
                                 input, k, n, share.windowRead));
    if (share.empty)
        printError(formatMessage(_("note: %1: part %2 of %3 is empty: no line or record begins in its share"), input,
                                 k, n));
    else
        printError(formatMessage(_("note: %1: part %2 of %3 begins at byte %4"), input, k, n, share.offset));
}

// Files per key only report how many are kept. Numbered parts report how the last part ended.
void reportStop(const PlannedInput& input, const SplitResult& result)
{
    if (result.byKey) {
        printError(formatMessage(_("stopped; the %1 file(s) of %2 are kept, holding the lines read before the stop "
                                   "(the last line read may be cut short)"),
                                 result.partsWritten, input.inputPath));
        return;
    }
    // N_ only marks the texts; _(stop) translates the chosen one below. With no last part, the
    // plain "stopped" is used and formatMessage's extra argument is left out.
    const char* stop = N_("stopped");
    if (!result.lastPart.empty()) {
        switch (result.lastPartEnd) {
        case LastPartEnd::Complete: stop = N_("stopped after %1, which is complete"); break;
        case LastPartEnd::CutAtLineEnd:
            stop = N_("stopped; the last part, %1, ends at a line end but may be shorter than the rule asks");
            break;
        case LastPartEnd::CutMidLine:
            stop = N_("stopped; the last part, %1, is incomplete: it ends in the middle of a line");
            break;
        case LastPartEnd::LineEndGiven:
            stop = N_("stopped; the last part, %1, ends within a line not read to its end: it was given a line end");
            break;
        }
    }
    std::string text = formatMessage(_(stop), result.lastPart);
    if (result.partsLeftOut > 0)
        text += "; " + leftOutText(result.partsLeftOut);
    printError(formatMessage(_("%1; the parts written so far are kept"), text));
}

int runSplits(const Options& o)
{
    // Inputs that cannot be split for a reason known now are named in their
    // turn, as the window names them before its run.
    std::vector<PlanInput> inputs;
    inputs.reserve(o.files.size());
    for (const std::string& file : o.files)
        inputs.push_back({file, o.relativeTo});
    PlanOptions planning;
    planning.outputFolder = o.outputFolder;
    planning.naming = o.naming;
    planning.checkInputs = true;
    // checkInputs lets the plan refuse an input before any split, so the loop names it in its
    // turn.
    const std::vector<PlannedInput> plan = planRun(inputs, planning);
    // The inputs' ids go into every request as protectedFiles and into stale-part handling.
    const FileIdSet ids = inputIds(o.files);
    // One set shared by every input's request and by stale-part removal.
    FirstParts firstParts;

    SplitRequest base;
    base.rule = o.rule;
    base.naming = o.naming;
    base.ansi = AnsiCharset::fromLocale();
    base.protectedFiles = &ids;
    base.firstParts = &firstParts;
    base.stopRequested = &stopFlag;
    // A dry run takes precedence over every other output. Standard output is chosen only when
    // toStandardOutput is set, and a filter only when a command is given.
    base.output = o.dryRun             ? PartOutput::DryRun
                  : o.toStandardOutput ? PartOutput::StandardOutput
                  : o.filterCommand.empty() ? PartOutput::Files
                                            : PartOutput::Filter;
    base.filterCommand = o.filterCommand;
    base.checksumList = o.checksumList;
    base.compressionLevel = o.compressionLevel;
    base.threads = o.threads;
    base.markPlace = o.markPlace;

    // The progress line is drawn only on a terminal, and neither with -q nor in a dry run.
    cli::ProgressLine progress(stderr, !o.quiet && !o.dryRun && isatty(fileno(stderr)));
    base.onProgress = [&](const SplitProgress& p) { progress.update(p.bytesDone, p.bytesTotal, p.partsWritten); };
    // Files named by key show their key; a rule that writes its files at
    // once counts files; only numbered parts leave earlier ones to find.
    const bool byKey = namesByKey(o.rule);
    const bool atOnce = writesFilesAtOnce(o.rule);
    const bool numbered = !isKeyRule(o.rule);
    const bool onePart = o.rule.part > 0;
    // Summed by onPartDone and reset before each input. It stays zero unless that callback is
    // installed.
    std::uint64_t lines = 0;
    // A part on standard output has no path to print.
    if (o.dryRun || (o.verbose && !o.toStandardOutput))
        base.onPartDone = [&](const PartInfo& part) {
            // Clears the progress line first, so a printed line does not share it.
            progress.clear();
            lines += part.lines;
            // JSON takes precedence. Dry-run lines are tab-separated as path, lines, bytes, then
            // key or compressed size. A real run prints only the path.
            if (o.json)
                std::printf("%s\n", cli::jsonPartLine(part, byKey).c_str());
            else if (o.dryRun && byKey)
                std::printf("%s\t%llu\t%llu\t%s\n", part.path.c_str(), static_cast<unsigned long long>(part.lines),
                            static_cast<unsigned long long>(part.bytes), escapeForDisplay(part.key).c_str());
            else if (o.dryRun && o.rule.compressedSize)  // and the size after compression
                std::printf("%s\t%llu\t%llu\t%llu\n", part.path.c_str(), static_cast<unsigned long long>(part.lines),
                            static_cast<unsigned long long>(part.bytes),
                            static_cast<unsigned long long>(part.compressedBytes));
            else if (o.dryRun)
                std::printf("%s\t%llu\t%llu\n", part.path.c_str(), static_cast<unsigned long long>(part.lines),
                            static_cast<unsigned long long>(part.bytes));
            else
                std::printf("%s\n", part.path.c_str());
        };

    // A dry run ends each input with its figures, one that failed too.
    const auto summarize = [&](const std::string& input, std::uint64_t parts, std::uint64_t lines,
                               std::uint64_t bytes, bool failed) {
        // Rules that write their files at once count files instead of parts. A failed input still
        // shows what was counted.
        const char* text = failed ? (atOnce ? N_("%1: failed after %2 file(s), %3 line(s), %4 byte(s)")
                                            : N_("%1: failed after %2 part(s), %3 line(s), %4 byte(s)"))
                                  : (atOnce ? N_("%1: %2 file(s), %3 line(s), %4 byte(s)")
                                            : N_("%1: %2 part(s), %3 line(s), %4 byte(s)"));
        std::printf("%s\n", formatMessage(_(text), input, parts, lines, bytes).c_str());
    };

    Tally tally;
    // Stops after the first input a signal interrupted; later inputs are not started.
    for (std::size_t i = 0; i < plan.size() && !tally.stopped; ++i) {
        const PlannedInput& input = plan[i];
        // A refused input counts as a failure. With --json it still gets its line, with zero
        // counts and the refusal as its error.
        if (input.refusal) {
            printError(input.refusal->description);
            ++tally.failures;
            if (o.json) {
                SplitResult refused;
                refused.failure = input.refusal;
                std::printf("%s\n", cli::jsonInputLine(input.inputPath, refused, 0, atOnce).c_str());
            } else if (o.dryRun) {
                summarize(input.inputPath, 0, 0, 0, true);
            }
            continue;
        }
        // With --relative-to, each input's subfolder is made before its split. A folder that
        // cannot be made skips the input.
        if (!o.dryRun && !o.relativeTo.empty()) {
            if (const int err = makeFolders(input.outputFolder)) {
                printError(formatMessage(_("%1: cannot create the folder %2: %3"), input.inputPath, input.outputFolder,
                                         errorText(err)));
                ++tally.failures;
                continue;
            }
        }
        SplitRequest request = base;
        request.inputPath = input.inputPath;
        request.outputFolder = input.outputFolder;
        progress.startFile(input.inputPath, i + 1, plan.size());
        // Reset so each input's JSON or summary line counts only its own parts.
        lines = 0;
        const SplitResult result = splitFile(request);
        progress.clear();
        // A stopped input gets no figures line; reportStop describes it instead.
        if (o.json && !result.stopped)
            std::printf("%s\n", cli::jsonInputLine(input.inputPath, result, lines, atOnce).c_str());
        else if (o.dryRun && !result.stopped)
            summarize(input.inputPath, result.partsWritten, lines, result.bytesWritten, bool(result.failure));
        // Flushed so this input's lines on standard output come before its messages on stderr.
        std::fflush(stdout);
        if (result.failure) {
            printError(result.failure->description);
            ++tally.failures;
        }
        if (o.verbose && result.share)
            noteShare(o, input.inputPath, *result.share);
        // A quoted field that never closed fails the input, yet every part is written.
        const bool written = !result.failure || result.failure->step == SplitStep::UnclosedQuote;
        if (result.stopped) {
            reportStop(input, result);
            tally.stopped = true;
        } else if (written && !onePart) {  // the other parts are other runs'
            if (atOnce && result.partsWritten == 0 && !result.failure)
                printError(formatMessage(_("note: %1: %2"), input.inputPath, nothingToKeyText(o.rule)));
            if (numbered)
                noteOutgrownDigits(o, input.inputPath, result);
            if (o.verbose && !result.checksumList.empty())
                std::printf("%s\n", result.checksumList.c_str());
            // Only numbered parts written as files, or planned in a dry run, can leave stale
            // parts; a filter writes none.
            if ((o.filterCommand.empty() || o.dryRun) && numbered)
                handleStaleParts(o, input, result, ids, firstParts, tally);
        }
    }
    // SIGPIPE is ignored, so a closed standard output shows up here as a write error and counts as
    // a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printError(_("cannot write the list of parts to standard output"));
        ++tally.failures;
    }
    // A stop takes precedence over failures in the exit status.
    if (tally.stopped)
        return stoppedStatus();
    return tally.failures ? 1 : 0;
}

/// --verify: every list's parts, each missing or changed one on a line of
/// its own, then a summary line per list.
int runVerify(const Options& o)
{
    cli::ProgressLine progress(stderr, !o.quiet && isatty(fileno(stderr)));
    bool allHold = true;
    for (std::size_t i = 0; i < o.files.size(); ++i) {
        const std::string& listPath = o.files[i];
        const std::string shownList = escapeForDisplay(listPath);
        CheckRequest request;
        request.listPath = listPath;
        request.stopRequested = &stopFlag;
        request.onProgress = [&](const CheckProgress& p) { progress.update(p.bytesDone, p.bytesTotal, p.partsDone); };
        // Intact parts are printed only with -v; missing or changed parts always are.
        request.onPart = [&](const PartCheck& part) {
            if (part.state == PartState::Intact && !o.verbose)
                return;
            progress.clear();
            std::printf("%s\n", describePart(part).c_str());
        };
        progress.startFile(listPath, i + 1, o.files.size());
        const VerifyResult result = verifyParts(request);
        progress.clear();
        std::fflush(stdout);
        // A stop ends the whole check at once; later lists are not read.
        if (result.stopped) {
            printError(formatMessage(_("stopped while checking the parts of %1"), shownList));
            return stoppedStatus();
        }
        // A list that cannot be read fails the run, but the next list is still checked.
        if (result.listProblem) {
            printError(*result.listProblem);
            allHold = false;
            continue;
        }
        for (const std::string& path : result.notListed)
            std::printf("%s\n",
                        formatMessage(_("note: %1 is named as a later part, but is not in the list (not checked)"),
                                      escapeForDisplay(path))
                            .c_str());
        const std::uint64_t n = result.partsChecked;
        std::string summary;
        // Bad parts take precedence over a join problem, which takes precedence over the joinable
        // note.
        if (result.badParts > 0)
            summary = formatMessage(_n("%1: %2 part, %3 missing, changed or unreadable",
                                       "%1: %2 parts, %3 missing, changed or unreadable", n),
                                    shownList, n, result.badParts);
        else if (result.joinProblem)
            summary = formatMessage(_n("%1: %2 part, all intact, but %3", "%1: %2 parts, all intact, but %3", n),
                                    shownList, n, *result.joinProblem);
        else if (result.head.joinable())
            summary = formatMessage(_n("%1: %2 part, all intact, and they join into the input",
                                       "%1: %2 parts, all intact, and they join into the input", n),
                                    shownList, n);
        else
            summary = formatMessage(_n("%1: %2 part, all intact", "%1: %2 parts, all intact", n), shownList, n);
        std::printf("%s\n", summary.c_str());
        allHold = allHold && result.ok();
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printError(_("cannot write the report to standard output"));
        return 1;
    }
    return allHold ? 0 : 1;
}

/// --join: the list's parts back into the input.
int runJoin(const Options& o)
{
    cli::ProgressLine progress(stderr, !o.quiet && isatty(fileno(stderr)));
    JoinRequest request;
    // Exactly one list is present, as the argument checks require.
    request.listPath = o.files.front();
    request.output = o.outputFolder;
    request.replaceExisting = o.force;
    request.stopRequested = &stopFlag;
    request.onProgress = [&](const CheckProgress& p) { progress.update(p.bytesDone, p.bytesTotal, p.partsDone); };
    if (o.verbose)
        request.onPart = [&](const PartCheck& part) {
            progress.clear();
            std::printf("%s\n", describePart(part).c_str());
        };
    progress.startFile(request.listPath, 1, 1);
    const JoinResult result = joinParts(request);
    progress.clear();
    if (result.stopped) {
        printError(result.outputPath.empty()
                       ? std::string(_("stopped; nothing was written"))
                       : formatMessage(_("stopped; %1 was not written"), escapeForDisplay(result.outputPath)));
        return stoppedStatus();
    }
    if (result.failure) {
        // When the output already exists, the failure adds a hint about --force.
        printError(result.outputExists ? formatMessage(_("%1 (--force replaces it)"), *result.failure) : *result.failure);
        return 1;
    }
    if (o.verbose)
        std::printf("%s\n", formatMessage(_("%1: %2 bytes from %3 part(s), its SHA-256 as listed"),
                                          escapeForDisplay(result.outputPath), result.bytes, result.parts)
                                .c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

void installSignalHandlers()
{
    // Zero-initialised, so sa_flags holds no SA_RESTART.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked open, read or write returns, and the engine
    // sees the stop.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed standard output (-v | head) is reported, not fatal.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv)
{
    // Sets the user's locale, which the messages and AnsiCharset::fromLocale then follow.
    std::setlocale(LC_ALL, "");
    bindMessages(runningProgramFolder());
    try {
        std::optional<Options> options = parseArguments(argc, argv);
        if (!options) {
            // --help or --version: a full disk or a closed pipe fails them as any output.
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                // errno was set to zero while reading the arguments, so a non-zero value here
                // comes from the output.
                const int err = errno;  // that of the failed write
                printError(err ? formatMessage(_("cannot write to standard output: %1"), errorText(err))
                               : std::string(_("cannot write to standard output")));
                return 1;
            }
            return 0;
        }
        // Runs before the signal handlers, so a folder problem exits with status 2 like any usage
        // error.
        prepareOutputFolder(*options);
        // Installed only after the arguments are checked. Until then a signal ends the program by
        // default.
        installSignalHandlers();
        switch (options->mode) {
        case Mode::Verify: return runVerify(*options);
        case Mode::Join: return runJoin(*options);
        case Mode::Split: break;
        }
        return runSplits(*options);
    } catch (const UsageError& e) {
        printError(formatMessage(_("%1 (see --help)"), e.reason));
        return 2;
    } catch (const std::bad_alloc&) {
        printError(_("not enough memory"));
        return 1;
    }
}
