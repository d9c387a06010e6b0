// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of lattisaw-split --help (also the source of its manual page,
// made in the C locale, so in English).

#include <string>
#include <vector>

#include "split/base/i18n.h"
#include "split/request/option_table.h"

namespace lattisaw::cli {

/// Names joined as a sentence does: "a", "a or b", "a, b or c".
inline std::string eitherOf(const std::vector<std::string_view>& names)
{
    // Starts from the first name and adds each further one: ', ' before all but the last, and the
    // last through the translated '%1 or %2'. For {-k} the loop never runs and gives '-k'; for
    // {-l, -C} it gives '-l or -C'; for {a, b, c} it gives 'a, b' and then 'a, b or c'. An empty
    // list gives an empty text, so callers get no stray 'or' from it.
    std::string text(names.empty() ? std::string_view() : names.front());
    for (std::size_t i = 1; i < names.size(); ++i)
        text = i + 1 < names.size() ? text + ", " + std::string(names[i])
                                    : formatMessage(_("%1 or %2"), text, names[i]);
    return text;
}

/// What the option table says of an option, for --help ("not with -k or
/// --key-match"; "with --compress"); empty for an option of every rule.
inline std::string tableNote(const OptionEntry& e)
{
    std::vector<std::string_view> with, without;
    // Each rule of allRules lands in exactly one of the two lists, by its short flag, according to
    // whether the entry's rule set holds it.
    for (const SplitRule rule : allRules)
        (e.rules.contains(rule) ? with : without).push_back(ruleFlag(rule));
    std::string note;
    // No rule left out means no rule part in the note. Otherwise the shorter list is named, a tie
    // going to 'only with': an option with 2 rules in and 6 out reads 'only with' the two, one
    // with 6 in and 2 out reads 'not with' the other two.
    if (!without.empty())
        note = with.size() <= without.size() ? formatMessage(_("only with %1"), eitherOf(with))
                                             : formatMessage(_("not with %1"), eitherOf(without));
    // Maps a set of options to short names by testing each table entry's Option value as a bit
    // index, so the names come in table order.
    const auto names = [](const OptionSet& options) {
        std::vector<std::string_view> list;
        for (const OptionEntry& other : optionTable())
            if (options.test(std::size_t(other.option)))
                list.push_back(other.name);
        return list;
    };
    // Only an entry that names needed options gets a 'with' part; needs starts as their short
    // names and may gain rule flags below.
    if (e.needs) {
        // What it needs, and the rules that take it without (or the few
        // that need it: "with -k or --key-match only beside -l, -C or ...").
        std::vector<std::string_view> needs = names(e.needed()), needless, needed;
        // Round robin is left out of the weighing; each other rule that takes the option lands in
        // needless when it takes it without the needed option, in needed otherwise.
        for (const SplitRule rule : allRules)
            if (e.rules.contains(rule) && rule != SplitRule::RoundRobin)
                (e.needlessUnder.contains(rule) ? needless : needed).push_back(ruleFlag(rule));
        std::string need;
        // When no rule, or fewer rules than those that need it, take the option alone, those rules
        // are added as alternatives: needs {--compress} with needless {-x} reads 'with --compress
        // or -x'. Otherwise the fewer rules that do need it are named, followed by what they need.
        if (needless.empty() || needless.size() < needed.size()) {
            needs.insert(needs.end(), needless.begin(), needless.end());
            need = formatMessage(_("with %1"), eitherOf(needs));
        } else {
            need = formatMessage(_("with %1 only beside %2"), eitherOf(needed), eitherOf(needs));
        }
        // Parts of the note are joined by '; ', with nothing before the first.
        note += (note.empty() ? "" : "; ") + need;
    }
    // The options it cannot be combined with come last, by their short names.
    if (e.notWith.any())
        note += (note.empty() ? "" : "; ") + formatMessage(_("not with %1"), eitherOf(names(e.notWith)));
    return note;
}

/// The help's lines of the option table: the options with the same note
/// on one line, their note beside them (or below, past the column).
inline std::string tableSection()
{
    // The heading's leading newline gives the blank line before this section in the help.
    std::string text = _("\nOptions that go with some rules only, or with another option:\n");
    const std::span<const OptionEntry> table = optionTable();
    // i is advanced inside the body: the inner loop takes every directly following entry with the
    // same non-empty note onto one line, so equal notes that are not adjacent give separate lines.
    for (std::size_t i = 0; i < table.size();) {
        const std::string note = tableNote(table[i]);
        std::string names(table[i].name);
        for (++i; i < table.size() && !note.empty() && tableNote(table[i]) == note; ++i)
            names += ", " + std::string(table[i].name);
        // An empty note means the option goes with every rule and neither needs nor excludes
        // another option, so it is left out; i has already moved past it.
        if (note.empty())
            continue;
        constexpr std::size_t column = 25;
        text += "  " + names;
        // Names follow two blanks, and the padding puts each note at column 25: names of 10
        // characters get 13 blanks (2 + 10 + 13). Names of up to 21 characters still leave at
        // least two blanks before the note; longer ones put it on the next line, indented by 25.
        text += names.size() + 4 <= column ? std::string(column - 2 - names.size(), ' ')
                                           : "\n" + std::string(column, ' ');
        text += note + "\n";
    }
    return text;
}

/// --help in the user's language. Each section is a message of its own, so
/// that a change to one leaves the translations of the others in place.
inline std::string helpText()
{
    // A raw string keeps its line breaks and backslashes as written, so what lies between the
    // delimiters is printed exactly, and that same text is the message id a translation is looked
    // up by.
    std::string text = _(R"(Usage: lattisaw-split RULE [OPTIONS] FILE...
  or:  lattisaw-split --verify [-v] LIST...
  or:  lattisaw-split --join [-o FILE] [--force] LIST

Split text files into numbered parts: log.txt gives log-0001.txt, log-0002.txt,
and so on. Every byte is kept: each line keeps its own line end (LF, CRLF or
none), and a file that begins with a byte-order mark (UTF-8, UTF-16, UTF-32)
keeps its encoding, and its mark in every part. Input files are never changed.
Only -s adds bytes: a line end after each occurrence that ends a part.
A file compressed with gzip, zstd, xz or bzip2 (known by its first bytes) is
split as its text, and its parts are named without the suffix: app.log.gz
gives app-0001.log, ... Plain text keeps its whole name: a text file named
x.tar.gz gives x.tar-0001.gz, ...
)");
    // xgettext:no-c-format
    text += _(R"(
Rules (choose one; -l and -C may also go together, and with -k or --key-match):
  -l, --lines N          a new part every N lines: part k holds lines
                         (k-1)*N+1 to k*N. With -C as well, a part ends at
                         whichever limit comes first
                           lattisaw-split -l 100000 big.log
                           lattisaw-split -l 1048576 -C 100M export.csv
  -s, --string TEXT      a part ends after every occurrence of TEXT (exactly as
                         typed, compared ignoring case) with its line's line end
                         (for a last line without one, the input's first line
                         end, LF if none); the rest of the line starts the next
                         part
                           lattisaw-split -s '=== CHECKPOINT ===' app.log
  -p, --blank-lines      a new part at every run of blank lines (empty or spaces
                         only; they are not written)
                           lattisaw-split -p chapters.txt
  -C, --line-bytes SIZE  parts of at most SIZE bytes made of whole lines; a line
                         longer than SIZE forms a part of its own. SIZE is a
                         whole number with an optional K, M, G (powers of 1024)
                         or KB, MB, GB (powers of 1000); with --compress it
                         counts the uncompressed bytes (--compressed-size:
                         the compressed ones)
                           lattisaw-split -C 10M export.csv
  -n, --number N         at most N parts of nearly equal size, whole lines (a
                         pipe or compressed input is first copied to a
                         temporary file in $TMPDIR, /tmp by default, to learn
                         its size; the copy is removed afterwards, and stops
                         before it leaves less than the smaller of 1 GiB and
                         5 % of that file system free; --dry-run copies
                         nothing and cannot list a pipe's parts). A character
                         device (/dev/zero, a terminal) is refused
                           lattisaw-split -n 16 big.log
  -n, --number r/N       N files, the lines dealt to them in turn: line i (from
                         0) goes to file i mod N + 1, as split -n r/N deals
                         them; all N are written
                           lattisaw-split -n r/4 big.log
  -n, --number K/N       part K of those N alone, to standard output (with -o,
                         into its part file, numbered K): read from its own
                         share of the file, from the first line that begins
                         at cut point K-1 to the first that begins at cut
                         point K, so N runs, on one machine or many, write
                         the parts -n N writes. A share in which no line
                         begins writes nothing. The mark and the header are
                         read from the start. With --csv, whether a cut
                         stands inside a quoted field is told from up to
                         1 MiB before it (-v says how much), else the file is
                         read from its start. A file only: not a pipe or
                         standard input; a compressed one fails (exit 1)
                           lattisaw-split -n 3/8 -o parts/ big.log
  -r, --regex PATTERN    each line that matches PATTERN (RE2 syntax, anywhere in
                         the line unless anchored; case-sensitive, (?i) ignores
                         case) begins a new part; the first 1 MiB of a line is
                         what is matched, without its line end
                           lattisaw-split -r '^Chapter [0-9]+' book.txt
)");
    // With no leading newline this message continues the Rules list. In the raw string \d stays
    // two characters, so the example shows the pattern as it is typed at a shell.
    text += _(R"(  -k, --key N            a file for each value of field N (from 1; fields end
                         at -t, default ,): log.csv gives log-KEY.csv. With
                         --csv a quoted value is taken without its quotes. A
                         line with fewer fields has the empty key
                           lattisaw-split --csv -k 3 --header 1 orders.csv
      --key-match PATTERN
                         a file for each value PATTERN (RE2) captures: its
                         first group, or the whole match without one. A line
                         it does not match goes with the line before it (a
                         stack trace stays with its entry); lines before the
                         first match have the empty key
                           lattisaw-split --key-match '^(\d{4}-\d{2}-\d{2})' app.log
  -k or --key-match with -l N and/or -C SIZE
                         each key's files are numbered (log-KEY-0001.csv,
                         log-KEY-0002.csv, ...; also a key that fits in one),
                         and a key goes on in its next file before one would
                         hold more than N lines or SIZE bytes
)");
    // Another piece of the Rules list; its descriptions start at column 25, the column
    // tableSection lines its notes up at, so the generated section matches the written ones.
    text += _(R"(      --every SPAN       a file for each span of the lines' time stamps: 15m,
                         1h, 1d, 1w, or any whole number of minutes, hours or
                         days (minutes and hours restart at midnight, weeks
                         begin on Monday); app.log gives app-2024-05-06T13.log
                         for hours, app-2024-05-06T13-15.log for minutes and
                         app-2024-05-06.log for days and weeks. A line without
                         a time stamp goes with the line before it, lines
                         before the first with the first
                           lattisaw-split --every 1h -o hours/ app.log
)");
    // The leading newline puts a blank line before the Options heading; in this raw string (\t) is
    // printed as a backslash and a t, the form a user types for a tab.
    text += _(R"(
Options:
      --header N         the first N lines are a header, written at the top of
                         every part (counted by -C, not by -l or -n)
      --csv              count and cut CSV records, not lines: a line break
                         inside a quoted field belongs to its record. -l, -C,
                         -n, -r and --header work on whole records (-r matches
                         a record's text, ^ and $ at its start and end); -s and
                         -p cannot be used. A quote opens a quoted field only
                         at a field's start ("" inside is one quote); a field
                         that never closes fails the input (exit 1), with
                         every byte written
                           lattisaw-split --csv -l 100000 --header 1 export.csv
  -t, --delimiter CHAR   the field delimiter of --csv records and -k fields
                         (default ,): one character, such as ; or | or tab (\t)
)");
    // Defaults and formulas named in these texts are text only: nothing here reads them from the
    // option handling, so a change there has to be written into the message, whose translations
    // then have to be redone.
    text += _(R"(      --max-files N      with -k or --key-match: at most N files per input
                         (default 10000); a key beyond them fails the input and
                         none of its files is kept
      --buckets N        with -k or --key-match: N files, each key's lines all
                         in bucket XXH64(key) mod N (seed 0; the same on every
                         machine: xxhsum -H64), which is part b + 1; all N are
                         written, an empty bucket with the mark and header only
                           lattisaw-split --csv -k 2 --header 1 --buckets 8 orders.csv
)");
    // The {stem}, {ext}, {n} and {key} in this message are plain text, not placeholders: only _()
    // is applied to these sections, never formatMessage.
    text += _(R"(  -o, --output DIR       write the parts into DIR, created if missing (default:
                         beside each input; the current folder for standard
                         input, devices and pipes)
      --relative-to BASE
                         with -o: keep each input's folders below BASE under
                         DIR, so a tree splits into a tree (BASE/a/f.txt gives
                         DIR/a/f-0001.txt); an input outside BASE is not split
                           lattisaw-split -l 1000 -o parts --relative-to logs logs/*/*.log
      --prefix NAME      name the parts NAME-0001.EXT (one input only)
      --digits N         at least N digits in part numbers (1 to 9, default 4)
      --start N          number the first part N (default 1)
      --name TEMPLATE    name the files by TEMPLATE: {stem} the input's name
                         without its extension, {ext} its extension (a '.'
                         just before an empty one goes too), {n} the number
                         (with --digits), {key} the key (escaped as below; the
                         empty key is __HIVE_DEFAULT_PARTITION__). A '/' makes
                         folders below the output folder (made one at a time,
                         never through a link); --compress adds its suffix.
                         Numbered files need {n}, files by key {key}
                           lattisaw-split --csv -k 3 --name 'country={key}/part-{n}.csv' orders.csv
)");
    // xgettext:no-c-format
    text += _(R"(      --filter COMMAND   instead of writing each part, pipe it into COMMAND, run
                         by /bin/sh -c with the part's path in $FILE
                           lattisaw-split -l 100000 --filter 'gzip > "$FILE.gz"' big.log
      --compress FORMAT  write each part compressed: gz, zst or xz; its name
                         gets the suffix (log-0001.txt.gz), and gzip -dc,
                         zstd -dc or xz -dc give the part back exactly
      --level N          the compression level: gz 1 to 9 (default 6; 1 to 3
                         are several times as fast, the parts up to a tenth
                         larger), zst 1 to 19 (default 3), xz 0 to 9 (default 6)
      --threads N        use at most N threads (default: as many as the cores
                         this process may use): compressed parts are
                         compressed N pieces at a time, and the checksums of
                         --manifest and the decoding of a compressed input run
                         beside the split. The parts are the same, byte for
                         byte, whatever N
      --compressed-size  with -C and --compress: SIZE counts each part file's
                         bytes as written, compressed. Every part is at most
                         SIZE and, but for the last, at least 90 % of it; a
                         line that alone compresses to more stands alone (the
                         part before it may be smaller)
                           lattisaw-split -C 200M --compress gz --compressed-size big.log
      --bom WHERE        the byte-order mark in every part (keep, the
                         default), in the first part only (first) or in none
                         (none); the text keeps its encoding
      --dry-run          write nothing; print each part's path, lines and bytes
                         (tab-separated; with --compressed-size its compressed
                         bytes after them; with -k and --key-match its key,
                         control characters escaped), then a summary line per
                         input ("FILE: failed after ..." for one that fails)
      --json             with --dry-run: the plan as JSON lines, one object per
                         part or file ("part", "path", "offset" and "length":
                         the input bytes its lines come from, mark and header
                         left out, none for a file per key; "lines", "bytes",
                         "key"), then one per input ("input", "parts" or
                         "files", "lines", "bytes", and "error" for one that
                         fails). With -n N the offsets are the cut points
                         that -n K/N begins at
      --remove-stale     remove the parts of an earlier run that this run did
                         not replace (higher numbers; only files a part would
                         replace); without it they are named in a warning
)");
    // Still part of the Options list, without a blank line before it, so the list runs on from its
    // heading through several messages.
    text += _(R"(      --manifest         also write a checksum list of the parts beside them,
                         named after the input (log.txt.parts.sha256; with
                         --prefix NAME, NAME.parts.sha256): a SHA-256 line per
                         part file as written (compressed, with --compress)
                         that sha256sum -c checks, and what --join needs; -v
                         prints its path. With -k, --key-match and -n r/N it
                         lists their files, which do not join back; names
                         from --name keep their folders, relative to the list
)");
    // Ends the Options list with the program's own options; the time stamp section and the
    // generated table follow.
    text += _(R"(  -v, --verbose          print the path of each part as it is completed
  -q, --quiet            show no progress line
  -h, --help             show this text and exit
      --version          show the version and exit
)");
    // A new heading with its own blank line; the generated section right after it brings its own
    // leading newline, so the two stay apart.
    text += _(R"(
Time stamps (--every, --since, --until):
      --since TIME       only the lines whose time stamp is TIME or later, with
                         the lines after them that have none (not with -n)
      --until TIME       only the lines whose time stamp is before TIME. TIME
                         is a date (2024-05-06) or a date and time
                         (2024-05-06T13:00, 2024-05-06 13:00:00+02:00)
                           lattisaw-split -l 1000000 --since 2024-05-06T13:00 --until 2024-05-06T14:00 app.log
      --sorted           the time stamps never go back: the start of the range
                         is found by seeking, reading stops at its end, and a
                         time stamp that goes back fails the input
      --timezone ZONE    the zone (such as Europe/Berlin) of the spans, and of
                         time stamps and TIMEs without an offset (default UTC);
                         an hour a change back repeats gives a second file
                         named with its offset (app-2024-10-27T02+01.log)
      --year YYYY        the year of time stamps that have none (syslog); by
                         default the file's modification year, and the year
                         before for a month after the file's
      --time-format FMT  epoch, epoch-ms, or a strftime format such as
                         '%d.%m.%Y %H:%M:%S'; without it ISO 8601 / RFC 3339,
                         syslog (May  6 13:01:02) and the web server's
                         [06/May/2024:13:01:02 +0000] are recognised
      --time-match PATTERN
                         the time stamp is what PATTERN (RE2) captures (its
                         first group), not the line's first time stamp
)");
    // Built at run time from optionTable(), so this part follows the table without a message of
    // its own for each option; its notes are made from the translated fragments tableNote uses.
    text += tableSection();
    // -o is described a second time here, taking a file for --join, apart from its folder meaning
    // among the options.
    text += _(R"(
Checking and joining parts (by the checksum list of --manifest):
      --verify LIST...   check every part each LIST names: print each missing
                         or changed part (with -v every part) and a line per
                         list; parts that join are also checked to join into
                         the input's size and SHA-256. A part is read no
                         further than the list's size allows: one that holds
                         more is named as changed at once
      --join LIST        write the input back from its parts: parts in the
                         list's order, each checked as it is read, the mark
                         and header of parts 2, 3, ... left out, and the result
                         checked against the input's size and SHA-256. It is
                         put in place only when everything holds, nothing
                         otherwise; a part that is missing or changed is named.
                         Compressed parts are decompressed; of a compressed
                         input, the text is written (app.log for app.log.gz).
                         Parts of -s, -p or --filter do not join back (they
                         can still be checked)
  -o, --output FILE      with --join: where the input goes (a folder: into it
                         under the input's name; default: the input's name in
                         the current folder)
      --force            with --join: replace a regular file (or a link to one)
                         at that name; a device, FIFO, socket or folder there
                         is never replaced
)");
    // Notes in prose rather than a list, so this message has no option column to keep.
    text += _(R"(
A FILE of '-' reads standard input; its parts are named stdin-0001, ...
A compressed input that is damaged or cut short fails (exit 1) with the reason
and the compressed offset; the parts written are kept, the last may be short.
Parts are written under a temporary name and renamed into place when complete,
so a link or file at a part's name is replaced, never written through. An input
that is missing or unreadable, or one of whose part names is another input, is
named before any part is written; a part never replaces an input. While a run
writes an input's parts into a folder it holds their names there: another run
for the same names in that folder fails that input at once.
)");
    // xgettext:no-c-format
    text += _(R"(
With -k and --key-match every line goes, whole and in order, to the file of
its key, and every file begins with the input's byte-order mark and the
header. A key stands in its file's name as it is where it is an ASCII letter,
digit, '.', '_', '-' or '+'; every other byte, '%' and a leading '.' are
written %XX (a/b gives log-a%2Fb.txt); the empty key's file is log-.txt.
Keys are bytes of the input's encoding (UTF-8 for UTF-16 and UTF-32 input).
The files are put in place together when the input ends; two keys whose names
the file system takes for one (it ignores letter case) fail the input. With
--compress each file is compressed (log-KEY.txt.gz), in pieces the format's
tool reads back as one. A file name may have 245 bytes (255 less 10 for the
temporary name it is written under). An input with no line after its header
makes no file: a note says so, and the exit status is 0.
)");
    // The exit statuses are stated as text only; nothing in this function returns them, so the
    // wording has to follow what the program returns.
    text += _(R"(
Exit status:
  0    every file was split (--verify: every part is intact; --join: the input
       was written)
  1    at least one file could not be split, or with --csv holds a quoted field
       that never closes (a line on stderr for each; the others are still
       split); --verify: a part is missing or changed, or a list cannot be
       read; --join: nothing was written; or standard output cannot be written
  2    usage error: nothing was written
  130  stopped by Ctrl-C (SIGINT); 143: stopped by SIGTERM. The parts written so
       far are kept; the message names the last part, and says so when it ends
       in the middle of a line
)");
    // The examples are part of the translated message, so editing one changes the message id of
    // the whole section.
    text += _(R"(
Examples:
  lattisaw-split -l 1000 --header 1 -o parts/ export.csv
  lattisaw-split -n 8 app.log.gz
  lattisaw-split -l 100000 --compress zst -o parts/ big.log
  lattisaw-split -C 25M --manifest -o mail/ big.log
  lattisaw-split --join mail/big.log.parts.sha256 -o restored/
  lattisaw-split -C 250M --compress gz --compressed-size -o load/ export.csv
  lattisaw-split --csv -k 2 --header 1 --buckets 8 -o loaders/ orders.csv
)");
    // The sections are joined in the fixed order above, each one translated on its own.
    return text;
}

}  // namespace lattisaw::cli
