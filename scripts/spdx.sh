#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Adds the licence identifier line to every tracked source file that lacks
# it: C++ (.cpp .h .hpp), CMake (CMakeLists.txt, .cmake), shell (.sh, or a
# shell shebang, or a zsh completion's #compdef line) and Python (.py, or a
# python shebang). A shebang or #compdef line, and in Python an encoding line
# after it, stay first. Running it again changes nothing.
#
#   scripts/spdx.sh           add the line where it is missing
#   scripts/spdx.sh --check   only list the files that lack it (exit 1 if any)
set -euo pipefail

LICENSE_ID="GPL-3.0-or-later"
TAG="SPDX-License-Identifier"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

check_only=0
case "${1:-}" in
    --check) check_only=1 ;;
    "") ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

# The comment leader for a file, or nothing when it is not a source file.
leader_of() {
    local path="$1" first
    case "$path" in
        *.cpp|*.h|*.hpp) echo "//"; return ;;
        */CMakeLists.txt|CMakeLists.txt|*.cmake) echo "#"; return ;;
        *.sh|*.py|*.bash|*.zsh|*.fish) echo "#"; return ;;
    esac
    case "${path##*/}" in
        *.*) return ;;  # another kind of file with an extension
    esac
    IFS= read -r first < "$ROOT/$path" || true
    case "$first" in
        '#!'*sh*|'#!'*python*|'#compdef '*) echo "#" ;;
    esac
}

# How many leading lines must stay above the identifier.
kept_lines() {
    local path="$1" line1 line2
    { IFS= read -r line1 || true; IFS= read -r line2 || true; } < "$ROOT/$path"
    local n=0
    # A zsh completion function names its command on its first line.
    [[ "$line1" == '#!'* || "$line1" == '#compdef '* ]] && n=1
    # PEP 263: an encoding declaration must stay on line 1 or 2.
    if [[ $n -eq 1 && "$line2" =~ ^[[:space:]]*#.*coding[:=] ]]; then
        n=2
    elif [[ $n -eq 0 && "$line1" =~ ^[[:space:]]*#.*coding[:=] ]]; then
        n=1
    fi
    echo "$n"
}

missing=0
cd "$ROOT"
while IFS= read -r -d '' path; do
    [ -f "$path" ] && [ ! -L "$path" ] || continue
    leader="$(leader_of "$path")"
    [ -n "$leader" ] || continue
    # Already tagged (the identifier is looked for near the top only).
    if head -n 5 -- "$path" | grep -q "$TAG:"; then
        continue
    fi
    missing=1
    if [ $check_only -eq 1 ]; then
        echo "$path"
        continue
    fi
    keep="$(kept_lines "$path")"
    tmp="$(mktemp "$path.spdx.XXXXXX")"
    trap 'rm -f -- "$tmp"' EXIT
    {
        # awk ends the kept lines with a line end even where the file has none.
        awk -v k="$keep" 'NR <= k' "./$path"
        printf '%s %s: %s\n' "$leader" "$TAG" "$LICENSE_ID"
        tail -n +"$((keep + 1))" -- "$path"
    } > "$tmp"
    chmod --reference="$path" "$tmp"
    mv -- "$tmp" "$path"
    trap - EXIT
    echo "tagged $path"
done < <(git ls-files -z -- . ':!:assets/Samples')

if [ $check_only -eq 1 ]; then
    exit $missing
fi
exit 0
