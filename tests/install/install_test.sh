#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An installation into a temporary prefix, checked as a distribution would:
#   install_test.sh BUILD-FOLDER VERSION [LOAD-SAMPLES-TEST]
# The files are where the freedesktop and Debian conventions put them, the
# desktop entry and the AppStream metainfo pass their validators, the manual
# pages read cleanly, the completions parse, the programs carry no RUNPATH
# and run (--version needs no display). With the window's sample test given,
# the installed samples are loaded by a user who cannot write the prefix.
set -uo pipefail
build=$(cd "$1" && pwd)
version=$2
samples_test=${3:-}

for tool in desktop-file-validate appstreamcli man readelf; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done

work=$(mktemp -d)
prefix=$work/prefix
cleanup() {
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

app_id=io.github.lattisaw.Lattisaw
gui=0
[ -e "$prefix/bin/lattisaw" ] && gui=1
expected=(
    bin/lattisaw-split
    share/man/man1/lattisaw-split.1.gz
    share/bash-completion/completions/lattisaw-split
    share/zsh/vendor-completions/_lattisaw-split
    share/fish/vendor_completions.d/lattisaw-split.fish
    share/doc/lattisaw/copyright
    share/doc/lattisaw/changelog.gz
    share/lattisaw/samples/web-server.log
    share/locale/de/LC_MESSAGES/lattisaw.mo
)
if [ $gui -eq 1 ]; then
    expected+=(
        share/applications/$app_id.desktop
        share/metainfo/$app_id.metainfo.xml
        share/icons/hicolor/scalable/apps/$app_id.svg
        share/man/man1/lattisaw.1.gz
        share/bash-completion/completions/lattisaw
        share/zsh/vendor-completions/_lattisaw
        share/fish/vendor_completions.d/lattisaw.fish
    )
    for size in 16 22 24 32 48 64 128 256; do
        png=share/icons/hicolor/${size}x${size}/apps/$app_id.png
        expected+=("$png")
        # The PNG's own width and height (big-endian at bytes 16 and 20).
        dims=$(od -An -tu1 -j16 -N8 "$prefix/$png" 2>/dev/null | awk '{print $3*256+$4 "x" $7*256+$8}')
        [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
    done
fi
for path in "${expected[@]}"; do
    [ -f "$prefix/$path" ] || fail "$path is not installed"
done
[ -e "$prefix/bin/Samples" ] && fail "samples are still installed beside the program"

if [ $gui -eq 1 ]; then
    desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
    # Pedantic notes are allowed (the id's capital letter is the app id as chosen).
    appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
    newest=$(grep -o '<release version="[^"]*"' "$prefix/share/metainfo/$app_id.metainfo.xml" | head -1 | cut -d'"' -f2)
    [ "$newest" = "$version" ] || fail "the metainfo's newest release is $newest, the program's version $version"
fi

# Manual pages: formatted without a warning, naming their program.
for page in "$prefix"/share/man/man1/*.1.gz; do
    name=$(basename "$page" .1.gz)
    text=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$work/man.err")
    [ -s "$work/man.err" ] && fail "man warns about $name: $(cat "$work/man.err")"
    grep -q "^NAME" <<< "$text" && grep -q "$name" <<< "$text" || fail "the manual page of $name is empty"
    grep -q "SEE ALSO" <<< "$text" || fail "the manual page of $name has no SEE ALSO"
done

# Completions parse in their shells.
for file in "$prefix"/share/bash-completion/completions/*; do
    bash -n "$file" || fail "bash cannot read $file"
done
if command -v zsh >/dev/null; then
    for file in "$prefix"/share/zsh/vendor-completions/*; do zsh -n "$file" || fail "zsh cannot read $file"; done
fi
if command -v fish >/dev/null; then
    for file in "$prefix"/share/fish/vendor_completions.d/*; do fish -n "$file" || fail "fish cannot read $file"; done
fi

# The programs: no search path of their own (so none into the build tree),
# and they run without a display.
for program in "$prefix"/bin/*; do
    readelf -d "$program" | grep -E 'R(UN)?PATH' && fail "${program##*/} has a RUNPATH"
done
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/lattisaw-split" --version)" = "lattisaw-split $version" ] ||
    fail "lattisaw-split --version"
# Its messages come from the prefix's own share/locale, as a German user asks.
german=$(LC_ALL=C.UTF-8 LANGUAGE=de "$prefix/bin/lattisaw-split" --help | head -1)
[ "$german" = "Aufruf: lattisaw-split REGEL [OPTIONEN] DATEI..." ] || fail "lattisaw-split --help in German: $german"
if [ $gui -eq 1 ]; then
    [ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/lattisaw" --version 2>&1)" = "lattisaw $version" ] ||
        fail "lattisaw --version without a display"
fi

# The installed samples, loaded by someone who cannot write the prefix: as
# root that is the user nobody, otherwise the prefix is made read-only.
if [ -n "$samples_test" ]; then
    run=()
    if [ "$(id -u)" -eq 0 ]; then
        if command -v runuser >/dev/null && id nobody >/dev/null 2>&1; then
            run=(runuser -u nobody --)
        else
            echo "no user nobody to load the samples as"
            samples_test=""
        fi
    else
        chmod -R a-w "$prefix"
    fi
    if [ -n "$samples_test" ]; then
        mkdir -m 700 "$work/run"
        [ ${#run[@]} -eq 0 ] || chown nobody "$work/run"
        "${run[@]}" env LATTISAW_INSTALLED_PREFIX="$prefix" QT_QPA_PLATFORM=offscreen TMPDIR=/tmp \
            XDG_RUNTIME_DIR="$work/run" \
            "$samples_test" installedTree >"$work/samples.log" 2>&1 || { cat "$work/samples.log"; fail "loading the installed samples"; }
        grep -q "^PASS   : LoadSamplesTest::installedTree" "$work/samples.log" || { cat "$work/samples.log"; fail "the samples test did not run"; }
    fi
fi

[ $failures -eq 0 ] && echo "the installation is complete"
exit $((failures > 0))
