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
        [--every]=--every
    )
    local -A goes_with=(
        [--csv]="-l -C -n -r -k --key-match --every"
        [--digits]="-l -s -p -C -n -r -k --key-match"
        [--start]="-l -s -p -C -n -r -k --key-match"
        [--filter]="-l -s -p -C -n -r"
        [--manifest]="-l -s -p -C -n -r -k --key-match"
        [--remove-stale]="-l -s -p -C -n -r"
        [--max-files]="-k --key-match --every"
        [--since]="-l -s -p -C -r -k --key-match --every"
        [--until]="-l -s -p -C -r -k --key-match --every"
        [-l]="-C -k --key-match"
        [--lines]="-C -k --key-match"
        [-C]="-l -k --key-match"
        [--line-bytes]="-l -k --key-match"
        [--compressed-size]="-C"
        [--buckets]="-k --key-match"
    )
    # END option table

    # What the words before this one chose: a rule (by its short name; one,
    # except that -l and -C go together and with -k or --key-match, the rule
    # being then the later of -l, -C, a key rule) or checking or joining
    # parts instead, the options given that go with some rules only, an
    # option still waiting for its value, and "--".
    local i j word rule="" given="" csv="" mode="" wants="" last
    _comp_lattisaw_split_rule()
    {
        local -A rank=([-l]=1 [-C]=2 [-k]=3 [--key-match]=3)
        [[ ! $rule || ${rank[$1]-0} -gt ${rank[$rule]-0} ]] && rule=$1
    }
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
            --lines | --string | --line-bytes | --number | --regex | --key | --key-match | --every)
                _comp_lattisaw_split_rule "${rule_of[$word]}"
                wants=value
                ;;
            --lines=* | --string=* | --line-bytes=* | --number=* | --regex=* | --blank-lines | --key=* | --key-match=* | --every=*)
                _comp_lattisaw_split_rule "${rule_of[${word%%=*}]}"
                ;;
            --header | --prefix | --digits | --start | --delimiter | --level | --threads | --max-files | --buckets | --name | --since | \
                --until | --timezone | --year | --time-format | --time-match) wants=value ;;
            --compress) wants=compression ;;
            --bom) wants=bom ;;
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
                        p) _comp_lattisaw_split_rule -p ;;
                        [lsCnrk])
                            _comp_lattisaw_split_rule "-${word:j:1}"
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
            --bom) wants=bom ;;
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
        bom)
            COMPREPLY=($(compgen -W "keep first none" -- "$cur"))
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
                # A rule only before one is given (or one that goes with it
                # as a limit), and only one that goes with every option
                # given; an option only if it goes with the rule.
                local candidate option fits
                for candidate in -l --lines -s --string -p --blank-lines -C --line-bytes -n --number -r --regex \
                    -k --key --key-match --every --csv --header -t --delimiter --max-files --buckets --prefix --digits \
                    --start --name --since --until --sorted --timezone --year --time-format --time-match \
                    --filter --compress --level --threads --compressed-size --bom --dry-run --json --remove-stale \
                    --manifest -o --output --relative-to -v --verbose -q --quiet -h --help --version -; do
                    if [[ ${rule_of[$candidate]-} ]]; then
                        if [[ $rule ]]; then
                            [[ " ${goes_with[$candidate]-} " == *" $rule "* ||
                                " ${goes_with[$rule]-} " == *" ${rule_of[$candidate]} "* ]] || continue
                        fi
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
