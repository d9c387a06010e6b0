#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every text of the window is translated in every language it ships:
#   translations_test.sh LUPDATE SOURCE-ROOT
# The translations are brought up to date with the sources in a scratch
# copy; a text left unfinished there is one the sources gained without its
# translation.
set -uo pipefail
lupdate=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for ts in "$root"/src/app/translations/*.ts; do
    copy="$work/$(basename "$ts")"
    cp "$ts" "$copy"
    "$lupdate" -silent -locations none -no-obsolete -I "$root/src" "$root/src/app" "$root/src/filelist" -ts "$copy" \
        >/dev/null || exit 2
    # The source of each message whose translation lupdate marks unfinished.
    missing=$(awk '/<source>/ { source = $0; sub(/^ *<source>/, "", source); sub(/<\/source>.*/, "", source) }
                   /<translation type="unfinished"/ { print "  " source }' "$copy")
    if [ -n "$missing" ]; then
        echo "$(basename "$ts"): texts without a translation:"
        echo "$missing"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "every text is translated"
exit "$failures"
