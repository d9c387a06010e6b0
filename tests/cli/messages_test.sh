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
    # Each translation holds the places of its message, no more and no fewer
    # (of a message with a count: the last form those of the plural, and the
    # others no place the message lacks).
    wrong=$(msgattrib --translated --no-fuzzy --no-obsolete "$merged" | msgcat --no-wrap - | awk '
        function text(line) { sub(/^[^"]*"/, "", line); sub(/"$/, "", line); return line }
        function places(s,   out, i) { out = ""; for (i = 1; i <= 9; i++) if (index(s, "%" i)) out = out "%" i; return out }
        function within(have, want,   i) {
            for (i = 1; i <= 9; i++) if (index(have, "%" i) && !index(want, "%" i)) return 0
            return 1 }
        function check(   i, bad) {
            if (id == "") return
            bad = 0
            if (plural == "") bad = places(forms[0]) != places(id)
            else {
                bad = places(forms[count - 1]) != places(plural)
                for (i = 0; i < count; i++) if (!within(places(forms[i]), places(id plural))) bad = 1 }
            if (bad) print "  " substr(id, 1, 120) }
        /^msgid /        { check(); field = "id"; id = text($0); plural = ""; count = 0; next }
        /^msgid_plural / { field = "plural"; plural = text($0); next }
        /^msgstr/        { field = "form"; forms[count++] = text($0); next }
        /^"/ { if (field == "id") id = id text($0); else if (field == "plural") plural = plural text($0)
               else forms[count - 1] = forms[count - 1] text($0) }
        END { check() }')
    # After a colon the German messages go on about the file or its parts:
    # "sie" and "ihre" there are theirs, not the polite address "Sie", "Ihre".
    if [ "$name" = de.po ]; then
        polite=$(msgcat --no-wrap "$merged" | grep -E '^msgstr .*: (Sie|Ihre?[mnrs]?) ')
        if [ -n "$polite" ]; then
            echo "$name: the polite address where the file or its parts are meant:"
            echo "$polite"
            failures=$((failures + 1))
        fi
    fi
    if [ -n "$wrong" ]; then
        echo "$name: translations whose places differ from their message's:"
        echo "$wrong"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "every message is translated"
exit "$failures"
