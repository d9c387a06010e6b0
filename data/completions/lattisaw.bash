# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for lattisaw                             -*- shell-script -*-
# Installed as share/bash-completion/completions/lattisaw; uses the helpers
# of the bash-completion package.

_comp_lattisaw()
{
    local cur prev words cword
    _init_completion || return

    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir
            return
        fi
    done
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help --help-all -v --version' -- "$cur"))
        return
    fi
    # Files to split, or folders whose files are all added.
    _filedir
} &&
    complete -F _comp_lattisaw lattisaw

# ex: filetype=sh
