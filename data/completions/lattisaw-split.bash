# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for lattisaw-split                       -*- shell-script -*-
# Installed as share/bash-completion/completions/lattisaw-split; uses the
# helpers of the bash-completion package.

_comp_lattisaw_split()
{
    local cur prev words cword split
    _init_completion -s || return

    # BEGIN option table (written from the program's: ninja update_completions)
    local -A rule_of=(
        [-l]=-l [--lines]=-l
        [-s]=-s [--string]=-s
        [-p]=-p [--blank-lines]=-p
        [-C]=-C [--line-bytes]=-C
        [-n]=-n [--number]=-n
        [-r]=-r [--regex]=-r
        [-k]=-k [--key]=-k
        [--key-match]=--key-match
    )
    local -A goes_with=(
        [--csv]="-l -C -n -r -k --key-match"
        [--digits]="-l -s -p -C -n -r"
        [--start]="-l -s -p -C -n -r"
        [--filter]="-l -s -p -C -n -r"
        [--manifest]="-l -s -p -C -n -r"
        [--remove-stale]="-l -s -p -C -n -r"
        [--max-files]="-k --key-match"
    )
    # END option table

    # What the words before this one chose: a rule (by its short name;
    # exactly one may be given) or checking or joining parts instead, the
    # options given that go with some rules only, an option still waiting
    # for its value, and "--".
    local i j word rule="" given="" csv="" mode="" wants="" last
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ $wants ]]; then
            wants=""
            continue
        fi
        [[ $word == -* && ${goes_with[${word%%=*}]-} ]] && given+=" ${word%%=*}"
        case $word in
            --)
                _filedir
                return
                ;;
            --lines | --string | --line-bytes | --number | --regex | --key | --key-match) rule=${rule_of[$word]} wants=value ;;
            --lines=* | --string=* | --line-bytes=* | --number=* | --regex=* | --blank-lines | --key=* | --key-match=*) rule=${rule_of[${word%%=*}]} ;;
            --header | --prefix | --digits | --start | --delimiter | --level | --threads | --max-files) wants=value ;;
            --compress) wants=compression ;;
            --csv) csv=1 ;;
            --verify | --join) mode=${word#--} ;;
            --output | --relative-to) wants=folder ;;
            --filter) wants=command ;;
            --*) ;;
            -?*)
                # Short options: grouped flags (-pv), a value attached (-l100)
                # or in the next word (-l 100).
                last=$((${#word} - 1))
                for ((j = 1; j <= last; j++)); do
                    case ${word:j:1} in
                        p) rule=-p ;;
                        [lsCnrk])
                            rule=-${word:j:1}
                            ((j == last)) && wants=value
                            break
                            ;;
                        t)
                            ((j == last)) && wants=value
                            break
                            ;;
                        o)
                            ((j == last)) && wants=folder
                            break
                            ;;
                    esac
                done
                ;;
        esac
    done

    # With --join, -o names the file the input goes to (or a folder).
    [[ $mode == join && $wants == folder ]] && wants=file
    if $split; then
        case $prev in
            --output) [[ $mode == join ]] && wants=file || wants=folder ;;
            --relative-to) wants=folder ;;
            --filter) wants=command ;;
            --compress) wants=compression ;;
            *) wants=value ;;
        esac
    fi
    case $wants in
        folder)
            _filedir -d
            return
            ;;
        file)
            _filedir
            return
            ;;
        command)
            COMPREPLY=($(compgen -c -- "$cur"))
            return
            ;;
        compression)
            COMPREPLY=($(compgen -W "gz zst xz" -- "$cur"))
            return
            ;;
        value) return ;; # a number, a text, a size, a pattern or a delimiter
    esac

    if [[ $cur == -* ]]; then
        local options
        case $mode in
            verify) options="-v --verbose -q --quiet" ;;
            join) options="-o --output --force -v --verbose -q --quiet" ;;
            *)
                # A rule only before one is given, and only one that goes with
                # every option given; an option only if it goes with the rule.
                local candidate option fits
                for candidate in -l --lines -s --string -p --blank-lines -C --line-bytes -n --number -r --regex \
                    -k --key --key-match --csv --header -t --delimiter --max-files --prefix --digits --start \
                    --filter --compress --level --threads --dry-run --json --remove-stale --manifest -o --output --relative-to \
                    -v --verbose -q --quiet -h --help --version -; do
                    if [[ ${rule_of[$candidate]-} ]]; then
                        [[ $rule ]] && continue
                        fits=1
                        for option in $given; do
                            [[ " ${goes_with[$option]} " == *" ${rule_of[$candidate]} "* ]] || fits=""
                        done
                        [[ $fits ]] || continue
                    elif [[ $rule && ${goes_with[$candidate]-} && " ${goes_with[$candidate]} " != *" $rule "* ]]; then
                        continue
                    fi
                    options+=" $candidate"
                done
                # Checking or joining parts takes the place of a rule.
                [[ $rule || $csv ]] || options+=" --verify --join"
                ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # Checking and joining read checksum lists.
    if [[ $mode ]]; then
        _filedir sha256
        return
    fi
    _filedir
} &&
    complete -F _comp_lattisaw_split lattisaw-split

# ex: filetype=sh
