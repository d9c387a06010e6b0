#!/usr/bin/env zsh
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the matches zsh's completion offers for command lines:
#   zsh_complete.zsh FOLDER 'command line'...
# For each line: a line "@@ " and the command line, then the matches, sorted,
# one per line. FOLDER holds the completion functions (first in fpath). Each
# line is typed into one interactive zsh on a pseudo-terminal, followed by a
# Tab; compadd is wrapped so that every match it adds is also printed.
emulate -L zsh
zmodload zsh/zpty || exit 2
local folder=$1 line=""
shift

zpty shell zsh -f -i || exit 2
zpty -w shell "PS1=''; PS2=''; bindkey -e; fpath=(${(q)folder} \$fpath)"
zpty -w shell 'autoload -Uz compinit; compinit -u -D'
zpty -w shell "zstyle ':completion:*' list-grouped false; zstyle ':completion:*' menu no"
# The quotes split the marker, so the echo of this definition does not look like a match.
zpty -w shell 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-[OAD]* ]]; then builtin compadd "$@"; return; fi
  local -a hits; builtin compadd -O hits "$@"
  local h; for h in $hits; do print -r -- "MA""TCH:$h"; done
  builtin compadd "$@"
}'

# Reads the shell's output up to a line holding the marker; the matches seen
# on the way go into $matches.
local -a matches
read_until() {
  local out
  local -i waits=0
  while (( waits < 200 )); do
    if zpty -r -t shell out; then
      [[ $out == *$1* ]] && return 0
      [[ $out == *MATCH:* ]] && matches+=("${${out#*MATCH:}%%$'\r'*}")
    else
      (( waits++ ))
      sleep 0.05
    fi
  done
  print -u2 "zsh_complete: no answer for: $line"
  exit 2
}

zpty -w shell 'print -r -- READY-$((6*7))'
read_until READY-42
for line in "$@"; do
  matches=()
  # The line and a Tab; then Ctrl-U clears it and a command marks the end.
  zpty -w -n shell "$line"$'\t'
  sleep 0.1
  zpty -w shell $'\025print -r -- END-$((6*7))'
  read_until END-42
  print -r -- "@@ $line"
  matches=(${(ou)matches:#})
  (( $#matches )) && print -rl -- $matches
done
zpty -d shell
