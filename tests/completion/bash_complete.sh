#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the words bash's completion offers for a command line, one per line
# and sorted:
#   bash_complete.sh COMPLETION-FILE 'command line'
# The line is split into words as bash splits it (at blanks, and around the
# "=" of a long option), the completion file is loaded after the helpers of
# the bash-completion package, and the command's completion function runs as
# the Tab key would run it.
set -uo pipefail
file=$1 line=$2
helpers=/usr/share/bash-completion/bash_completion
[ -r "$helpers" ] || { echo "bash_complete: $helpers is missing (package bash-completion)" >&2; exit 2; }

exec bash --norc --noprofile -c '
    source "$1" >/dev/null 2>&1
    source "$2" || exit 2
    COMP_LINE=$3
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<< "${COMP_LINE//=/ = }"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    spec=$(complete -p "${COMP_WORDS[0]}") || exit 2
    function=${spec#*-F }
    function=${function%% *}
    COMPREPLY=()
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]:-}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort -u
' bash_complete "$helpers" "$file" "$line"
