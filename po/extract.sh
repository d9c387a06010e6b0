#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Extracts the messages of the engine and of lattisaw-split into a template:
#   extract.sh SOURCE-ROOT OUTPUT.pot
# (the keywords are those of src/split/i18n.h). The window's own texts are
# Qt's (src/app/translations).
set -euo pipefail
root=$1
output=$2
cd "$root"
find src/split src/cli -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) | LC_ALL=C sort >"$output.files"
trap 'rm -f "$output.files"' EXIT
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=_ --keyword=N_ --keyword=_n:1,2 \
    --add-comments=TRANSLATORS: --add-location=file --sort-by-file --no-wrap --package-name=lattisaw \
    --msgid-bugs-address="${LATTISAW_BUGS_ADDRESS:-support@lattisaw.example}" --files-from="$output.files" --output="$output"
# No date in the template, so that it changes only with the messages.
sed -i '/^"POT-Creation-Date: /d' "$output"
