// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Which options go with which rule, written once for every front end:
///   - the command line refuses a pair with commandLineReason (exit 2);
///   - the window greys out a control whose option cannot apply, its tooltip
///     saying windowReason, and refuses before a run whatever remains;
///   - lattisaw-split --help lists the entries whose rules are restricted;
///   - the shell completions offer only what goes with the rule typed so far
///     (their data is written from this table: ninja update_completions).
///
/// Asking it:
///     Choice choice{rule.kind};
///     choice.given.set(std::size_t(Option::Digits));  // every option in effect
///     if (const std::optional<Refusal> refusal = firstRefusal(choice))
///         fail(commandLineReason(*refusal));          // or windowReason
///
/// Adding an option: a value of Option (before Count), its entry in
/// optionTable() (names, the rules it goes with, what it needs, what it
/// does not go with, the reasons in the command line's and the window's
/// words, marked with N_), its parse code in each front end, and
/// `ninja -C build update_completions`.
///
/// Two rules' options are also limits beside another rule: -l with -C, and
/// either or both as caps on the files of -k and --key-match. Given so, they
/// are the options LineLimit and SizeLimit, and the rule is the other one.

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "split/request/rule.h"

namespace lattisaw {

/// The options that shape a split beside its rule, in the order of the
/// table (which is the order their pairs are checked in).
enum class Option : std::uint8_t {
    Csv, Delimiter, Digits, Start, Filter, Manifest, RemoveStale, MaxFiles, Header, Prefix,
    Compress, Level, Output, RelativeTo, DryRun, Threads, Json,
    Since, Until, Sorted, TimeZone, Year, TimeFormat, TimeMatch,
    LineLimit, SizeLimit, CompressedSize, Buckets, Name, Bom,
    Count
};

/// A set of options.
using OptionSet = std::bitset<std::size_t(Option::Count)>;

/// A set of rules.
class RuleSet {
public:
    constexpr RuleSet() = default;
    constexpr RuleSet(std::initializer_list<SplitRule> rules)
    {
        for (SplitRule rule : rules)
            m_bits |= bit(rule);
    }
    static constexpr RuleSet all() { return ~RuleSet(); }
    constexpr bool contains(SplitRule rule) const { return (m_bits & bit(rule)) != 0; }
    /// Every rule not in this set.
    constexpr RuleSet operator~() const
    {
        RuleSet others;
        others.m_bits = std::uint16_t(~m_bits & allBits);
        return others;
    }
    constexpr bool operator==(const RuleSet&) const = default;

private:
    static constexpr std::uint16_t bit(SplitRule rule) { return std::uint16_t(1u << unsigned(rule)); }
    static constexpr std::uint16_t allBits = (1u << (unsigned(SplitRule::RoundRobin) + 1)) - 1;
    std::uint16_t m_bits = 0;
};

/// Every rule, in the order --help lists them.
inline constexpr SplitRule allRules[] = {SplitRule::EveryNLines, SplitRule::AtText,     SplitRule::AtBlankLines,
                                         SplitRule::LineBytes,   SplitRule::IntoParts,  SplitRule::RoundRobin,
                                         SplitRule::AtPattern,   SplitRule::ByField,    SplitRule::ByCapture,
                                         SplitRule::ByTime};

/// The rules that write many files at once, each unit to its file.
inline constexpr RuleSet keyRules{SplitRule::ByField, SplitRule::ByCapture, SplitRule::ByTime};
inline constexpr RuleSet filesAtOnceRules{SplitRule::ByField, SplitRule::ByCapture, SplitRule::ByTime,
                                          SplitRule::RoundRobin};

/// A rule's option on the command line: "-l" ("--key-match" has no short
/// form; round robin is "-n r/N"), and its long form "--lines".
std::string_view ruleFlag(SplitRule rule);
std::string_view ruleLongFlag(SplitRule rule);

struct OptionEntry {
    Option option = Option::Count;
    /// As the command line's messages and --help name it ("--digits", "-t"),
    /// and its long form ("--delimiter"); the completions know both.
    std::string_view name;
    std::string_view longName;
    /// The rules it goes with, and why not with another one: marked with
    /// N_, %1 the option's name and %2 the rule's flag in the command
    /// line's reason; the window's is null where it has no control.
    RuleSet rules = RuleSet::all();
    const char* notWithRule = nullptr;
    const char* windowNotWithRule = nullptr;
    /// An option that must be in effect too (except under the rules of
    /// needlessUnder), and why, in the two front ends' words.
    std::optional<Option> needs;
    /// Other options that serve as well as `needs` ("--since or --until").
    OptionSet orNeeds;
    RuleSet needlessUnder;
    const char* needsReason = nullptr;
    const char* windowNeedsReason = nullptr;
    /// Options that must not be in effect with it, and why (%1 this
    /// option's name, %2 the other's).
    OptionSet notWith;
    const char* notWithReason = nullptr;
    const char* windowNotWithReason = nullptr;

    /// `needs` and the options that serve as well, as a set.
    OptionSet needed() const;
};

/// Every option, in the order its pairs are checked.
std::span<const OptionEntry> optionTable();
const OptionEntry& entryOf(Option option);

/// What is chosen: the rule, and the options in effect.
struct Choice {
    explicit Choice(SplitRule chosen) : rule(chosen) {}

    SplitRule rule;
    OptionSet given;

    bool has(Option option) const { return given.test(std::size_t(option)); }
    Choice& with(Option option, bool inEffect = true)
    {
        given.set(std::size_t(option), inEffect);
        return *this;
    }
};

/// Why an option cannot be used as chosen: the rule does not take it, an
/// option it needs is not in effect, or one it does not go with is.
struct Refusal {
    Option option;
    SplitRule rule;
    bool byRule = true;
    /// Not by rule: the option in effect it does not go with (none: it
    /// lacks one it needs).
    std::optional<Option> notWith;
};

/// Why `option` cannot apply under the choice (whether or not it is in
/// effect there), or nothing.
std::optional<Refusal> refusalOf(Option option, const Choice& choice);
/// The first option in effect, in table order, that cannot apply.
std::optional<Refusal> firstRefusal(const Choice& choice);

/// The command line's reason for two rules given at once (where they are
/// not a rule and its limit), marked with N_.
extern const char* const oneRuleReason;

/// The reason in the command line's words ("--digits numbers parts; ...")
/// and in the window's; both translated.
std::string commandLineReason(const Refusal& refusal);
std::string windowReason(const Refusal& refusal);

}  // namespace lattisaw
