#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build folder and shows what lintian says
# about it. With --install (as root, on a machine you can spare) it also
# installs the package with apt-get, tries the installed programs, removes it
# again with everything apt-get installed along with it, and checks that no
# file is left behind.
#   scripts/check-deb.sh [--install]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install=0
case "${1:-}" in
    --install) install=1 ;;
    "") ;;
    *) echo "usage: $0 [--install]" >&2; exit 2 ;;
esac

out="$BUILD/package"
rm -rf "$out"
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/lattisaw_*.deb)
echo "== $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
echo "== lintian (errors, warnings, notes and pedantic remarks)"
lintian --display-info --pedantic "$deb" 2>&1 | grep -v "running with root privileges" || true
[ $install -eq 1 ] || exit 0

[ "$(id -u)" -eq 0 ] || { echo "--install needs root" >&2; exit 2; }
dpkg-query -W lattisaw >/dev/null 2>&1 && { echo "lattisaw is installed already" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What the system holds before: packages, and the files apt and dpkg manage.
snapshot() {
    dpkg-query -W -f='${Package}\n' | sort >"$work/packages.$1"
    find /usr /etc /opt /var/lib/dpkg/info -xdev 2>/dev/null | sort >"$work/files.$1"
}
snapshot before

echo "== apt-get install $deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
comm -13 "$work/packages.before" <(dpkg-query -W -f='${Package}\n' | sort) >"$work/added"
echo "installed: $(tr '\n' ' ' <"$work/added")"

failures=0
try() {
    if "$@" >"$work/try.log" 2>&1; then
        echo "ok: $*"
    else
        echo "FAIL: $*"
        sed 's/^/    /' "$work/try.log"
        failures=$((failures + 1))
    fi
}
try env -u DISPLAY lattisaw --version
try env -u DISPLAY lattisaw-split --version
try sh -c 'cd "$1" && printf "a\nb\nc\n" >in.txt && lattisaw-split -l 2 -q in.txt && test -f in-0002.txt' sh "$work"
try man -w lattisaw lattisaw-split
try desktop-file-validate /usr/share/applications/io.github.lattisaw.Lattisaw.desktop
try appstreamcli validate --no-net /usr/share/metainfo/io.github.lattisaw.Lattisaw.metainfo.xml
try test -f /usr/share/lattisaw/samples/web-server.log
try grep -q "io.github.lattisaw.Lattisaw.desktop" /usr/share/applications/mimeinfo.cache

echo "== apt-get purge $(tr '\n' ' ' <"$work/added")"
# shellcheck disable=SC2046
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq $(cat "$work/added") >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
snapshot after
if ! diff "$work/packages.before" "$work/packages.after" >/dev/null; then
    echo "FAIL: the installed packages differ:"
    diff "$work/packages.before" "$work/packages.after" | sed 's/^/    /'
    failures=$((failures + 1))
fi
if diff "$work/files.before" "$work/files.after" >"$work/files.diff"; then
    echo "ok: no file left behind, none missing"
else
    echo "FAIL: the files differ after the removal:"
    sed 's/^/    /' "$work/files.diff"
    failures=$((failures + 1))
fi
grep -q "io.github.lattisaw.Lattisaw" /usr/share/applications/mimeinfo.cache 2>/dev/null &&
    { echo "FAIL: the desktop database still names the program"; failures=$((failures + 1)); }
exit $((failures > 0))
