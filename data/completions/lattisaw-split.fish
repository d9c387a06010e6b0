# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for lattisaw-split (installed as share/fish/vendor_completions.d/lattisaw-split.fish).

# BEGIN option table (written from the program's: ninja update_completions)
set -g __lattisaw_split_rules '-l --lines' '-s --string' '-p --blank-lines' '-C --line-bytes' '-n --number' '-r --regex' '-k --key' '--key-match' '--every'
set -g __lattisaw_split_goes_with '--csv -l -C -n -r -k --key-match --every' '--digits -l -s -p -C -n -r -k --key-match' '--start -l -s -p -C -n -r -k --key-match' '--filter -l -s -p -C -n -r' '--manifest -l -s -p -C -n -r -k --key-match' '--remove-stale -l -s -p -C -n -r' '--max-files -k --key-match --every' '--since -l -s -p -C -r -k --key-match --every' '--until -l -s -p -C -r -k --key-match --every' '-l -C -k --key-match' '--lines -C -k --key-match' '-C -l -k --key-match' '--line-bytes -l -k --key-match' '--compressed-size -C' '--buckets -k --key-match'
# END option table

# The rule given so far, by its short name (false before one). A rule may
# come grouped with flags (-vp) or with its value attached (-l100, --lines=100).
# -l and -C go together and with -k or --key-match: the rule is then the
# last of -l, -C, a key rule.
function __lattisaw_split_rule
    set -l tokens (commandline -opc)
    set -l rule
    set -l ranks -l 1 -C 2 -k 3 --key-match 3
    for token in $tokens[2..-1]
        test "$token" = --; and break
        set -l found
        set -l name (string replace -r -- '=.*' '' $token)
        for names in $__lattisaw_split_rules
            set -l each (string split ' ' -- $names)
            contains -- $name $each; and set found $each[1]
        end
        # flags, then maybe a rule (whatever follows a rule letter is its value)
        if test -z "$found"
            set -l letter (string match -r -- '^-[vq]*([pslCnrk])' $token)
            and set found -$letter[2]
        end
        test -z "$found"; and continue
        set -l new 0
        set -l old 0
        set -l at (contains -i -- $found $ranks); and set new $ranks[(math $at + 1)]
        if test -n "$rule"
            set at (contains -i -- $rule $ranks); and set old $ranks[(math $at + 1)]
        end
        test -z "$rule"; or test $new -gt $old; and set rule $found
    end
    test -n "$rule"; and echo -- $rule
end

# The rules an option goes with (nothing: every rule).
function __lattisaw_split_rules_of
    for entry in $__lattisaw_split_goes_with
        set -l each (string split ' ' -- $entry)
        if test "$each[1]" = "$argv[1]"
            string join \n -- $each[2..-1]
            return
        end
    end
end

# Whether an option goes with the rule given so far (every option does before one is).
function __lattisaw_split_goes_with
    set -l rule (__lattisaw_split_rule)
    set -l rules (__lattisaw_split_rules_of $argv[1])
    test -z "$rule"; or test (count $rules) -eq 0; or contains -- $rule $rules
end

# Whether a rule may be given: none is yet (or it goes with the one given as
# a limit), no --verify or --join, and it goes with every option given so far.
function __lattisaw_split_allows
    set -l rule (__lattisaw_split_rule)
    if test -n "$rule"
        contains -- $rule (__lattisaw_split_rules_of $argv[1]); or contains -- $argv[1] (__lattisaw_split_rules_of $rule)
        or return 1
    end
    set -l tokens (commandline -opc)
    for token in $tokens[2..-1]
        switch $token
            case --
                return 0
            case --verify --join
                return 1
        end
        set -l rules (__lattisaw_split_rules_of (string replace -r -- '=.*' '' $token))
        test (count $rules) -eq 0; or contains -- $argv[1] $rules; or return 1
    end
    return 0
end

