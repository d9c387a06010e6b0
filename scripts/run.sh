#!/usr/bin/env bash
# Installs what is missing, builds, and opens the window.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
build
exec "$BUILD/bin/lattisaw" "$@"
