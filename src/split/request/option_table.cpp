// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/request/option_table.h"

#include "split/base/i18n.h"

namespace lattisaw {

namespace {

constexpr RuleSet keyRules{SplitRule::ByField, SplitRule::ByCapture};
constexpr RuleSet numberedRules = ~keyRules;

/// The rules that cut inside lines, and so cannot keep records whole.
constexpr RuleSet cuttingRules{SplitRule::AtText, SplitRule::AtBlankLines};

OptionEntry anyRule(Option option, std::string_view name)
{
    OptionEntry e;
    e.option = option;
    e.name = e.longName = name;
    return e;
}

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


/// In the order of Option.
const OptionEntry table[] = {
    byRule(Option::Csv, "--csv", "--csv", ~cuttingRules,
           N_("%2 cuts inside lines, so it cannot keep --csv records whole (use -l, -C, -n or -r)"),
           N_("Splitting at a text or at blank lines cuts inside lines, so it cannot keep CSV records whole.")),
    [] {
        OptionEntry e = needing(Option::Delimiter, "-t", Option::Csv, {SplitRule::ByField},
                                N_("-t sets the field delimiter of --csv records and of -k fields; add --csv or -k"),
                                N_("The delimiter separates the fields of CSV records, or of a line whose field "
                                   "names its file."));
        e.longName = "--delimiter";
        return e;
    }(),
    byRule(Option::Digits, "--digits", "--digits", numberedRules,
           N_("%1 numbers parts; -k and --key-match name each file by its key"),
           N_("A file for each value is named after its value, not numbered.")),
    byRule(Option::Start, "--start", "--start", numberedRules,
           N_("%1 numbers parts; -k and --key-match name each file by its key"),
           N_("A file for each value is named after its value, not numbered.")),
    byRule(Option::Filter, "--filter", "--filter", numberedRules,
           N_("--filter pipes one part at a time; -k and --key-match write many files at once"), nullptr),
    byRule(Option::Manifest, "--manifest", "--manifest", numberedRules,
           N_("--manifest lists parts that join back into the input; -k and --key-match write files by key"),
           N_("A checksum list lists parts that join back into the file; the files of a file for each value do "
              "not join back.")),
    byRule(Option::RemoveStale, "--remove-stale", "--remove-stale", numberedRules,
           N_("--remove-stale cannot tell which files of an earlier run a new key set leaves; --dry-run lists the "
              "files a run writes"),
           nullptr),
    byRule(Option::MaxFiles, "--max-files", "--max-files", keyRules,
           N_("--max-files bounds the files of -k and --key-match; add one of them"),
           N_("Only a file for each value writes many files; the other rules number their parts.")),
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
};
static_assert(std::size(table) == std::size_t(Option::Count));

}  // namespace

std::string_view ruleFlag(SplitRule rule)
{
    switch (rule) {
    case SplitRule::EveryNLines: return "-l";
    case SplitRule::AtText: return "-s";
    case SplitRule::AtBlankLines: return "-p";
    case SplitRule::LineBytes: return "-C";
    case SplitRule::IntoParts: return "-n";
    case SplitRule::AtPattern: return "-r";
    case SplitRule::ByField: return "-k";
    case SplitRule::ByCapture: return "--key-match";
    }
    return {};
}

std::string_view ruleLongFlag(SplitRule rule)
{
    switch (rule) {
    case SplitRule::EveryNLines: return "--lines";
    case SplitRule::AtText: return "--string";
    case SplitRule::AtBlankLines: return "--blank-lines";
    case SplitRule::LineBytes: return "--line-bytes";
    case SplitRule::IntoParts: return "--number";
    case SplitRule::AtPattern: return "--regex";
    case SplitRule::ByField: return "--key";
    case SplitRule::ByCapture: return "--key-match";
    }
    return {};
}

std::span<const OptionEntry> optionTable() { return table; }

const OptionEntry& entryOf(Option option) { return table[std::size_t(option)]; }

std::optional<Refusal> refusalOf(Option option, const Choice& choice)
{
    const OptionEntry& e = entryOf(option);
    if (!e.rules.contains(choice.rule))
        return Refusal{option, choice.rule, true};
    if (e.needs && !e.needlessUnder.contains(choice.rule) && !choice.has(*e.needs))
        return Refusal{option, choice.rule, false};
    return std::nullopt;
}

std::optional<Refusal> firstRefusal(const Choice& choice)
{
    for (const OptionEntry& e : table)
        if (choice.has(e.option))
            if (std::optional<Refusal> refusal = refusalOf(e.option, choice))
                return refusal;
    return std::nullopt;
}

std::string commandLineReason(const Refusal& refusal)
{
    const OptionEntry& e = entryOf(refusal.option);
    return formatMessage(_(refusal.byRule ? e.notWithRule : e.needsReason), e.name, ruleFlag(refusal.rule));
}

std::string windowReason(const Refusal& refusal)
{
    const OptionEntry& e = entryOf(refusal.option);
    const char* text = refusal.byRule ? e.windowNotWithRule : e.windowNeedsReason;
    return text ? std::string(_(text)) : commandLineReason(refusal);
}

}  // namespace lattisaw
