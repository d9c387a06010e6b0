#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The shell completions of lattisaw-split and lattisaw, tried in one shell:
#   completion_test.sh bash|zsh|fish COMPLETIONS-FOLDER
# Each case types a command line in a folder of a few files and folders and
# checks what a Tab offers. Exit status 77 (skipped) when the shell, or for
# bash the bash-completion package, is not installed.
set -uo pipefail
shell=$1
completions=$(cd "$2" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

case $shell in
    bash) [ -r /usr/share/bash-completion/bash_completion ] || { echo "bash-completion is not installed"; exit 77; } ;;
    zsh | fish) command -v "$shell" >/dev/null || { echo "$shell is not installed"; exit 77; } ;;
    *) echo "usage: $0 bash|zsh|fish FOLDER" >&2; exit 2 ;;
esac

rules="--lines --string --blank-lines --line-bytes --number --regex --key --key-match --every"
others="--bom --compress --delimiter --digits --dry-run --filter --header --help --json --level --manifest --name --output --prefix --relative-to --remove-stale --since --sorted --start --threads --time-format --time-match --timezone --until --version --year"

# line | how (same: exactly these; has; lacks) | words
cases=$(cat <<EOF2
lattisaw-split --l|same|--level --lines --line-bytes
lattisaw-split -|has|-l -s -p -C -n -r -o -v -q --lines --regex --output --filter --dry-run
lattisaw-split -l 5 --|has|$others --csv --quiet --verbose --line-bytes --key --key-match
lattisaw-split -l 5 --|lacks|--lines --string --blank-lines --number --regex
lattisaw-split -l 5 -C 9 --|has|--key --key-match --compressed-size
lattisaw-split -C 9 --|has|--lines --compressed-size
lattisaw-split -s x --|lacks|$rules
lattisaw-split -pv --|lacks|$rules --csv
lattisaw-split -pv --|has|$others
lattisaw-split -l100 --s|same|--since --sorted --start
lattisaw-split --csv -|lacks|-s -p --string --blank-lines
lattisaw-split --csv -|has|-l -C -n -r -k -t --lines --delimiter --key --key-match
lattisaw-split -k 2 --|has|--max-files --buckets --delimiter --csv --prefix --header --dry-run --manifest --name --lines --line-bytes
lattisaw-split -k 2 --|lacks|--string --blank-lines --number --regex --key-match --filter --remove-stale --compressed-size
lattisaw-split -k 2 -l 3 --|has|--line-bytes --digits --start
lattisaw-split --key-match=x --|has|--max-files
lattisaw-split --every 1h --|has|--max-files --bom --name --timezone
lattisaw-split --every 1h --|lacks|--buckets --digits --start --compressed-size --manifest --filter
lattisaw-split -vk2 --|lacks|--string --key-match --filter
lattisaw-split --remove-stale -|lacks|-k --key --key-match
lattisaw-split --remove-stale -|has|-l -p -C
lattisaw-split --max-files 5 -|lacks|-s -p -n -r --string
lattisaw-split --max-files 5 -|has|-k --key --key-match --csv
lattisaw-split -k |same|
lattisaw-split --key-match |same|
lattisaw-split --every 1h --|lacks|$rules --digits --start --filter --manifest
lattisaw-split --every 1h --|has|--since --until --timezone --max-files
lattisaw-split -n 4 --|lacks|--since --until
lattisaw-split --since x -|lacks|-n --number
lattisaw-split --every |same|
lattisaw-split -l 2 --since |same|
lattisaw-split -k 1 --max-files |same|
lattisaw-split --d|same|--delimiter --digits --dry-run
lattisaw-split -p --threads |same|
lattisaw-split --csv -t |same|
lattisaw-split --csv --delimiter |same|
lattisaw-split -p --compress |same|gz xz zst
lattisaw-split -p --compress=z|same|zst
lattisaw-split -p --bom |same|first keep none
lattisaw-split -k 1 --buckets |same|
lattisaw-split -p --name |same|
lattisaw-split -p --level |same|
lattisaw-split --regex=x --|lacks|$rules
lattisaw-split -o |same|dir1 dir2
lattisaw-split -p --output=d|same|dir1 dir2
lattisaw-split -p -vo |same|dir1 dir2
lattisaw-split -p -o out --relative-to |same|dir1 dir2
lattisaw-split -p --relative-to=d|same|dir1 dir2
lattisaw-split --filter gzi|has|gzip
lattisaw-split --filter gzi|lacks|a.txt
lattisaw-split -s |same|
lattisaw-split -l |same|
lattisaw-split --lines=4 |has|a.txt b.log dir1 dir2
lattisaw-split -p -|has|-
lattisaw-split -p -- -|has|-x.txt
lattisaw-split -p -- -|lacks|--output -o
lattisaw-split --|has|--verify --join --manifest
lattisaw-split --verify --|lacks|$rules --manifest --compress --force --output
lattisaw-split --verify --|has|--verbose --quiet
lattisaw-split --join --|has|--force --output
lattisaw-split --verify |has|l.parts.sha256 dir1 dir2
lattisaw-split --verify |lacks|-
lattisaw-split --join -o |has|a.txt dir1 dir2
lattisaw --h|same|--help --help-all
lattisaw -|has|-h -v --version
lattisaw d|same|dir1 dir2
lattisaw a|same|a.txt
EOF2
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
touch a.txt b.log ./-x.txt l.parts.sha256 && mkdir dir1 dir2

# What each line offers, as "@@ LINE" and the words, sorted, one per line
# (folders without their "/", a value's option prefix and fish's
# descriptions cut off). zsh answers every line in one session.
mapfile -t lines < <(cut -d'|' -f1 <<< "$cases" | awk '!seen[$0]++')
answers=$(
    if [ "$shell" = zsh ]; then
        "$here/zsh_complete.zsh" "$completions" "${lines[@]}"
    else
        for line in "${lines[@]}"; do
            echo "@@ $line"
            command=${line%% *}
            if [ "$shell" = bash ]; then
                "$here/bash_complete.sh" "$completions/$command.bash" "$line"
            else
                fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$completions/$command.fish" "$line"
            fi
        done
    fi | sed -e '/^@@ /!{s/\t.*//; s|^--[a-z-]*=||; s|/$||}'
) || { echo "$shell did not answer"; exit 1; }

offered() {
    awk -v want="@@ $1" '$0 == want { on = 1; next } /^@@ / { on = 0 } on' <<< "$answers" | LC_ALL=C sort -u
}

failures=0
while IFS='|' read -r line how words; do
    got=$(offered "$line")
    read -ra list <<< "$words"
    case $how in
        same)
            want=$( ((${#list[@]})) && printf '%s\n' "${list[@]}" | LC_ALL=C sort -u)
            if [ "$got" != "$want" ]; then
                echo "'$line' offers [$(echo $got)], expected [$(echo $want)]"
                failures=$((failures + 1))
            fi
            ;;
        has | lacks)
            for word in "${list[@]}"; do
                if grep -qxF -- "$word" <<< "$got"; then
                    [ "$how" = has ] || { echo "'$line' offers $word"; failures=$((failures + 1)); }
                else
                    [ "$how" = lacks ] || { echo "'$line' does not offer $word"; failures=$((failures + 1)); }
                fi
            done
            ;;
    esac
done <<< "$cases"

[ $failures -eq 0 ] && echo "$shell: every case passed"
exit $((failures > 0))
