#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bytes lattisaw-split reads to split one hour out of a log in order, with
# --sorted (the range's start found by seeking, reading stopped at its end)
# and without it: rchar of /proc/PID/io, which takes in the children a shell
# has waited for. The goal: with --sorted, at most that hour's bytes + 1 MiB.
#   bench/range_read.sh [--size SIZE] [--work DIR] [--no-build]
# SIZE (default 1G) and DIR (default bench/out) as bench/run.sh takes them;
# the log is run.sh's log.txt (made here when missing), the hour the one
# halfway through it. LATTISAW_SPLIT names the program to measure.
set -euo pipefail
BENCH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$BENCH/.." && pwd)"
BUILD="${LATTISAW_BUILD_DIR:-$ROOT/build}"
SIZE=1G
WORK="$BENCH/out"
BUILD_IT=1
while [ $# -gt 0 ]; do
    case "$1" in
        --size) SIZE="$2"; shift 2 ;;
        --work) WORK="$2"; shift 2 ;;
        --no-build) BUILD_IT=0; shift ;;
        *) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"; exit 2 ;;
    esac
done
SIZE_B=$(numfmt --from=iec "$SIZE")
BIN="${LATTISAW_SPLIT:-$BUILD/bin/lattisaw-split}"
if [ -z "${LATTISAW_SPLIT:-}" ] && [ "$BUILD_IT" = 1 ]; then
    [ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" --target lattisaw-split --parallel 2 >/dev/null
fi
mkdir -p "$WORK/data"
WORK="$(cd "$WORK" && pwd)"
GEN_BUILD="$WORK/gen-build"
cmake -S "$BENCH" -B "$GEN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$GEN_BUILD" --parallel 2 >/dev/null
LOG="$WORK/data/log.txt"
stamp="$(md5sum "$BENCH/gen_input.cpp" | cut -d' ' -f1) log $SIZE_B === CHECKPOINT === 0 SYNC POINT"
if [ ! -f "$LOG" ] || [ "$(cat "$LOG.stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "Making log.txt ..."
    "$GEN_BUILD/gen_input" log "$SIZE_B" '=== CHECKPOINT ===' 0 'SYNC POINT' >"$LOG.tmp"
    mv "$LOG.tmp" "$LOG"
    echo "$stamp" >"$LOG.stamp"
fi

# The hour halfway through the log.
first=$(head -c 19 "$LOG")
last=$(tail -n 1 "$LOG" | head -c 19)
middle=$(( ( $(date -u -d "${first}Z" +%s) + $(date -u -d "${last}Z" +%s) ) / 2 / 3600 * 3600 ))
since=$(date -u -d "@$middle" +%Y-%m-%dT%H:%M)
until=$(date -u -d "@$((middle + 3600))" +%Y-%m-%dT%H:%M)

OUT="$WORK/range-out"
measure() {  # what it reads, in bytes, with the given options
    rm -rf "$OUT"
    mkdir -p "$OUT"
    sync
    bash -c '"$@" >/dev/null; awk "/^rchar:/ { print \$2 }" /proc/$$/io' sh \
        "$BIN" -q -l 1000000000 --since "$since" --until "$until" "$@" -o "$OUT" "$LOG"
}
sorted=$(measure --sorted)
hour=$(stat -c %s "$OUT"/*)
plain=$(measure)
goal=$((hour + 1024 * 1024))
echo "log.txt: $(numfmt --to=iec "$(stat -c %s "$LOG")"), the hour $since to $until: $hour bytes"
echo "read with --sorted:    $sorted bytes ($(( sorted - hour )) more than the hour; goal at most $goal: $([ "$sorted" -le "$goal" ] && echo met || echo missed))"
echo "read without --sorted: $plain bytes"
