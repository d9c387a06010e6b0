// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/request/option_table.h"

#include "split/base/i18n.h"

namespace lattisaw {

namespace {

/// The rules that write one numbered part at a time.
constexpr RuleSet numberedRules = ~filesAtOnceRules;

/// The rules whose keys are values in the lines (not spans of time): their
/// files can be capped, bucketed and numbered.
constexpr RuleSet valueKeyRules{SplitRule::ByField, SplitRule::ByCapture};

/// The rules that cut inside lines, and so cannot keep records whole.
constexpr RuleSet cuttingRules{SplitRule::AtText, SplitRule::AtBlankLines};

// The entry keeps rules, needs and notWith at OptionEntry's defaults and uses one spelling as both
// name and longName. The other builders start from it.
OptionEntry anyRule(Option option, std::string_view name)
{
    OptionEntry e;
    e.option = option;
    e.name = e.longName = name;
    return e;
}

// rules lists the rules the option is allowed under. The reasons are format strings:
// commandLineReason fills %1 with the option's name and %2 with the rule's short flag. A null
// window reason makes the window fall back to the command-line text.
OptionEntry byRule(Option option, std::string_view name, std::string_view longName, RuleSet rules,
                   const char* reason, const char* windowReason)
{
    OptionEntry e = anyRule(option, name);
    e.longName = longName;
    e.rules = rules;
    e.notWithRule = reason;
    e.windowNotWithRule = windowReason;
    return e;
}

// The option needs `needs` given beside it, except under the rules in needlessUnder. An empty set
// makes the need hold under every rule.
OptionEntry needing(Option option, std::string_view name, Option needs, RuleSet needlessUnder, const char* reason,
                    const char* windowReason)
{
    OptionEntry e = anyRule(option, name);
    e.needs = needs;
    e.needlessUnder = needlessUnder;
    e.needsReason = reason;
    e.windowNeedsReason = windowReason;
    return e;
}

/// An option of reading time stamps: it needs a time range, except under the rules given.
OptionEntry timeReading(Option option, std::string_view name, RuleSet needlessUnder, const char* reason,
                        const char* windowReason)
{
    // needed() joins orNeeds with needs, so either --since or --until meets the need. --sorted,
    // needless under no rule, always wants one; the time-stamp options are needless under --every,
    // which reads time stamps as well.
    OptionEntry e = needing(option, name, Option::Since, needlessUnder, reason, windowReason);
    e.orNeeds.set(std::size_t(Option::Until));
    return e;
}

/// Numbers parts; under -k and --key-match it needs a cap or buckets, which
/// number their files, and --every names each file by its span.
OptionEntry numbering(Option option, std::string_view name)
{
    // This is refused by rule only under --every. needed() is -l, -C or --buckets, and
    // needlessUnder is every rule but -k and --key-match, so only those two demand one: --digits
    // with -l passes, while with -k alone it is refused.
    OptionEntry e = byRule(option, name, name, ~RuleSet{SplitRule::ByTime}, N_("%1 numbers parts; %2 names each file by its key"),
                           N_("A file for each value is named after its value, not numbered."));
    e.needs = Option::LineLimit;
    e.orNeeds.set(std::size_t(Option::SizeLimit)).set(std::size_t(Option::Buckets));
    e.needlessUnder = ~valueKeyRules;
    e.needsReason = N_("%1 numbers parts; -k and --key-match name each file by its key");
    e.windowNeedsReason = N_("A file for each value is named after its value, not numbered.");
    return e;
}

// It returns e so a table lambda can end with `return notWith(...)`; the lambda's deduced return
// type then copies the entry out.
OptionEntry& notWith(OptionEntry& e, std::initializer_list<Option> others, const char* reason, const char* windowReason)
{
    for (Option other : others)
        e.notWith.set(std::size_t(other));
    e.notWithReason = reason;
    e.windowNotWithReason = windowReason;
    return e;
}

/// In the order of Option.
const OptionEntry table[] = {
    byRule(Option::Csv, "--csv", "--csv", ~cuttingRules,
           N_("%2 cuts inside lines, so it cannot keep --csv records whole (use -l, -C, -n or -r)"),
           N_("Splitting at a text or at blank lines cuts inside lines, so it cannot keep CSV records whole.")),
    [] {
        // The need is waived under -k, whose fields the delimiter also splits, so -t needs --csv
        // only under the other rules.
        OptionEntry e = needing(Option::Delimiter, "-t", Option::Csv, {SplitRule::ByField},
                                N_("-t sets the field delimiter of --csv records and of -k fields; add --csv or -k"),
                                N_("The delimiter separates the fields of CSV records, or of a line whose field "
                                   "names its file."));
        // The short "-t" names the option in messages; longName holds its long spelling.
        e.longName = "--delimiter";
        return e;
    }(),
    numbering(Option::Digits, "--digits"),
    numbering(Option::Start, "--start"),
    byRule(Option::Filter, "--filter", "--filter", numberedRules,
           N_("--filter pipes one part at a time; %2 writes many files at once"), nullptr),
    byRule(Option::Manifest, "--manifest", "--manifest", ~RuleSet{SplitRule::ByTime},
           N_("--manifest lists parts that join back into the input; %2 writes files by key"),
           N_("A checksum list lists parts that join back into the file; the files of a file for each value do "
              "not join back.")),
    byRule(Option::RemoveStale, "--remove-stale", "--remove-stale", ~keyRules,
           N_("--remove-stale cannot tell which files of an earlier run a new key set leaves; --dry-run lists the "
              "files a run writes"),
           nullptr),
    [] {
        // It is allowed under keyRules only, and it is refused beside --buckets, whose count of
        // files is set by N.
        OptionEntry e = byRule(Option::MaxFiles, "--max-files", "--max-files", keyRules,
                               N_("--max-files bounds the files of -k, --key-match and --every; add one of them"),
                               N_("Only a file for each value writes many files; the other rules number their parts."));
        return notWith(e, {Option::Buckets}, N_("--max-files bounds the files of the keys; --buckets N makes N files"),
                       N_("Buckets make exactly as many files as there are buckets."));
    }(),
    anyRule(Option::Header, "--header"),
    anyRule(Option::Prefix, "--prefix"),
    anyRule(Option::Compress, "--compress"),
    needing(Option::Level, "--level", Option::Compress, {}, N_("--level needs --compress gz, zst or xz"), nullptr),
    [] {
        OptionEntry e = anyRule(Option::Output, "-o");
        e.longName = "--output";
        return e;
    }(),
    needing(Option::RelativeTo, "--relative-to", Option::Output, {},
            N_("--relative-to keeps subfolders below the output folder: give one with -o"),
            N_("Subfolders are kept below an output folder: save the results to a folder.")),
    anyRule(Option::DryRun, "--dry-run"),
    anyRule(Option::Threads, "--threads"),
    needing(Option::Json, "--json", Option::DryRun, {}, N_("--json prints the plan of --dry-run as JSON lines; add --dry-run"),
            nullptr),
    byRule(Option::Since, "--since", "--since", ~RuleSet{SplitRule::IntoParts, SplitRule::RoundRobin},
           N_("%1 keeps only a range of time, and -n divides the whole input: use -l or -C"),
           N_("A number of parts divides the whole file, so it cannot split a time range: use a number of lines or "
              "a size.")),
    byRule(Option::Until, "--until", "--until", ~RuleSet{SplitRule::IntoParts, SplitRule::RoundRobin},
           N_("%1 keeps only a range of time, and -n divides the whole input: use -l or -C"),
           N_("A number of parts divides the whole file, so it cannot split a time range: use a number of lines or "
              "a size.")),
    timeReading(Option::Sorted, "--sorted", {},
                N_("--sorted finds the range of --since and --until by seeking; give one of them"), nullptr),
    timeReading(Option::TimeZone, "--timezone", {SplitRule::ByTime},
                N_("%1 says how time stamps are read, for --every, --since or --until; give one of them"), nullptr),
    timeReading(Option::Year, "--year", {SplitRule::ByTime},
                N_("%1 says how time stamps are read, for --every, --since or --until; give one of them"), nullptr),
    timeReading(Option::TimeFormat, "--time-format", {SplitRule::ByTime},
                N_("%1 says how time stamps are read, for --every, --since or --until; give one of them"), nullptr),
    timeReading(Option::TimeMatch, "--time-match", {SplitRule::ByTime},
                N_("%1 says how time stamps are read, for --every, --since or --until; give one of them"), nullptr),
    byRule(Option::LineLimit, "-l", "--lines", {SplitRule::LineBytes, SplitRule::ByField, SplitRule::ByCapture},
           oneRuleReason, N_("A number of lines goes with parts of a size, or limits the files of each value.")),
    byRule(Option::SizeLimit, "-C", "--line-bytes", {SplitRule::EveryNLines, SplitRule::ByField, SplitRule::ByCapture},
           oneRuleReason, N_("A size goes with parts of a number of lines, or limits the files of each value.")),
    [] {
        // It is allowed only under -C, and it needs --compress there too, since needlessUnder
        // stays at its default.
        OptionEntry e = byRule(Option::CompressedSize, "--compressed-size", "--compressed-size",
                               {SplitRule::LineBytes},
                               N_("--compressed-size measures the parts of -C SIZE after compression; %2 has no size "
                                  "to measure"),
                               N_("Only parts of a size can be measured after compression."));
        e.needs = Option::Compress;
        e.needsReason = N_("--compressed-size measures the parts as written compressed: add --compress gz, zst or xz");
        e.windowNeedsReason = N_("Parts are measured after compression only when they are compressed.");
        return e;
    }(),
    [] {
        OptionEntry e = byRule(Option::Buckets, "--buckets", "--buckets", valueKeyRules,
                               N_("--buckets puts the lines of each key of -k or --key-match into one of N files; "
                                  "add one of them"),
                               N_("Buckets take the lines of each value into one of their files: choose a file for "
                                  "each value."));
        // A clash with both -l and -C reports -l, the lower Option.
        return notWith(e, {Option::LineLimit, Option::SizeLimit},
                       N_("a bucket is one file: %1 takes no %2 beside it"),
                       N_("A bucket is one file: it takes no number of lines or size."));
    }(),
    [] {
        OptionEntry e = anyRule(Option::Name, "--name");
        return notWith(e, {Option::Prefix}, N_("%1 sets the whole name; %2 goes without it"),
                       N_("A name template sets the whole name: it takes no prefix."));
    }(),
    anyRule(Option::Bom, "--bom"),
};
// entryOf indexes table by an Option's value, so entries must follow the enum's order. The assert
// checks only their count.
static_assert(std::size(table) == std::size_t(Option::Count));

}  // namespace

// Shared by -l and -C, which are rules themselves: beside a rule other than the ones they are
// allowed with, the user is told to pick one rule.
const char* const oneRuleReason = N_("choose only one rule: -l N, -s TEXT, -p, -C SIZE, -n N, -r PATTERN, -k N, "
                                     "--key-match PATTERN or --every SPAN");

OptionSet OptionEntry::needed() const
{
    // A need is met by any one option in the union of orNeeds and needs.
    OptionSet set = orNeeds;
    if (needs)
        set.set(std::size_t(*needs));
    return set;
}

std::string_view ruleFlag(SplitRule rule)
{
    // The short flag fills %2 of the command-line reasons; round robin shows as "-n r/N". The
    // empty view after the switch covers values outside the enum.
    switch (rule) {
    case SplitRule::EveryNLines: return "-l";
    case SplitRule::AtText: return "-s";
    case SplitRule::AtBlankLines: return "-p";
    case SplitRule::LineBytes: return "-C";
    case SplitRule::IntoParts: return "-n";
    case SplitRule::AtPattern: return "-r";
    case SplitRule::ByField: return "-k";
    case SplitRule::ByCapture: return "--key-match";
    case SplitRule::RoundRobin: return "-n r/N";
    case SplitRule::ByTime: return "--every";
    }
    return {};
}

std::string_view ruleLongFlag(SplitRule rule)
{
    // The long spellings follow ruleFlag case by case. --key-match and --every have no short form,
    // so both functions give the same text for them.
    switch (rule) {
    case SplitRule::EveryNLines: return "--lines";
    case SplitRule::AtText: return "--string";
    case SplitRule::AtBlankLines: return "--blank-lines";
    case SplitRule::LineBytes: return "--line-bytes";
    case SplitRule::IntoParts: return "--number";
    case SplitRule::AtPattern: return "--regex";
    case SplitRule::ByField: return "--key";
    case SplitRule::ByCapture: return "--key-match";
    case SplitRule::RoundRobin: return "--number r/N";
    case SplitRule::ByTime: return "--every";
    }
    return {};
}

std::span<const OptionEntry> optionTable() { return table; }

// The option's value indexes the table, which relies on the table's order matching Option.
const OptionEntry& entryOf(Option option) { return table[std::size_t(option)]; }

std::optional<Refusal> refusalOf(Option option, const Choice& choice)
{
    // Checks come in a fixed order: the rule, then the need, then clashes. An option both refused
    // by rule and missing its need reports only the rule. Refusal's third field is true only for a
    // refusal by rule.
    const OptionEntry& e = entryOf(option);
    if (!e.rules.contains(choice.rule))
        return Refusal{option, choice.rule, true};
    // It is refused when the option has a need, the rule does not waive it, and no option of
    // needed() was given.
    if (e.needs && !e.needlessUnder.contains(choice.rule) && (e.needed() & choice.given).none())
        return Refusal{option, choice.rule, false};
    if (const OptionSet clash = e.notWith & choice.given; clash.any()) {
        std::size_t other = 0;
        // With several clashing options, the lowest-numbered one is reported.
        while (!clash.test(other))
            ++other;
        return Refusal{option, choice.rule, false, Option(other)};
    }
    return std::nullopt;
}

std::optional<Refusal> firstRefusal(const Choice& choice)
{
    // It walks the table in Option order, so the first given option with a refusal is reported:
    // --csv under -s is reported before a --level without --compress.
    for (const OptionEntry& e : table)
        if (choice.has(e.option))
            if (std::optional<Refusal> refusal = refusalOf(e.option, choice))
                return refusal;
    return std::nullopt;
}

std::string commandLineReason(const Refusal& refusal)
{
    const OptionEntry& e = entryOf(refusal.option);
    // A clash fills %1 and %2 with both options' names. The other cases put the rule's short flag
    // in %2, as in "--digits numbers parts; --every names each file by its key".
    if (refusal.notWith)
        return formatMessage(_(e.notWithReason), e.name, entryOf(*refusal.notWith).name);
    // N_ only marked these strings, so _ translates them here, at the time of use.
    return formatMessage(_(refusal.byRule ? e.notWithRule : e.needsReason), e.name, ruleFlag(refusal.rule));
}

std::string windowReason(const Refusal& refusal)
{
    const OptionEntry& e = entryOf(refusal.option);
    // The case is picked as in commandLineReason. Where the entry has no window text (null, as for
    // --filter or --json), the window shows the command-line reason.
    const char* text = refusal.byRule ? e.windowNotWithRule
                       : refusal.notWith ? e.windowNotWithReason
                                         : e.windowNeedsReason;
    return text ? std::string(_(text)) : commandLineReason(refusal);
}

}  // namespace lattisaw
