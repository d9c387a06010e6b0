#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/check_floor.sh: checks that the floor program (floor_split) writes exactly the
# parts GNU `split -l N` writes, part for part, before bench/run.sh measures against it.
#
# Usage: bench/check_floor.sh [--work DIR]   (default bench/out, which git ignores)
#
# Builds bench/ (gen_input, floor_split) into WORK/gen-build, makes small inputs in
# WORK/floor-check (log lines with long payloads, no final line end, CRLF lines, only line
# ends, one long line, one byte, empty), and for several N, every LF counter the processor
# can run (scalar, sse2, avx2) and read sizes from 1 byte up to the default 256 KiB,
# compares floor_split's parts (log-0001.txt, ...) one by one with split's (same number,
# same bytes, same order). Then: a part that cannot be written (a link to /dev/full) must
# fail the run with exit status 1; a usage error gives 2; names follow lattisaw-split's
# rule. Prints one line per input and exits 1 on the first difference. Takes about a
# minute; the folder is removed at the end unless a check failed.
set -euo pipefail

BENCH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WORK="$BENCH/out"
while [ $# -gt 0 ]; do
    case "$1" in
        --work) WORK="${2:?--work needs a value}"; shift 2 ;;
        -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"; exit 0 ;;
        *) echo "usage: bench/check_floor.sh [--work DIR]" >&2; exit 2 ;;
    esac
done
die() { echo "bench/check_floor.sh: $*" >&2; exit 1; }

mkdir -p "$WORK"
WORK="$(cd "$WORK" && pwd)"
GEN_BUILD="$WORK/gen-build"
cmake -S "$BENCH" -B "$GEN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$GEN_BUILD" --parallel 2 >"$WORK/gen-build.log" 2>&1 || { cat "$WORK/gen-build.log" >&2; die "building bench/ failed"; }
GEN="$GEN_BUILD/gen_input"
FLOOR="$GEN_BUILD/floor_split"

DIR="$WORK/floor-check"
rm -rf "$DIR"
mkdir -p "$DIR/in"
IN="$DIR/in"
"$GEN" log $((1 << 20)) '=== CHECKPOINT ===' >"$IN/log.txt"
head -c -1 "$IN/log.txt" >"$IN/noeol.txt"
head -n 300 "$IN/log.txt" | sed '1~3s/$/\r/' >"$IN/crlf.txt"
printf '%3000s' '' | tr ' ' '\n' >"$IN/lf.txt"
"$GEN" line $((600 << 10)) '=== CHECKPOINT ===' >"$IN/line.txt"
printf 'x' >"$IN/byte.txt"
: >"$IN/empty.txt"

SIMDS=(scalar sse2)
if grep -qw avx2 /proc/cpuinfo; then SIMDS+=(avx2); fi
[ "$(uname -m)" = x86_64 ] || SIMDS=(scalar)

# hashes DIR PATTERN SORT...: md5 of each file of DIR matching PATTERN, in part order.
hashes() {
    local dir="$1" pattern="$2"; shift 2
    (cd "$dir" && find . -maxdepth 1 -type f -name "$pattern" -printf '%f\n' | LC_ALL=C sort "$@" |
        xargs -r -d '\n' md5sum | cut -d' ' -f1)
}

