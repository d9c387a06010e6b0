# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for lattisaw-split (installed as share/fish/vendor_completions.d/lattisaw-split.fish).

# Exactly one rule: once one is given, the others are not offered. A rule
# may come grouped with flags (-vp) or with its value attached (-l100, --lines=100).
function __lattisaw_split_no_rule
    set -l tokens (commandline -opc)
    for token in $tokens[2..-1]
        switch $token
            case --
                return 0
            case --lines --lines=\* --string --string=\* --blank-lines --line-bytes --line-bytes=\* \
                --number --number=\* --regex --regex=\* --verify --join --key --key=\* --key-match --key-match=\*
                return 1
            case '--*'
            case '-*'
                # flags, then maybe a rule (whatever follows a rule letter is its value)
                string match -qr -- '^-[vq]*[pslCnrk]' $token; and return 1
        end
    end
    return 0
end

# Whether a rule of numbered parts (1) or a file for each key (2) was given.
function __lattisaw_split_rule_is
    set -l tokens (commandline -opc)
    for token in $tokens[2..-1]
        switch $token
            case --
                return 1
            case --key --key=\* --key-match --key-match=\*
                test $argv[1] = keyed
                return
            case --lines --lines=\* --string --string=\* --blank-lines --line-bytes --line-bytes=\* \
                --number --number=\* --regex --regex=\*
                test $argv[1] = numbered
                return
            case '--*'
            case '-*'
                if string match -qr -- '^-[vq]*k' $token
                    test $argv[1] = keyed
                    return
                else if string match -qr -- '^-[vq]*[pslCnr]' $token
                    test $argv[1] = numbered
                    return
                end
        end
    end
    return 1
end

set -l c complete -c lattisaw-split
$c -s l -l lines -x -n __lattisaw_split_no_rule -d 'Start a new part every N lines'
# -s and -p cut inside lines, so they do not go with --csv.
set -l cuts_lines '__lattisaw_split_no_rule; and not __fish_seen_argument -l csv'
$c -s s -l string -x -n $cuts_lines -d 'End a part after every occurrence of TEXT, ignoring case'
$c -s p -l blank-lines -n $cuts_lines -d 'Start a new part at blank lines'
$c -s C -l line-bytes -x -n __lattisaw_split_no_rule -d 'Put whole lines of at most SIZE bytes into each part'
$c -s n -l number -x -n __lattisaw_split_no_rule -d 'Split into at most N parts of nearly equal size'
$c -s r -l regex -x -n __lattisaw_split_no_rule -d 'Start a new part at each line matching PATTERN'
$c -s k -l key -x -n __lattisaw_split_no_rule -d 'Write a file for each value of field N'
$c -l key-match -x -n __lattisaw_split_no_rule -d 'Write a file for each value PATTERN captures'
# A file for each key has no numbers, no stale parts and no filter; --max-files bounds only its files.
set -l numbered 'not __lattisaw_split_rule_is keyed'
$c -l max-files -x -n 'not __lattisaw_split_rule_is numbered' -d 'At most N files per input (default 10000)'
# A rule's value (a number, a text, a size or a pattern) is not a file name.
set -l rule_value '__fish_prev_arg_in -l --lines -s --string -C --line-bytes -n --number -r --regex -t --delimiter -k --key --key-match --max-files'
$c -f -n $rule_value
$c -l header -x -d 'Repeat the first N lines at the top of every part'
$c -l csv -n 'not __fish_seen_argument -s s -l string -s p -l blank-lines; and __fish_not_contain_opt verify join' -d 'Count and cut whole CSV records, not lines'
$c -s t -l delimiter -x -d 'The field delimiter of CSV records and -k fields (default ,)'
$c -l prefix -x -d 'Name the parts after NAME'
$c -l digits -x -n $numbered -d 'Number the parts with at least N digits'
$c -l start -x -n $numbered -d 'Number the first part N'
$c -l compress -x -n 'not __fish_contains_opt verify join' -a 'gz\tgzip zst\tzstd xz\txz' -d 'Write each part compressed'
$c -l level -x -n 'not __fish_contains_opt verify join' -d 'The compression level'
$c -l dry-run -d 'Tell what would be written, write nothing'
# -o: a folder for the parts, or with --join the file (or folder) the input goes to.
$c -s o -l output -x -n 'not __fish_contains_opt verify join' -a '(__fish_complete_directories (commandline -ct))' -d 'Write every part into DIR'
$c -s o -l output -r -n '__fish_contains_opt join' -d 'Write the input into FILE'
$c -l relative-to -x -n 'not __fish_contains_opt verify join' -a '(__fish_complete_directories (commandline -ct))' -d "Keep each input's folders below BASE under DIR"
$c -l filter -x -n $numbered -a '(__fish_complete_command)' -d 'Pass every part through COMMAND'
$c -l remove-stale -n $numbered -d 'Remove the higher-numbered parts of an earlier run'
$c -l manifest -n "__fish_not_contain_opt verify join; and $numbered" -d 'Also write a checksum list of the parts'
# Checking or joining parts by their checksum list takes the place of a rule.
$c -l verify -n '__lattisaw_split_no_rule; and __fish_not_contain_opt manifest csv' -d 'Check the parts of checksum lists'
$c -l join -n '__lattisaw_split_no_rule; and __fish_not_contain_opt manifest csv' -d 'Write the input back from the parts of a checksum list'
$c -l force -n '__fish_contains_opt join' -d 'With --join, replace a file at the output name'
$c -s v -l verbose -d 'Print the path of each part as it is completed'
$c -s q -l quiet -d 'Show no progress'
$c -s h -l help -d 'Show the help and exit'
$c -l version -d 'Show the version and exit'
# The files to split (fish offers files by default), and standard input
# (not for checking or joining, which read checksum lists).
$c -a - -n "not $rule_value; and not __fish_contains_opt verify join" -d 'Read standard input'
