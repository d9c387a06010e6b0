#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the icon's PNG sizes from its drawings (needs rsvg-convert, Debian
# package librsvg2-bin). The PNGs are committed; run this after changing a
# drawing:
#   hicolor/scalable/apps/io.github.lattisaw.Lattisaw.svg   32 px and up (and installed as is)
#   src/icon-24.svg                                         22 and 24 px, on the 24 px grid
#   src/icon-16.svg                                         16 px, on the 16 px grid
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
name=io.github.lattisaw.Lattisaw
for size in 16 22 24 32 48 64 128 256; do
    case $size in
        16) drawing=src/icon-16.svg ;;
        22|24) drawing=src/icon-24.svg ;;
        *) drawing=hicolor/scalable/apps/$name.svg ;;
    esac
    mkdir -p "hicolor/${size}x${size}/apps"
    rsvg-convert --width "$size" --height "$size" --output "hicolor/${size}x${size}/apps/$name.png" "$drawing"
done
