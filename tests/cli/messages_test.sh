#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every message of the engine and of lattisaw-split has a translation in
# every language it ships, with the same %1 ... %9 places:
#   messages_test.sh SOURCE-ROOT
# The messages are extracted from the sources afresh, so a message added
# without its translation (or changed since) is named here.
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/po/extract.sh" "$root" "$work/lattisaw.pot" || exit 2

# The first line of each message's msgid in a catalogue.
msgids() {
    awk '/^msgid / { on = 1; text = ""; sub(/^msgid /, "") }
         /^msgstr|^msgid_plural/ { if (on && text != "") print "  " substr(text, 1, 120); on = 0 }
         on && /^"/ { line = $0; gsub(/^"|"$/, "", line); if (text == "") text = line }' "$1"
}

failures=0
for po in "$root"/po/*.po; do
    name=$(basename "$po")
    merged="$work/$name"
    msgmerge --quiet --no-fuzzy-matching --no-location "$po" "$work/lattisaw.pot" -o "$merged" || exit 2
    missing=$( { msgattrib --untranslated --no-obsolete "$merged"; msgattrib --only-fuzzy --no-obsolete "$merged"; } |
               msgids /dev/stdin)
    if [ -n "$missing" ]; then
        echo "$name: messages without a translation:"
        echo "$missing"
        failures=$((failures + 1))
    fi
    # Each translation holds the places of its message, no more and no fewer.
    wrong=$(msgattrib --translated --no-fuzzy --no-obsolete "$merged" | msgexec -i - sh -c '
        [ -n "$MSGEXEC_MSGID" ] || exit 0
        want=$(printf "%s" "$MSGEXEC_MSGID" | grep -o "%[1-9]" | sort -u | tr -d "\n")
        have=$(grep -o "%[1-9]" | sort -u | tr -d "\n")
        [ "$want" = "$have" ] || printf "  %s (places %s, translated %s)\n" "$(printf "%s" "$MSGEXEC_MSGID" | head -1)" "$want" "$have"')
    if [ -n "$wrong" ]; then
        echo "$name: translations whose places differ from their message's:"
        echo "$wrong"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "every message is translated"
exit "$failures"
