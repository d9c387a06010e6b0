#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/scan/run.sh: times the folder scan against find on the same tree.
#
# Usage: bench/scan/run.sh [options]
#   --files N     files in the test tree (default 100000; 1,101 folders hold them)
#   --rounds N    timed rounds (default 7); the order of the two programs alternates
#   --work DIR    where the tree is made (default bench/out/scan, which git ignores);
#                 it is kept for the next run and made again when N changes
#   --no-build    time the driver as it is
#   -h, --help    print this and exit
#
# Environment: LATTISAW_BUILD_DIR, the project's build folder (default build/); the
# target lattisaw-scan-bench is built there (configured first if the folder is new).
#
# Two cases, each on a warm page cache (one untimed run of each first):
#   all   the scan with "*.*"     vs  find TREE -type f
#   txt   the scan with "*.txt"   vs  find TREE -type f -iname '*.txt'
# Both print every path (to /dev/null); the scan runs on a worker thread and hands
# its paths over in batches, as in the window. Before timing, the two must find the
# same number of files. Prints the median wall time of each and the ratio scan/find;
# the goal is a ratio of at most 2.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${LATTISAW_BUILD_DIR:-$ROOT/build}"
FILES=100000
ROUNDS=7
WORK="$ROOT/bench/out/scan"
BUILD_IT=1

while [ $# -gt 0 ]; do
    case "$1" in
        --files) FILES="$2"; shift 2 ;;
        --rounds) ROUNDS="$2"; shift 2 ;;
        --work) WORK="$2"; shift 2 ;;
        --no-build) BUILD_IT=0; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
    esac
done

DRIVER="$BUILD/bin/lattisaw-scan-bench"
if [ "$BUILD_IT" = 1 ]; then
    if [ ! -f "$BUILD/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$BUILD" --target lattisaw-scan-bench >/dev/null
fi
[ -x "$DRIVER" ] || { echo "no driver at $DRIVER" >&2; exit 1; }

TREE="$WORK/tree"
mkdir -p "$WORK"
if [ "$(cat "$WORK/tree.files" 2>/dev/null)" != "$FILES" ]; then
    echo "Making a tree of $FILES files in $TREE ..."
    rm -rf "$TREE" "$WORK/tree.files"
    "$DRIVER" make-tree "$TREE" "$FILES"
    echo "$FILES" > "$WORK/tree.files"
fi

export LC_ALL=C.UTF-8

# wall time of one command in milliseconds, output to /dev/null
time_ms() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    end=$EPOCHREALTIME
    echo "$start $end" | awk '{ printf "%.1f", ($2 - $1) * 1000 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

status=0
printf '%-5s %10s %10s %7s\n' case "scan ms" "find ms" ratio
for case in all txt; do
    if [ "$case" = all ]; then
        scan=("$DRIVER" scan "$TREE" '*.*' --print)
        find_=(find "$TREE" -type f)
    else
        scan=("$DRIVER" scan "$TREE" '*.txt' --print)
        find_=(find "$TREE" -type f -iname '*.txt')
    fi
    n_scan=$("${scan[@]}" 2>"$WORK/scan.err" | wc -l) || { cat "$WORK/scan.err" >&2; exit 1; }
    n_find=$("${find_[@]}" | wc -l)
    if [ "$n_scan" != "$n_find" ]; then
        echo "$case: the scan found $n_scan files, find $n_find" >&2
        exit 1
    fi
    scan_times=() find_times=()
    for ((r = 0; r < ROUNDS; r++)); do
        if ((r % 2 == 0)); then
            scan_times+=("$(time_ms "${scan[@]}")"); find_times+=("$(time_ms "${find_[@]}")")
        else
            find_times+=("$(time_ms "${find_[@]}")"); scan_times+=("$(time_ms "${scan[@]}")")
        fi
    done
    s=$(printf '%s\n' "${scan_times[@]}" | median)
    f=$(printf '%s\n' "${find_times[@]}" | median)
    ratio=$(awk -v s="$s" -v f="$f" 'BEGIN { printf "%.2f", s / f }')
    printf '%-5s %10s %10s %7s   (%s files)\n' "$case" "$s" "$f" "$ratio" "$n_scan"
    awk -v r="$ratio" 'BEGIN { exit !(r <= 2) }' || status=1
done
if [ "$status" = 0 ]; then
    echo "goal met: the scan takes at most twice find's time"
else
    echo "goal missed: the scan takes more than twice find's time"
fi
exit $status
