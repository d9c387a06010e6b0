#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test (headless).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
german_locale
build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)" --timeout 600

# The same suite once more under AddressSanitizer and UndefinedBehaviorSanitizer
# (the asan preset; LATTISAW_SANITIZE=0 skips it). The installed-tree checks
# run once, above.
if [ "${LATTISAW_SANITIZE:-1}" != 0 ]; then
    cmake --preset asan -S "$ROOT" >/dev/null
    cmake --build --preset asan --parallel "$(nproc)"
    ctest --preset asan --parallel "$(nproc)" --label-exclude install
fi
