// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the option table into the shell completions of lattisaw-split, so
// that they offer only what goes with the rule typed so far:
//   lattisaw-completion-tables [--check] COMPLETIONS-FOLDER
// Each completion holds the table's lines between a "BEGIN option table"
// and an "END option table" comment; they are replaced (with --check:
// compared, exit 1 when one differs). Built and run by the target
// update_completions; the test completion.option_table checks them.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "split/request/option_table.h"

namespace {

using namespace lattisaw;

/// Words joined by spaces.
std::string joined(const std::vector<std::string_view>& words)
{
    std::string text;
    for (std::string_view word : words)
        text += (text.empty() ? "" : " ") + std::string(word);
    return text;
}

/// The names of an entry (one, or the short and the long one).
std::vector<std::string_view> namesOf(const OptionEntry& e)
{
    if (e.name == e.longName)
        return {e.name};
    return {e.name, e.longName};
}

/// The rules as a shell sees them: round robin is -n with a value the
/// completions do not look at, so it is no rule of its own there.
bool typedRule(SplitRule rule) { return rule != SplitRule::RoundRobin; }

/// Whether an option goes with a rule as typed (-n: either of its rules).
bool goesWith(const OptionEntry& e, SplitRule rule)
{
    return e.rules.contains(rule) || (rule == SplitRule::IntoParts && e.rules.contains(SplitRule::RoundRobin));
}

/// The names of a rule, its short one first ("--key-match" has one).
std::vector<std::string_view> ruleNames(SplitRule rule)
{
    if (ruleFlag(rule) == ruleLongFlag(rule))
        return {ruleFlag(rule)};
    return {ruleFlag(rule), ruleLongFlag(rule)};
}

/// The rules an option goes with (short names), or those it does not go with (both names).
std::vector<std::string_view> rulesOf(const OptionEntry& e, bool with)
{
    std::vector<std::string_view> rules;
    for (const SplitRule rule : allRules)
        if (typedRule(rule) && goesWith(e, rule) == with) {
            if (with)
                rules.push_back(ruleFlag(rule));
            else
                for (std::string_view name : ruleNames(rule))
                    rules.push_back(name);
        }
    return rules;
}

/// -l and -C as limits beside another rule: entries whose names are the rules' own.
bool isLimit(const OptionEntry& e) { return e.option == Option::LineLimit || e.option == Option::SizeLimit; }

/// Whether an option goes with a rule as zsh sees it typed: -l and -C also
/// stand for the rules they are limits beside (zsh cannot tell which they
/// are, so it offers what goes with either).
bool goesWithAsTyped(const OptionEntry& e, SplitRule rule)
{
    if (goesWith(e, rule))
        return true;
    for (const OptionEntry& limit : optionTable())
        if (isLimit(limit) && limit.name == ruleFlag(rule))
            for (const SplitRule other : allRules)
                if (limit.rules.contains(other) && goesWith(e, other))
                    return true;
    return false;
}

bool restricted(const OptionEntry& e) { return !(e.rules == RuleSet::all()); }

std::string bashLines(const std::string& indent)
{
    // Each rule's names, to its short one; each option that does not go
    // with every rule, to the rules it goes with.
    std::string text = indent + "local -A rule_of=(\n";
    for (const SplitRule rule : allRules) {
        if (!typedRule(rule))
            continue;
        text += indent + "   ";
        for (std::string_view name : ruleNames(rule))
            text += " [" + std::string(name) + "]=" + std::string(ruleFlag(rule));
        text += "\n";
    }
    text += indent + ")";
    text += "\n" + indent + "local -A goes_with=(\n";
    for (const OptionEntry& e : optionTable())
        if (restricted(e))
            for (std::string_view name : namesOf(e))
                text += indent + "    [" + std::string(name) + "]=\"" + joined(rulesOf(e, true)) + "\"\n";
    return text + indent + ")\n";
}

std::string zshLines(const std::string& indent)
{
    std::string text = indent + "local -A not_with\n" + indent + "not_with=(\n";
    for (const SplitRule rule : allRules) {
        if (!typedRule(rule))
            continue;
        std::vector<std::string_view> options;
        for (const OptionEntry& e : optionTable())
            if (!goesWithAsTyped(e, rule) && !isLimit(e))
                for (std::string_view name : namesOf(e))
                    options.push_back(name);
        for (std::string_view name : ruleNames(rule))
            text += indent + "  " + std::string(name) + " '" + joined(options) + "'\n";
    }
    // (A limit's rules are the rule's own: the script says which go together.)
    for (const OptionEntry& e : optionTable())
        if (restricted(e) && !isLimit(e)) {
            std::vector<std::string_view> rules;
            for (const SplitRule rule : allRules)
                if (typedRule(rule) && !goesWithAsTyped(e, rule))
                    for (std::string_view name : ruleNames(rule))
                        rules.push_back(name);
            for (std::string_view name : namesOf(e))
                text += indent + "  " + std::string(name) + " '" + joined(rules) + "'\n";
        }
    return text + indent + ")\n";
}

std::string fishLines(const std::string& indent)
{
    std::string text = indent + "set -g __lattisaw_split_rules";
    for (const SplitRule rule : allRules)
        if (typedRule(rule))
            text += " '" + joined(ruleNames(rule)) + "'";
    text += "\n" + indent + "set -g __lattisaw_split_goes_with";
    for (const OptionEntry& e : optionTable())
        if (restricted(e))
            for (std::string_view name : namesOf(e))
                text += " '" + std::string(name) + " " + joined(rulesOf(e, true)) + "'";
    return text + "\n";
}

/// Replaces the lines between the markers of `path` with those `make`
/// gives for the marker's indent; false (and a message) when the file
/// cannot be read or written, has no markers, or differs under --check.
template <class Make>
bool rewrite(const std::string& path, Make make, bool check)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read it\n", path.c_str());
        return false;
    }
    std::stringstream before;
    before << in.rdbuf();
    const std::string text = before.str();
    const std::size_t begin = text.find("BEGIN option table");
    const std::size_t end = text.find("END option table");
    const std::size_t from = text.find('\n', begin);
    if (begin == std::string::npos || end == std::string::npos || from > end) {
        std::fprintf(stderr, "%s: no BEGIN and END option table lines\n", path.c_str());
        return false;
    }
    const std::size_t lineStart = text.rfind('\n', begin) + 1;
    const std::string indent(text, lineStart, text.find_first_not_of(" \t", lineStart) - lineStart);
    const std::size_t to = text.rfind('\n', end) + 1;
    const std::string after = text.substr(0, from + 1) + make(indent) + text.substr(to);
    if (after == text)
        return true;
    if (check) {
        std::fprintf(stderr, "%s: its option table is not the program's (ninja update_completions)\n", path.c_str());
        return false;
    }
    std::ofstream out(path, std::ios::trunc);
    out << after;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write it\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] COMPLETIONS-FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[argc - 1];
    bool ok = rewrite(folder + "/lattisaw-split.bash", bashLines, check);
    ok = rewrite(folder + "/_lattisaw-split", zshLines, check) && ok;
    ok = rewrite(folder + "/lattisaw-split.fish", fishLines, check) && ok;
    return ok ? 0 : 1;
}
