#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/workers.sh: one file, many workers. Runs N processes of lattisaw-split -n K/N
# under GNU parallel, checks that their parts are byte for byte those of one -n N run and
# that joined they are the input, counts the bytes each reads (from /proc: rchar of a
# shell that ran it, less what an empty shell reads), and times the workers against one
# -n N process.
#
# Usage: bench/workers.sh [options]
#   --size SIZE      size of log.txt and records.csv (default 1G; K, M, G suffixes)
#   --workers LIST   the N to run, comma-separated (default 2,8)
#   --rounds N       timed rounds of each (default 3; medians reported)
#   --work DIR       inputs, parts and results (default bench/out, shared with run.sh:
#                    its inputs are reused when made with the same size)
#   --no-build       time the binary as it is
#   -h, --help       print this and exit
# Environment: LATTISAW_SPLIT (the program; nothing is built), LATTISAW_BUILD_DIR (the
# build folder, default build/).
#
# Per input (log.txt lines; records.csv as --csv records, 5 % holding a quoted line
# break) and per N, warm cache (the input is read once first):
#   one       lattisaw-split -q [--csv] -n N -o OUT FILE
#   workers   parallel -j N lattisaw-split -q [--csv] -v -n {}/N -o OUT FILE ::: 1..N
#   shell     the same N processes started by the shell (&, then wait): without
#             parallel's own start (a Perl program: about 0.2 s on an idle machine)
# Reported: wall-clock medians and their ratios, the most bytes a worker read against its
# share (goal: at most 1/N of the input + 2 MiB), and with --csv the largest window a
# worker read before its first cut to tell its quote state (goal: at most 64 KiB).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BENCH="$ROOT/bench"
SIZE=1G
WORKERS=2,8
ROUNDS=3
WORK="$BENCH/out"
BUILD_IT=1
BUILD="${LATTISAW_BUILD_DIR:-$ROOT/build}"
MARKER='=== CHECKPOINT ==='  # as bench/run.sh makes log.txt, so that it is reused
MARKER_S='SYNC POINT'

die() { echo "bench/workers.sh: $*" >&2; exit 1; }
while [ $# -gt 0 ]; do
    case "$1" in
        --size) SIZE="$2"; shift 2 ;;
        --workers) WORKERS="$2"; shift 2 ;;
        --rounds) ROUNDS="$2"; shift 2 ;;
        --work) WORK="$2"; shift 2 ;;
        --no-build) BUILD_IT=0; shift ;;
        -h|--help) sed -n '3,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) die "unknown option $1 (see --help)" ;;
    esac