set -l c complete -c lattisaw-split
$c -s l -l lines -x -n '__lattisaw_split_allows -l' -d 'Start a new part every N lines'
$c -s s -l string -x -n '__lattisaw_split_allows -s' -d 'End a part after every occurrence of TEXT, ignoring case'
$c -s p -l blank-lines -n '__lattisaw_split_allows -p' -d 'Start a new part at blank lines'
$c -s C -l line-bytes -x -n '__lattisaw_split_allows -C' -d 'Put whole lines of at most SIZE bytes into each part'
$c -s n -l number -x -n '__lattisaw_split_allows -n' -d 'Split into at most N parts of nearly equal size, write part K of N (K/N), or deal lines to N files (r/N)'
$c -s r -l regex -x -n '__lattisaw_split_allows -r' -d 'Start a new part at each line matching PATTERN'
$c -s k -l key -x -n '__lattisaw_split_allows -k' -d 'Write a file for each value of field N'
$c -l key-match -x -n '__lattisaw_split_allows --key-match' -d 'Write a file for each value PATTERN captures'
$c -l every -x -n '__lattisaw_split_allows --every' -d 'Write a file for each span of the time stamps (15m, 1h, 1d, 1w)'
$c -l since -x -n '__lattisaw_split_goes_with --since' -d 'Only the lines stamped TIME or later'
$c -l until -x -n '__lattisaw_split_goes_with --until' -d 'Only the lines stamped before TIME'
$c -l sorted -d 'The time stamps never go back: seek to the range'
$c -l timezone -x -d 'The zone of the spans and of times without an offset'
$c -l year -x -d 'The year of time stamps without one'
$c -l time-format -x -a 'epoch epoch-ms' -d 'Epoch, epoch-ms or a strftime format'
$c -l time-match -x -d 'The time stamp is what PATTERN captures'
$c -l max-files -x -n '__lattisaw_split_goes_with --max-files' -d 'At most N files per input (default 10000)'
$c -l buckets -x -n '__lattisaw_split_goes_with --buckets' -d "Put each key's lines into one of N files"
# A rule's value (a number, a text, a size or a pattern) is not a file name.
set -l rule_value '__fish_prev_arg_in -l --lines -s --string -C --line-bytes -n --number -r --regex -t --delimiter -k --key --key-match --every --max-files --buckets --name --since --until --timezone --year --time-format --time-match'
$c -f -n $rule_value
$c -l header -x -d 'Repeat the first N lines at the top of every part'
$c -l csv -n '__lattisaw_split_goes_with --csv; and __fish_not_contain_opt verify join' -d 'Count and cut whole CSV records, not lines'
$c -s t -l delimiter -x -d 'The field delimiter of CSV records and -k fields (default ,)'
$c -l prefix -x -d 'Name the parts after NAME'
$c -l digits -x -n '__lattisaw_split_goes_with --digits' -d 'Number the parts with at least N digits'
$c -l start -x -n '__lattisaw_split_goes_with --start' -d 'Number the first part N'
$c -l compress -x -n 'not __fish_contains_opt verify join' -a 'gz\tgzip zst\tzstd xz\txz' -d 'Write each part compressed'
$c -l level -x -n 'not __fish_contains_opt verify join' -d 'The compression level'
$c -l compressed-size -n '__lattisaw_split_goes_with --compressed-size' -d 'Count the size of each part as written, compressed'
$c -l name -x -n 'not __fish_contains_opt verify join' -d 'Name the files by a template of {stem}, {ext}, {n} and {key}'
$c -l bom -x -n 'not __fish_contains_opt verify join' -a 'keep\tevery\ part first\tthe\ first\ part\ only none\tno\ part' -d 'Where the byte-order mark goes'
$c -l threads -x -n 'not __fish_contains_opt verify join' -d 'The most threads to use'
$c -l dry-run -d 'Tell what would be written, write nothing'
$c -l json -n 'not __fish_contains_opt verify join' -d 'With --dry-run, print the plan as JSON lines'
# -o: a folder for the parts, or with --join the file (or folder) the input goes to.
$c -s o -l output -x -n 'not __fish_contains_opt verify join' -a '(__fish_complete_directories (commandline -ct))' -d 'Write every part into DIR'
$c -s o -l output -r -n '__fish_contains_opt join' -d 'Write the input into FILE'
$c -l relative-to -x -n 'not __fish_contains_opt verify join' -a '(__fish_complete_directories (commandline -ct))' -d "Keep each input's folders below BASE under DIR"
$c -l filter -x -n '__lattisaw_split_goes_with --filter' -a '(__fish_complete_command)' -d 'Pass every part through COMMAND'
$c -l remove-stale -n '__lattisaw_split_goes_with --remove-stale' -d 'Remove the higher-numbered parts of an earlier run'
$c -l manifest -n '__fish_not_contain_opt verify join; and __lattisaw_split_goes_with --manifest' -d 'Also write a checksum list of the parts'
# Checking or joining parts by their checksum list takes the place of a rule.
$c -l verify -n 'not __lattisaw_split_rule >/dev/null; and __fish_not_contain_opt verify join manifest csv' -d 'Check the parts of checksum lists'
$c -l join -n 'not __lattisaw_split_rule >/dev/null; and __fish_not_contain_opt verify join manifest csv' -d 'Write the input back from the parts of a checksum list'
$c -l force -n '__fish_contains_opt join' -d 'With --join, replace a file at the output name'
$c -s v -l verbose -d 'Print the path of each part as it is completed'
$c -s q -l quiet -d 'Show no progress'
$c -s h -l help -d 'Show the help and exit'
$c -l version -d 'Show the version and exit'
# The files to split (fish offers files by default), and standard input
# (not for checking or joining, which read checksum lists).
$c -a - -n "not $rule_value; and not __fish_contains_opt verify join" -d 'Read standard input'
