#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: CPack builds it from the build folder, lintian finds
# no error in it, its control fields and its files are those of an
# installation under /usr, and its programs carry no RUNPATH.
#   package_test.sh BUILD-FOLDER
# Exit status 77 (skipped) when cpack, dpkg-shlibdeps or lintian is missing.
set -uo pipefail
build=$(cd "$1" && pwd)

for tool in cpack dpkg-deb dpkg-shlibdeps lintian readelf; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack could not build the package"
    exit 1
fi
debs=("$work"/lattisaw_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no lattisaw_*.deb"; exit 1; }
deb=${debs[0]}
echo "package: ${deb##*/}"

# lintian: no error; warnings and notes are shown.
lintian --info "$deb" >"$work/lintian.log" 2>&1
grep -v "running with root privileges" "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = lattisaw ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Homepage)" ] || fail "no Homepage"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# Found by dpkg-shlibdeps from the programs' libraries.
for library in libc6 libstdc++6 libicu libqt6core6 libqt6widgets6 libssl3; do
    grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done

mkdir "$work/root"
dpkg-deb --extract "$deb" "$work/root"
for path in usr/bin/lattisaw usr/bin/lattisaw-split \
    usr/share/applications/io.github.lattisaw.Lattisaw.desktop \
    usr/share/metainfo/io.github.lattisaw.Lattisaw.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/io.github.lattisaw.Lattisaw.svg \
    usr/share/icons/hicolor/48x48/apps/io.github.lattisaw.Lattisaw.png \
    usr/share/man/man1/lattisaw.1.gz usr/share/man/man1/lattisaw-split.1.gz \
    usr/share/bash-completion/completions/lattisaw-split \
    usr/share/zsh/vendor-completions/_lattisaw-split \
    usr/share/fish/vendor_completions.d/lattisaw-split.fish \
    usr/share/doc/lattisaw/copyright usr/share/doc/lattisaw/changelog.gz \
    usr/share/lattisaw/samples/web-server.log usr/share/locale/de/LC_MESSAGES/lattisaw.mo; do
    [ -f "$work/root/$path" ] || fail "the package lacks /$path"
done
outside=$(cd "$work/root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"
for program in "$work"/root/usr/bin/*; do
    readelf -d "$program" | grep -qE 'R(UN)?PATH' && fail "${program##*/} has a RUNPATH"
done

[ $failures -eq 0 ] && echo "the package is complete"
exit $((failures > 0))