done
SIZE_B=$(numfmt --from=iec "$SIZE") || die "bad --size: $SIZE"
[[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] || die "bad --rounds: $ROUNDS"
[[ "$WORKERS" =~ ^[1-9][0-9]*(,[1-9][0-9]*)*$ ]] || die "bad --workers: $WORKERS"
command -v parallel >/dev/null || die "GNU parallel is missing (Debian package: parallel)"
for tool in cmake cmp numfmt md5sum; do command -v "$tool" >/dev/null || die "$tool is missing"; done

mkdir -p "$WORK"
WORK="$(cd "$WORK" && pwd)"
if [ -n "${LATTISAW_SPLIT:-}" ]; then
    BIN="$LATTISAW_SPLIT"
else
    BIN="$BUILD/bin/lattisaw-split"
    if [ "$BUILD_IT" = 1 ]; then
        [ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
        echo "Building lattisaw-split in $BUILD ..."
        cmake --build "$BUILD" --target lattisaw-split --parallel 2 >"$WORK/build.log" 2>&1 ||
            { tail -20 "$WORK/build.log" >&2; die "building lattisaw-split failed"; }
    fi
fi
case "$BIN" in */*) BIN="$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")" ;; esac
[ -x "$BIN" ] || die "no program at $BIN"

# The inputs, made as bench/run.sh makes them (and reused from its work folder).
GEN_BUILD="$WORK/gen-build"
cmake -S "$BENCH" -B "$GEN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$GEN_BUILD" --parallel 2 >"$WORK/gen-build.log" 2>&1 ||
    { cat "$WORK/gen-build.log" >&2; die "building bench/ failed"; }
GEN="$GEN_BUILD/gen_input"
GEN_SUM=$(md5sum "$BENCH/gen_input.cpp" | cut -d' ' -f1)
DATA="$WORK/data"
mkdir -p "$DATA"
make_input() {
    local file="$1"; shift
    local stamp="$GEN_SUM $*"
    [ -f "$file" ] && [ "$(cat "$file.stamp" 2>/dev/null)" = "$stamp" ] && return 0
    echo "Making $(basename "$file") ($*) ..."
    rm -f "$file" "$file.stamp"
    "$GEN" "$@" >"$file.tmp"
    mv "$file.tmp" "$file"
    echo "$stamp" >"$file.stamp"
}
make_input "$DATA/log.txt" log "$SIZE_B" "$MARKER" 0 "$MARKER_S"
make_input "$DATA/records.csv" csv "$SIZE_B"

PARTS="$WORK/workers-parts"
RESULTS="$WORK/workers-results.txt"
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# A worker: runs lattisaw-split -n K/N ... -o OUT FILE (its -v notes into OUT/notes-K), then
# prints what its shell read, the program's reads included once it has ended.
WORKER="$WORK/worker.sh"
cat >"$WORKER" <<'END'
#!/usr/bin/env bash
k="$1" n="$2" out="$3"; shift 3
bin="$1"; shift
"$bin" -n "$k/$n" -o "$out" "$@" 2>"$out/notes-$k" >/dev/null || exit 1
awk '/^rchar/ { print $2 }' /proc/$$/io
END
chmod +x "$WORKER"
# What a worker's shell reads itself (its start-up, the script), taken from each count.
mkdir -p "$WORK/empty"
SHELL_READ=$("$WORKER" 1 1 "$WORK/empty" true)
rm -rf "$WORK/empty"

{
echo "bench/workers.sh on $(hostname), $(date -u +%Y-%m-%dT%H:%M:%SZ); $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "program: $BIN; $ROUNDS rounds, medians; warm cache"
printf '%-12s %3s %8s %8s %7s %8s %7s %12s %12s %10s\n' input N "one (s)" parallel ratio shell ratio "most read" "share+2MiB" "CSV window"
} | tee "$RESULTS"

for input in log.txt records.csv; do
    FILE="$DATA/$input"
    ARGS=(-q)
    [ "$input" = records.csv ] && ARGS+=(--csv -v)
    [ "$input" = log.txt ] && ARGS+=(-v)
    SIZE_F=$(wc -c <"$FILE")
    for n in ${WORKERS//,/ }; do
        cat "$FILE" >/dev/null  # warm the page cache
        ONE=() MANY=() SHELL=() MOST=0 WINDOW=0
        for round in $(seq "$ROUNDS"); do
            # Each way starts with no dirty pages left by the one before it (sync), so
            # that none of them pays for writing back another's parts.
            rm -rf "$PARTS"; mkdir -p "$PARTS/one" "$PARTS/many" "$PARTS/shell"; sync
            t0=$(now)
            "$BIN" "${ARGS[@]}" -n "$n" -o "$PARTS/one" "$FILE" >/dev/null
            t1_end=$(now)
            sync
            # The workers write their parts beside each other, as on shared storage.
            t1=$(now)
            READS=$(parallel -j "$n" "$WORKER" {} "$n" "$PARTS/many" "$BIN" "${ARGS[@]}" "$FILE" ::: $(seq "$n"))
            t2=$(now)
            sync
            t2b=$(now)
            for k in $(seq "$n"); do
                "$BIN" "${ARGS[@]}" -n "$k/$n" -o "$PARTS/shell" "$FILE" >/dev/null 2>&1 &
            done
            wait
            t3=$(now)
            ONE+=("$(echo "$t1_end - $t0" | bc)")
            MANY+=("$(echo "$t2 - $t1" | bc)")
            SHELL+=("$(echo "$t3 - $t2b" | bc)")
            sync
            # Every part as one process writes it, and joined they are the input.
            for k in $(seq "$n"); do
                part=$(cd "$PARTS/one" && ls | sed -n "${k}p")
                [ -z "$part" ] || cmp -s "$PARTS/one/$part" "$PARTS/many/$part" || die "$input, $n workers: $part differs"
                [ -z "$part" ] || cmp -s "$PARTS/one/$part" "$PARTS/shell/$part" || die "$input, $n shell workers: $part differs"
            done
            [ "$(ls "$PARTS/one" | wc -l)" = "$(ls "$PARTS/many" | grep -cv '^notes-')" ] || die "$input, $n workers: not the same parts"
            (cd "$PARTS/many" && ls | grep -v '^notes-' | sort | xargs cat) | cmp -s - "$FILE" ||
                die "$input, $n workers: the parts joined are not the input"
            for r in $READS; do
                r=$((r - SHELL_READ))
                [ "$r" -gt "$MOST" ] && MOST=$r
            done
            w=$(cat "$PARTS"/many/notes-* | sed -n 's/.*told from the \([0-9]*\) bytes before it.*/\1/p' | sort -n | tail -n 1)
            [ -n "$w" ] && [ "$w" -gt "$WINDOW" ] && WINDOW=$w
            if grep -q 'read from its start' "$PARTS"/many/notes-*; then WINDOW=fallback; fi
        done
        one=$(printf '%s\n' "${ONE[@]}" | median)
        many=$(printf '%s\n' "${MANY[@]}" | median)
        shell=$(printf '%s\n' "${SHELL[@]}" | median)
        budget=$((SIZE_F / n + 2 * 1024 * 1024))
        [ "$input" = log.txt ] && WINDOW=-
        printf '%-12s %3s %8.2f %8.2f %6.2fx %8.2f %6.2fx %12s %12s %10s\n' "$input" "$n" "$one" "$many" \
            "$(echo "$many / $one" | bc -l)" "$shell" "$(echo "$shell / $one" | bc -l)" "$MOST" "$budget" "$WINDOW" |
            tee -a "$RESULTS"
    done
done
rm -rf "$PARTS"
echo "Results: $RESULTS"
