# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for lattisaw-split                       -*- shell-script -*-
# Installed as share/bash-completion/completions/lattisaw-split; uses the
# helpers of the bash-completion package.

_comp_lattisaw_split()
{
    local cur prev words cword split
    _init_completion -s || return

    # What the words before this one chose: a rule (exactly one may be
    # given) or checking or joining parts instead, an option still waiting
    # for its value, and "--".
    local i j word rule="" keyed="" csv="" cuts="" mode="" wants="" last
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ $wants ]]; then
            wants=""
            continue
        fi
        case $word in
            --)
                _filedir
                return
                ;;
            --string | --string=* | --blank-lines) cuts=1 ;;& # and on to the rule
            --key | --key=* | --key-match | --key-match=*) keyed=1 ;;& # and on to the rule
            --lines | --string | --line-bytes | --number | --regex | --key | --key-match) rule=1 wants=value ;;
            --lines=* | --string=* | --line-bytes=* | --number=* | --regex=* | --blank-lines | --key=* | --key-match=*) rule=1 ;;
            --header | --prefix | --digits | --start | --delimiter | --level | --max-files) wants=value ;;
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
                        p) rule=1 cuts=1 ;;
                        [lsCnrk])
                            rule=1
                            [[ ${word:j:1} == s ]] && cuts=1
                            [[ ${word:j:1} == k ]] && keyed=1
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
                options="--header -t --delimiter --prefix --compress --level --dry-run -o --output --relative-to
                    -v --verbose -q --quiet -h --help --version -"
                # A file for each key has no numbers, no stale parts, no filter
                # and no checksum list; --max-files bounds only its files.
                if [[ $keyed ]]; then
                    options="--max-files $options"
                else
                    options="--digits --start --filter --remove-stale --manifest $options"
                    [[ $rule ]] || options="--max-files $options"
                fi
                # Records are counted and cut whole: -s and -p, which cut inside
                # lines, and --csv do not go together.
                [[ $cuts ]] || options="--csv $options"
                if [[ ! $rule ]]; then
                    options="-l --lines -C --line-bytes -n --number -r --regex -k --key --key-match $options"
                    [[ $csv ]] || options="-s --string -p --blank-lines $options"
                    [[ $csv ]] || options="--verify --join $options"
                fi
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
