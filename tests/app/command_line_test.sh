#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# lattisaw's command line: --help and --version answer without a display,
# in the user's language (German from the built-in translation, Qt's own
# option texts from Qt's translations when installed), and a wrong option is
# refused.
#   command_line_test.sh LATTISAW VERSION
set -uo pipefail
program=$1
version=$2
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# No display of any kind, and the locale given by each call.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LC_MESSAGES -u LANGUAGE "$@"; }

out=$(run LANG=C.UTF-8 "$program" --version 2>&1) || fail "--version failed: $out"
[ "$out" = "lattisaw $version" ] || fail "--version prints '$out'"

out=$(run LANG=C.UTF-8 "$program" --help 2>&1) || fail "--help failed: $out"
for text in "Usage: " "[FILE...]" "Splits text files into numbered parts" "--version" "--help-all"; do
    grep -qF -- "$text" <<< "$out" || fail "--help lacks '$text'"
done

out=$(run LANG=de_DE.UTF-8 "$program" --help 2>&1) || fail "German --help failed: $out"
for text in "[DATEI...]" "Teilt Textdateien in nummerierte Teile" "Textdateien für die Liste"; do
    grep -qF -- "$text" <<< "$out" || fail "German --help lacks '$text'"
done
grep -qF "Splits text files" <<< "$out" && fail "German --help still shows the English text"
qt_de=$(find /usr/share/qt6/translations -name 'qtbase_de.qm' 2>/dev/null | head -1)
if [ -n "$qt_de" ]; then
    grep -qF "Optionen:" <<< "$out" || fail "German --help lacks Qt's own 'Optionen:'"
fi

out=$(run LANG=C.UTF-8 "$program" --version --no-such-option 2>&1) && fail "a wrong option is accepted"
grep -qF "no-such-option" <<< "$out" || fail "a wrong option is not named: $out"

[ $failures -eq 0 ] && echo "the command line answers"
exit $((failures > 0))