COMBOS=0
for input in log noeol crlf lf line byte empty; do
    file="$IN/$input.txt"
    lines=$(wc -l <"$file")
    for n in 1 2 7 63 64 65 1000 100000; do
        # reads of a few bytes on the small inputs only, and one part per line on the big
        # ones only with the default read size: enough to reach every edge, and quick
        if [ "$(wc -c <"$file")" -le 65536 ]; then buffers=(1 3 64 4099 262144)
        elif [ "$n" -eq 1 ]; then buffers=(262144)
        else buffers=(61 4099 262144); fi
        ref="$DIR/split"
        rm -rf "$ref"; mkdir "$ref"
        split -a 8 -l "$n" "$file" "$ref/x-"
        want=$(hashes "$ref" 'x-*')
        for simd in "${SIMDS[@]}"; do
            for buffer in "${buffers[@]}"; do
                out="$DIR/floor"
                rm -rf "$out"; mkdir "$out"
                "$FLOOR" --simd "$simd" --buffer "$buffer" -l "$n" -o "$out" "$file" ||
                    die "$input.txt -l $n --simd $simd --buffer $buffer: floor_split failed"
                extra=$(find "$out" -mindepth 1 ! -name "$input-[0-9][0-9][0-9][0-9]*.txt" | head -n 1)
                [ -z "$extra" ] || die "$input.txt -l $n: unexpected file $extra"
                got=$(hashes "$out" "$input-*.txt" -V)
                if [ "$got" != "$want" ]; then
                    die "$input.txt -l $n --simd $simd --buffer $buffer: parts differ from split -l $n ($(echo "$got" | grep -c .) parts against $(echo "$want" | grep -c .); kept in $DIR)"
                fi
                COMBOS=$((COMBOS + 1))
            done
        done
    done
    printf '%-10s %7d lines, %8d bytes: same parts as split -l N\n' "$input.txt" "$lines" "$(wc -c <"$file")"
done

# Names, and parts beside the input without -o.
mkdir -p "$DIR/names"
printf 'a\nb\nc\n' >"$DIR/names/README"
printf 'a\nb\n' >"$DIR/names/.profile"
printf 'a\n' >"$DIR/names/archive.tar.gz"
(cd "$DIR/names" && "$FLOOR" -l 1 README && "$FLOOR" -l 1 .profile && "$FLOOR" -l 1 archive.tar.gz)
"$FLOOR" -l 2 "$DIR/names/README"
want_names=".profile .profile-0001.profile .profile-0002.profile README README-0001.README README-0002.README README-0003.README archive.tar-0001.gz archive.tar.gz"
got_names=$(cd "$DIR/names" && LC_ALL=C ls -A | tr '\n' ' ' | sed 's/ $//')
[ "$got_names" = "$want_names" ] || die "part names: got '$got_names', want '$want_names'"
[ "$(cat "$DIR/names/README-0001.README")" = "$(printf 'a\nb')" ] || die "-l 2 beside the input did not replace README-0001.README"
echo "names:     README-0001.README, .profile-0001.profile, archive.tar-0001.gz; beside the input without -o"

# A part that cannot be written fails the run; a usage error is exit status 2.
rm -rf "$DIR/full"; mkdir "$DIR/full"
ln -s /dev/full "$DIR/full/log-0002.txt"
rc=0
"$FLOOR" -l 1000 -o "$DIR/full" "$IN/log.txt" 2>"$DIR/full.err" || rc=$?
[ "$rc" -eq 1 ] && grep -q 'cannot write.*log-0002.txt' "$DIR/full.err" ||
    die "a write to /dev/full: exit status $rc, message '$(cat "$DIR/full.err")' (want 1 and 'cannot write ... log-0002.txt')"
[ ! -e "$DIR/full/log-0003.txt" ] || die "floor_split went on after a failed write"
rc=0; "$FLOOR" -l 0 "$IN/log.txt" 2>/dev/null || rc=$?
[ "$rc" -eq 2 ] || die "-l 0: exit status $rc, want 2"
rc=0; "$FLOOR" -l 5 -o "$DIR/no-such-folder" "$IN/log.txt" 2>/dev/null || rc=$?
[ "$rc" -eq 1 ] || die "a missing output folder: exit status $rc, want 1"
echo "failures:  a part on a full disk -> exit 1 naming it; a missing folder -> 1; -l 0 -> 2"

rm -rf "$DIR"
echo "floor_split: $COMBOS runs (LF counters: ${SIMDS[*]}) gave split -l N's parts exactly"
