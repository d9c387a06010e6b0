# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the README's commands: install what is missing, then build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LATTISAW_BUILD_DIR:-$ROOT/build}"

PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libicu-dev
          libcli11-dev libgtest-dev libre2-dev libssl-dev libxxhash-dev fonts-liberation
          # compressed input and parts, and the tools the tests read them back with
          libisal-dev libdeflate-dev libzstd-dev liblzma-dev libbz2-dev zlib1g-dev zstd xz-utils bzip2
          # translations (Qt Linguist's CMake functions and tools, Qt's own German texts)
          qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
          # the messages of the engine and of lattisaw-split (msgfmt, xgettext), and a
          # German locale to try them in as a user has it
          gettext locales
          # manual pages, and the checks of the installed tree and of the Debian package
          help2man man-db desktop-file-utils appstream dpkg-dev lintian
          # the shells whose completions the tests try
          bash-completion zsh fish)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The German locale, made when missing and allowed (as root, as CI runs):
# the tests of the messages also try them as a user with LANG=de_DE.UTF-8
# gets them, and skip that where the locale is not there.
german_locale() {
    locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8' && return 0
    [ "$(id -u)" -eq 0 ] || return 0
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "de_DE.UTF-8 could not be made; its tests are skipped"
}

build() {
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" --parallel "$(nproc)"
}
