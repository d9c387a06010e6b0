#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/run.sh: times lattisaw-split against GNU split and csplit, and against the floor
# program floor_split (the least work an exact line split can do).
#
# Usage: bench/run.sh [options]
#   --size SIZE          size of the log-like inputs (default 1G; suffixes K, M, G: e.g. 64M)
#   --line-size SIZE     size of the input that is one single line, and of the long record of
#                        record.csv (default 256M; 0 skips their cases)
#   --small-lines N      lines of the input split into one part per line (default 200000;
#                        0 skips that case)
#   --rounds N           timed rounds (default 5); within a round every case runs each of
#                        its programs once, and the order of the programs rotates by round
#   --warmup N           untimed rounds before them (default 1), to settle the page cache
#   --cases LIST         only these cases, comma-separated (default: all; see below)
#   --locale NAME        LC_ALL for every timed command (default C.UTF-8)
#   --work DIR           work folder for the inputs, parts and results (default bench/out,
#                        which git ignores)
#   --parts DIR          write the parts in DIR/lattisaw-bench-parts instead of WORK/parts
#                        (another disk, or a tmpfs such as /dev/shm); removed at the end
#   --no-build           do not build lattisaw-split; time the binary as it is
#   --clean              delete the generated inputs at the end (kept for reuse otherwise;
#                        they are made again only when a size or the generator changes)
#   -h, --help           print this and exit
#
# Environment:
#   LATTISAW_SPLIT      the program to time; set, nothing is built (any command taking
#                       lattisaw-split's arguments will do, e.g. a stand-in)
#   LATTISAW_BUILD_DIR  the project's build folder (default: build/ in the repository);
#                       unless LATTISAW_SPLIT is set, the target lattisaw-split is built
#                       there (configured first with -G Ninja if the folder is new)
#
# What it does: builds bench/ (the input generator and floor_split) into the work folder,
# makes deterministic inputs: log.txt (log lines; one line in 10,000 is exactly
# '=== CHECKPOINT ===', another one in 10,000 exactly 'SYNC POINT'), para.txt (the same
# with every 100,000th line empty), small.txt (the first 200,000 lines of such a log),
# errlog.txt (log lines that all begin with the same day, the word ERROR one word in 18
# of their messages; one line in 10,000 each is exactly 'ERROR ERROR ERROR ERROR',
# 'SYNC POINT' and '2025-01-14T12:00:00.000Z CHECKPOINT') and line.txt (one single
# line); then times, with /usr/bin/time, per round (OUT: a new folder for each run; F:
# floor_split -l N -o OUT on the same input, N as in the GNU command):
#   lines     lattisaw-split -q -l 100000 log.txt     split -l 100000              F 100000
#   blank     lattisaw-split -q -p para.txt           split -l 100000 (para.txt)   F 100000
#   bytes     lattisaw-split -q -C 10M log.txt        split -C 10M                 F 100000
#   number    lattisaw-split -q -n 16 log.txt         split -n l/16                F 100000
#   string    lattisaw-split -q -s '=== CHECKPOINT ===' log.txt
#                                     csplit -z -s -f OUT/log- log.txt '/=== CHECKPOINT ===/+1' '{*}'   F 100000
#   string-s  lattisaw-split -q -s 'SYNC POINT' log.txt     csplit ... '/SYNC POINT/+1' '{*}'          F 100000
#   string-e  lattisaw-split -q -s 'ERROR ERROR ERROR ERROR' errlog.txt   csplit ... (errlog.txt)      F 100000
#   string-es lattisaw-split -q -s 'SYNC POINT' errlog.txt   csplit ... (errlog.txt)                   F 100000
#   string-t  lattisaw-split -q -s '2025-01-14T12:00:00.000Z CHECKPOINT' errlog.txt   csplit ...     F 100000
#   regex     lattisaw-split -q -r '^=== CHECKPOINT' log.txt
#                                     csplit -z -s -f OUT/log- log.txt '/^=== CHECKPOINT/' '{*}'      F 100000
#   small     lattisaw-split -q -l 1 small.txt        split -l 1                   F 1
#   small-shm the same with the parts in /dev/shm (when it is a tmpfs)
#   copy      cp log.txt OUT/
#   line-l, line-s, line-p, line-C, line-n, line-r: each rule on line.txt (for its peak
#             memory; split -l 100000 and csplit beside -l and -s)
#   csv-l     lattisaw-split -q --csv --header 1 -l 100000 records.csv
#                                     mlr --csv split -n 100000 (Debian's miller)   F 100000
#   csv-C     lattisaw-split -q --csv --header 1 -C 10M records.csv    mlr as above  F 100000
#   keys-100  lattisaw-split -q -k 3 --header 1 keys100.csv
#                                     gawk -F, '{print > ("OUT/" $3 ".csv")}' (Debian's gawk)   F 100000
#   keys-10k  the same on keys10k.csv
#   keys-100-mlr, keys-10k-mlr: the same against mlr --csv split -g region
#   limits    lattisaw-split -q -l 100000 -C 10M log.txt (two limits)                  F 100000
#   key-cap   lattisaw-split -q -k 3 --header 1 -l 50000 keys100.csv   beside the same
#             split without the cap (each key's files numbered)
#   gz-cap    lattisaw-split -q -C 10M --compress gz --compressed-size log.txt   beside -C 10M
#             --compress gz (the size before compression); every part but the last must
#             hold 90 to 100 % of 10M compressed
#   csv-cap   the same with --csv --header 1 on records.csv
#   rr        lattisaw-split -q -n r/16 log.txt       split -n r/16                F 100000
#   buckets   lattisaw-split -q -k 3 --header 1 --buckets 16 keys10k.csv   beside the key
#             rule (-k 3 --header 1, a file for each of 10,000 keys)
#   record-l, record-C: --csv --header 1 -l 100000 and -C 10M on record.csv (a record of
#             --line-size bytes, for the peak memory)
# records.csv: --size bytes of CSV records, 5 % of them holding a quoted line break. Without
# mlr (Debian package miller) its cells are "-" and a note says so.
#   manifest  lattisaw-split -q -l 100000 --manifest log.txt   beside the same split without
#             --manifest (what the checksum list costs)
#   join      lattisaw-split -q --join -o OUT LIST    sh -c 'cat parts > OUT/log.txt &&
#             sha256sum OUT/log.txt' (LIST: log.txt split -n 16 --manifest once, untimed)
#   gz-in     lattisaw-split -q -l 100000 log.txt.gz  gzip -dc log.txt.gz | split -l 100000
#   zst-in    lattisaw-split -q -l 100000 log.txt.zst zstd -dc log.txt.zst | split -l 100000
#   gz-n      lattisaw-split -q -n 16 log.txt.gz      gzip -dc to a file, split -n l/16 it, remove it
#   gz-out    lattisaw-split -q -l 100000 --compress gz log.txt
#                                     split -l 100000 --filter 'gzip -6 > $FILE.gz'
#   zst-out   lattisaw-split -q -l 100000 --compress zst log.txt
#                                     split -l 100000 --filter 'zstd -q -3 > $FILE.zst'
#             (log.txt.gz and .zst: log.txt by gzip -6 and zstd -3, made once and kept)
#   gz1-out   lattisaw-split -q -l 100000 --compress gz --level 1 log.txt
#                                     split -l 100000 --filter 'gzip -1 > $FILE.gz'
#   xz-out    lattisaw-split -q -l 20000 --compress xz small.txt
#                                     split -l 20000 --filter 'xz -6 > $FILE.xz' (small.txt: xz
#             compresses about 1 MiB/s a core, so a whole log.txt would take too long)
#   CASE-t1, CASE-t2: CASE with --threads 1 and --threads 2 (for gz-out, gz1-out, zst-out,
#             xz-out, keys-100, keys-10k, manifest, gz-in, zst-in): what the threads beside
#             the split give; the report has a table of them. The hashing floor of manifest
#             is `openssl speed -evp sha256` on the bytes hashed (log.txt twice: the input
#             and its parts); decoding alone is `codec_speed log.txt 1024 inflate zstd`
#             (build/bench/codec_speed, ISA-L inflate and libzstd into a 256 KiB buffer).
# keys100.csv, keys10k.csv: --size bytes of comma-separated rows without quotes, the third
# field one of 100 or 10,000 keys drawn at random for each row; without gawk or mlr their
# cells are "-".
# A rule this lattisaw-split does not have (a usage error, exit status 2, on a tiny input)
# is shown as n/a; the other programs of its cases still run.
# Making the folder, sync before and removing it after a run are not timed. The first round (the
# warm-up unless --warmup 0) also checks the parts: lattisaw-split's are numbered like
# log-0001.txt with no gap and, joined in order, give the input back (for -p the input less
# its blank lines; for -s on the long line the input with a line end after each marker);
# where both programs must cut at the same places, its parts and floor_split's have the
# sizes of the GNU tool's, part for part; elsewhere (-p, -n) as many parts.
# It prints medians of CPU (user+sys) and wall time, the ratios to the GNU tool and to
# floor_split, user seconds per GiB, peak RSS, and the goals met or missed. Raw figures:
# WORK/results.tsv. Exit status 1 when a program failed or a check found wrong parts;
# missed goals do not change it.
set -euo pipefail
shopt -s extglob

BENCH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$BENCH/.." && pwd)"
BUILD="${LATTISAW_BUILD_DIR:-$ROOT/build}"

SIZE=1G
LINE_SIZE=256M
SMALL_LINES=200000
ROUNDS=5
WARMUP=1
ONLY=""
LOCALE_NAME=C.UTF-8
WORK="$BENCH/out"
PARTS_IN=""
BUILD_IT=1
CLEAN=0
MARKER='=== CHECKPOINT ==='  # symbols only: no case partners to look for
MARKER_S='SYNC POINT'         # begins with a letter that has a non-ASCII case partner (ſ)
MARKER_E='ERROR ERROR ERROR ERROR'              # of a frequent word (errlog.txt)
MARKER_T='2025-01-14T12:00:00.000Z CHECKPOINT'  # begins as every line of errlog.txt does
REGEX='^=== CHECKPOINT'       # anchored on the marker line
LINE_REGEX='CHECKPOINT'       # on line.txt: matched inside the line, so the whole line is read
EVERY=100000
CHUNK=10M
NPARTS=16
ALL_CASES=(lines blank bytes number string string-s string-e string-es string-t regex small small-shm copy
           line-l line-s line-p line-C line-n line-r csv-l csv-C record-l record-C manifest join gz-in zst-in gz-n gz-out
           zst-out keys-100 keys-10k keys-100-mlr keys-10k-mlr limits key-cap gz-cap csv-cap rr buckets
           every-iso every-syslog every-web
           gz-out-t1 gz-out-t2 gz1-out-t1 gz1-out-t2 zst-out-t1 zst-out-t2 xz-out-t1 xz-out-t2
           keys-100-t1 keys-100-t2 keys-10k-t1 keys-10k-t2 manifest-t1 manifest-t2 gz-in-t1 gz-in-t2
           zst-in-t1 zst-in-t2)
THREAD_CASES=(gz-out gz1-out zst-out xz-out keys-100 keys-10k manifest gz-in zst-in)

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"; }
die() { echo "bench/run.sh: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
    case "$1" in
        --size) SIZE="${2:?--size needs a value}"; shift 2 ;;
        --line-size) LINE_SIZE="${2:?--line-size needs a value}"; shift 2 ;;
        --small-lines) SMALL_LINES="${2:?--small-lines needs a value}"; shift 2 ;;
        --rounds) ROUNDS="${2:?--rounds needs a value}"; shift 2 ;;
        --warmup) WARMUP="${2:?--warmup needs a value}"; shift 2 ;;
        --cases) ONLY="${2:?--cases needs a value}"; shift 2 ;;
        --locale) LOCALE_NAME="${2:?--locale needs a value}"; shift 2 ;;
        --work) WORK="${2:?--work needs a value}"; shift 2 ;;
        --parts) PARTS_IN="${2:?--parts needs a value}"; shift 2 ;;
        --no-build) BUILD_IT=0; shift ;;
        --clean) CLEAN=1; shift ;;
        -h|--help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
SIZE_B=$(numfmt --from=iec "$SIZE") || die "bad --size: $SIZE"
LINE_B=$(numfmt --from=iec "$LINE_SIZE") || die "bad --line-size: $LINE_SIZE"
[[ "$SMALL_LINES" =~ ^[0-9]+$ ]] || die "bad --small-lines: $SMALL_LINES"
[[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] || die "bad --rounds: $ROUNDS"
[[ "$WARMUP" =~ ^[0-9]+$ ]] || die "bad --warmup: $WARMUP"
[ "$SIZE_B" -gt 0 ] || die "--size must be more than 0"

CASES=()
for c in "${ALL_CASES[@]}"; do
    [ -n "$ONLY" ] && [[ ",$ONLY," != *",$c,"* ]] && continue
    [ "$LINE_B" -eq 0 ] && [[ "$c" == @(line|record)-* ]] && continue
    [ "$SMALL_LINES" -eq 0 ] && [[ "$c" == @(small|small-shm|xz-out*) ]] && continue
    [ "$c" = small-shm ] && [ "$(df --output=fstype /dev/shm 2>/dev/null | tail -n 1)" != tmpfs ] && continue
    CASES+=("$c")
done
if [ -n "$ONLY" ]; then
    for c in ${ONLY//,/ }; do
        [[ " ${ALL_CASES[*]} " == *" $c "* ]] || die "no case named $c (cases: ${ALL_CASES[*]})"
    done
fi
[ "${#CASES[@]}" -gt 0 ] || die "no case left to run"
# uses PATTERN: some case to run matches PATTERN (a glob, extended: @(a|b)).
uses() { local c; for c in "${CASES[@]}"; do [[ "$c" == $1 ]] && return 0; done; return 1; }

for tool in split csplit cp cmp cmake numfmt md5sum gzip zstd; do
    command -v "$tool" >/dev/null || die "$tool is missing"
done
if uses 'xz-out*'; then command -v xz >/dev/null || die "xz is missing"; fi
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (Debian package: time)"
command -v ninja >/dev/null || die "ninja is missing (Debian package: ninja-build)"
norm_locale() { tr 'A-Z' 'a-z' | tr -d '-'; }
locale -a 2>/dev/null | norm_locale | grep -qx "$(echo "$LOCALE_NAME" | norm_locale)" \
    || echo "warning: locale $LOCALE_NAME not listed by locale -a" >&2

mkdir -p "$WORK"
WORK="$(cd "$WORK" && pwd)"
if [ -n "$PARTS_IN" ]; then
    [ -d "$PARTS_IN" ] || die "--parts: no folder $PARTS_IN"
    PARTS_ROOT="$(cd "$PARTS_IN" && pwd)/lattisaw-bench-parts"
else
    PARTS_ROOT="$WORK/parts"
fi
# Every run writes into a new folder of its own name under PARTS_ROOT. On ext4 the flag T
# (top of directory hierarchies) lets the file system spread such folders, and so their
# parts, over its block groups, which makes it less likely that a run creates its files
# where the run before deleted its own: without a journal, ext4 searches past every inode
# freed in the last minutes before it reuses one, up to 0.3 ms a file, charged to whichever
# program runs next. It does not always avoid it (see bench/README.md). Elsewhere chattr
# fails, harmlessly.
rm -rf "$PARTS_ROOT"
mkdir -p "$PARTS_ROOT"
chattr +T "$PARTS_ROOT" 2>/dev/null || true
SHM_ROOT=/dev/shm/lattisaw-bench-parts  # small-shm: the same case with its parts in memory
if uses small-shm; then rm -rf "$SHM_ROOT"; mkdir -p "$SHM_ROOT"; fi
RUN_NO=0

# --- the programs ----------------------------------------------------------------------------
if [ -n "${LATTISAW_SPLIT:-}" ]; then
    BIN="$LATTISAW_SPLIT"
else
    BIN="$BUILD/bin/lattisaw-split"
    if [ "$BUILD_IT" = 1 ]; then
        if [ ! -f "$BUILD/CMakeCache.txt" ]; then
            echo "Configuring $BUILD ..."
            cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
        fi
        echo "Building lattisaw-split in $BUILD ..."
        cmake --build "$BUILD" --target lattisaw-split --parallel 2 >"$WORK/build.log" 2>&1 || {
            tail -20 "$WORK/build.log" >&2
            die "building lattisaw-split failed (log: $WORK/build.log); LATTISAW_SPLIT=/path/to/program times another one"
        }
    fi
fi
case "$BIN" in */*) BIN="$(cd "$(dirname "$BIN")" 2>/dev/null && pwd)/$(basename "$BIN")" ;; esac
command -v "$BIN" >/dev/null 2>&1 || die "no program to time at $BIN"

GEN_BUILD="$WORK/gen-build"
cmake -S "$BENCH" -B "$GEN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$GEN_BUILD" --parallel 2 >"$WORK/gen-build.log" 2>&1 || { cat "$WORK/gen-build.log" >&2; die "building bench/ failed"; }
GEN="$GEN_BUILD/gen_input"
FLOOR="$GEN_BUILD/floor_split"
GEN_SUM=$(md5sum "$BENCH/gen_input.cpp" | cut -d' ' -f1)

# Which rules this lattisaw-split has: each is tried on a tiny input; a usage error (exit
# status 2) means the option is missing, and its cases show n/a.
PROBE="$WORK/probe"
rm -rf "$PROBE"
mkdir -p "$PROBE/out"
printf 'a\n%s\nb\n\nc\n%s\nd\n' "$MARKER" "$MARKER_S" >"$PROBE/tiny.txt"
declare -A HAS=() WHY=()
probe() {
    local rule="$1" rc=0; shift
    rm -rf "$PROBE/out"; mkdir -p "$PROBE/out"
    "$BIN" -q "$rule" "$@" -o "$PROBE/out" "$PROBE/tiny.txt" >/dev/null 2>"$PROBE/err" || rc=$?
    case "$rc" in
        0) HAS[$rule]=1 ;;
        2) HAS[$rule]=0; WHY[$rule]=$(head -n 1 "$PROBE/err") ;;
        *) die "$BIN -q $rule $* on a tiny input exited with $rc: $(head -n 1 "$PROBE/err")" ;;
    esac
}
probe -l 2; probe -s "$MARKER"; probe -p; probe -C "$CHUNK"; probe -n "$NPARTS"; probe -r "$REGEX"; probe --csv -l 2
probe -k 1
HAS_MLR=0; command -v mlr >/dev/null && HAS_MLR=1
probe --manifest -l 2
probe --line-bytes "$CHUNK" -l 2
probe --key 1 -l 2
probe --compressed-size -C "$CHUNK" --compress gz
probe --number "r/$NPARTS"
probe --buckets 2 -k 1
printf '2025-01-14T08:00:00Z a\n' >"$PROBE/tiny.txt"
probe --every 1h
HAS_GAWK=0; command -v gawk >/dev/null && HAS_GAWK=1
rm -rf "$PROBE"

# --- inputs ----------------------------------------------------------------------------------
DATA="$WORK/data"
mkdir -p "$DATA"
LOG="$DATA/log.txt"
PARA="$DATA/para.txt"
LINE="$DATA/line.txt"
SMALL="$DATA/small.txt"
ERRLOG="$DATA/errlog.txt"
RECORDS="$DATA/records.csv"
RECORD="$DATA/record.csv"
KEYS100="$DATA/keys100.csv"
KEYS10K="$DATA/keys10k.csv"

# make FILE ARGS...: runs the generator unless FILE was made by the same generator and ARGS.
make_input() {
    local file="$1"; shift
    local stamp="$GEN_SUM $*"
    if [ -f "$file" ] && [ "$(cat "$file.stamp" 2>/dev/null)" = "$stamp" ]; then
        return 0
    fi
    echo "Making $(basename "$file") ($*) ..."
    rm -f "$file" "$file.stamp"
    "$GEN" "$@" >"$file.tmp"
    mv "$file.tmp" "$file"
    echo "$stamp" >"$file.stamp"
}
if uses '@(lines|bytes|number|string|string-s|regex|copy|manifest*|join|gz-*|gz1-*|zst-*|limits|rr|every-iso)'; then
    make_input "$LOG" log "$SIZE_B" "$MARKER" 0 "$MARKER_S"
fi
# make_packed FILE TOOL...: FILE made from log.txt by TOOL (reading stdin), unless it was
# made from the same log.txt by the same command.
make_packed() {
    local file="$1"; shift
    local stamp
    stamp="$(cat "$LOG.stamp") $*"
    if [ -f "$file" ] && [ "$(cat "$file.stamp" 2>/dev/null)" = "$stamp" ]; then
        return 0
    fi
    echo "Making $(basename "$file") ($*) ..."
    rm -f "$file" "$file.stamp"
    "$@" <"$LOG" >"$file.tmp"
    mv "$file.tmp" "$file"
    echo "$stamp" >"$file.stamp"
}
LOG_GZ="$DATA/log.txt.gz"
LOG_ZST="$DATA/log.txt.zst"
if uses 'gz-*'; then make_packed "$LOG_GZ" gzip -6 -c; fi
if uses 'zst-*'; then make_packed "$LOG_ZST" zstd -q -3 -c; fi
if uses blank; then make_input "$PARA" log "$SIZE_B" "$MARKER" "$EVERY" "$MARKER_S"; fi
if uses '@(small*|xz-out*)'; then make_input "$SMALL" log $((1 << 40)) "$MARKER" 0 "$MARKER_S" "$SMALL_LINES"; fi
if uses 'string-@(e|es|t)'; then make_input "$ERRLOG" errlog "$SIZE_B" "$MARKER_E" "$MARKER_S" "$MARKER_T"; fi
if uses 'line-*'; then make_input "$LINE" line "$LINE_B" "$MARKER"; fi
if uses 'csv-*'; then make_input "$RECORDS" csv "$SIZE_B"; fi
if uses 'record-*'; then make_input "$RECORD" record "$LINE_B"; fi
# join: log.txt in 16 parts with their checksum list, made once per run (not timed).
JOIN_PARTS="$DATA/join-parts"
JOIN_LIST="$JOIN_PARTS/log.txt.parts.sha256"
rm -rf "$JOIN_PARTS"
if uses join && [ "${HAS[--manifest]}" = 1 ]; then
    echo "Making the parts to join ..."
    "$BIN" -q -n "$NPARTS" --manifest -o "$JOIN_PARTS" "$LOG"
fi
if uses '@(keys-100*|key-cap)'; then make_input "$KEYS100" keys "$SIZE_B" 100; fi
SYSLOG="$DATA/syslog.txt"
WEBLOG="$DATA/weblog.txt"
if uses every-syslog; then make_input "$SYSLOG" syslog "$SIZE_B" "$MARKER"; fi
if uses every-web; then make_input "$WEBLOG" weblog "$SIZE_B" "$MARKER"; fi
if uses '@(keys-10k*|buckets)'; then make_input "$KEYS10K" keys "$SIZE_B" 10000; fi
LINE_MARKERS=0  # markers inside line.txt; -s ends a part after each (never at the line's end)
if uses line-s; then LINE_MARKERS=$( (grep -o -F -e "$MARKER" "$LINE" || true) | wc -l); fi

CHECK_DIR="$WORK/check"
rm -rf "$CHECK_DIR"
mkdir -p "$CHECK_DIR"
RESULTS="$WORK/results.tsv"
printf 'case\tprogram\ttool\tround\tuser_s\tsys_s\twall_s\tmaxrss_kib\n' >"$RESULTS"
CHECKS="$WORK/checks.txt"
: >"$CHECKS"
declare -A PARTS=() JOINED=()
FAILED=0

# case_def CASE: what the case runs.
#   IN     the input;  RULE  the lattisaw-split rule option it needs
#   LARGS  lattisaw-split's rule arguments (none: lattisaw-split does not run)
#   GCMD   the GNU command (none: no GNU tool);  FARGS  floor_split's arguments (none: no floor)
#   EXPECT what lattisaw-split's parts joined give: input | noblank | marker-lf | header (the
#          input, once each part but the first loses its first line, the header); with
#          header the parts must also be whole records (each ends with LF and holds an
#          even number of quotes: the generated CSV has no quote outside a quoted field)
#   SAME   how its parts compare with the GNU tool's: sizes (part for part) | count | none
#   NPARTS_WANT  how many parts lattisaw-split must make, where that is known without a GNU tool
#   FSAME  the same for floor_split's parts (sizes where the GNU tool is split -l N)
#   TITLE  the case's name in the report;  GNAME  the GNU tool's
case_def() {
    local c="$1" threads=""
    if [[ "$c" =~ ^(.*)-t([0-9]+)$ ]]; then c="${BASH_REMATCH[1]}"; threads="${BASH_REMATCH[2]}"; fi
    local root="$PARTS_ROOT"
    [ "$c" = small-shm ] && root="$SHM_ROOT"
    OUT_L="$root/$RUN_NO-lattisaw"; OUT_G="$root/$RUN_NO-gnu"; OUT_F="$root/$RUN_NO-floor"
    LARGS=(); GCMD=(); FARGS=(-l "$EVERY"); EXPECT=input; SAME=none; FSAME=none; RULE=""; NPARTS_WANT=""
    NAMED=""; SUFFIX=""; READ=(cat)
    case "$c" in
        lines) IN="$LOG"; RULE=-l; LARGS=(-l "$EVERY"); GCMD=(split -l "$EVERY" "$LOG" "$OUT_G/log-"); SAME=sizes; FSAME=sizes
               TITLE="-l $EVERY, log.txt"; GNAME="split -l $EVERY" ;;
        blank) IN="$PARA"; RULE=-p; LARGS=(-p); GCMD=(split -l "$EVERY" "$PARA" "$OUT_G/para-"); EXPECT=noblank; SAME=count; FSAME=sizes
               TITLE="-p, para.txt"; GNAME="split -l $EVERY" ;;
        bytes) IN="$LOG"; RULE=-C; LARGS=(-C "$CHUNK"); GCMD=(split -C "$CHUNK" "$LOG" "$OUT_G/log-"); SAME=sizes
               TITLE="-C $CHUNK, log.txt"; GNAME="split -C $CHUNK" ;;
        number) IN="$LOG"; RULE=-n; LARGS=(-n "$NPARTS"); GCMD=(split -n "l/$NPARTS" "$LOG" "$OUT_G/log-"); SAME=count
               TITLE="-n $NPARTS, log.txt"; GNAME="split -n l/$NPARTS" ;;
        string) IN="$LOG"; RULE=-s; LARGS=(-s "$MARKER"); GCMD=(csplit -z -s -f "$OUT_G/log-" "$LOG" "/$MARKER/+1" '{*}'); SAME=sizes
               TITLE="-s '$MARKER', log.txt"; GNAME="csplit '/$MARKER/+1'" ;;
        string-s) IN="$LOG"; RULE=-s; LARGS=(-s "$MARKER_S"); GCMD=(csplit -z -s -f "$OUT_G/log-" "$LOG" "/$MARKER_S/+1" '{*}'); SAME=sizes
               TITLE="-s '$MARKER_S', log.txt"; GNAME="csplit '/$MARKER_S/+1'" ;;
        string-e|string-es|string-t)
               local m; case "$c" in string-e) m="$MARKER_E" ;; string-es) m="$MARKER_S" ;; *) m="$MARKER_T" ;; esac
               IN="$ERRLOG"; RULE=-s; LARGS=(-s "$m"); GCMD=(csplit -z -s -f "$OUT_G/errlog-" "$ERRLOG" "/$m/+1" '{*}'); SAME=sizes
               TITLE="-s '$m', errlog.txt"; GNAME="csplit '/$m/+1'" ;;
        regex) IN="$LOG"; RULE=-r; LARGS=(-r "$REGEX"); GCMD=(csplit -z -s -f "$OUT_G/log-" "$LOG" "/$REGEX/" '{*}'); SAME=sizes
               TITLE="-r '$REGEX', log.txt"; GNAME="csplit '/$REGEX/'" ;;
        small|small-shm) IN="$SMALL"; RULE=-l; LARGS=(-l 1); GCMD=(split -l 1 "$SMALL" "$OUT_G/small-"); FARGS=(-l 1); SAME=sizes; FSAME=sizes
               TITLE="-l 1, small.txt"; [ "$c" = small ] || TITLE+=", parts in /dev/shm"; GNAME="split -l 1" ;;
        copy) IN="$LOG"; GCMD=(cp "$LOG" "$OUT_G/log.txt"); FARGS=()
               TITLE="copy, log.txt"; GNAME="cp" ;;
        line-l) IN="$LINE"; RULE=-l; LARGS=(-l "$EVERY"); GCMD=(split -l "$EVERY" "$LINE" "$OUT_G/line-"); FARGS=(); SAME=sizes
               TITLE="-l $EVERY, line.txt"; GNAME="split -l $EVERY" ;;
        line-s) IN="$LINE"; RULE=-s; LARGS=(-s "$MARKER"); GCMD=(csplit -z -s -f "$OUT_G/line-" "$LINE" "/$MARKER/+1" '{*}'); FARGS=(); EXPECT=marker-lf; NPARTS_WANT=$((LINE_MARKERS + 1))
               TITLE="-s '$MARKER', line.txt"; GNAME="csplit '/$MARKER/+1'" ;;  # csplit cuts only after lines
        # one line: one part for each of these (-C never cuts a line; -n has one line to give;
        # -r matches the first line, which makes no empty part before it)
        line-p) IN="$LINE"; RULE=-p; LARGS=(-p); FARGS=(); NPARTS_WANT=1; TITLE="-p, line.txt" ;;
        line-C) IN="$LINE"; RULE=-C; LARGS=(-C "$CHUNK"); FARGS=(); NPARTS_WANT=1; TITLE="-C $CHUNK, line.txt" ;;
        line-n) IN="$LINE"; RULE=-n; LARGS=(-n "$NPARTS"); FARGS=(); NPARTS_WANT=1; TITLE="-n $NPARTS, line.txt" ;;
        line-r) IN="$LINE"; RULE=-r; LARGS=(-r "$LINE_REGEX"); FARGS=(); NPARTS_WANT=1; TITLE="-r '$LINE_REGEX', line.txt" ;;
        # CSV records, each part with the header line as mlr writes it; mlr's parts are its own
        # CSV (quoted again), so only their number is compared
        csv-l|csv-C) IN="$RECORDS"; RULE=--csv; EXPECT=header
               [ "$HAS_MLR" = 1 ] && GCMD=(mlr --csv split -n "$EVERY" --prefix "$OUT_G/records" "$RECORDS")
               GNAME="mlr --csv split -n $EVERY"
               if [ "$c" = csv-l ]; then LARGS=(--csv --header 1 -l "$EVERY"); SAME=count; TITLE="--csv --header 1 -l $EVERY, records.csv"
               else LARGS=(--csv --header 1 -C "$CHUNK"); TITLE="--csv --header 1 -C $CHUNK, records.csv"; fi ;;
        # A file for each key of field 3 (the header in each); gawk writes no header, and mlr
        # names its files after the key its own way, so their files are only counted.
        keys-*) local keys=${c#keys-}; keys=${keys%-mlr}
               if [ "$keys" = 100 ]; then IN="$KEYS100"; NKEYS=100; else IN="$KEYS10K"; NKEYS=10000; fi
               RULE=-k; LARGS=(-k 3 --header 1); EXPECT=keys; NPARTS_WANT=$NKEYS
               if [ "$c" = "${c%-mlr}" ]; then
                   [ "$HAS_GAWK" = 1 ] && GCMD=(gawk -F, -v out="$OUT_G" '{print > (out "/" $3 ".csv")}' "$IN")
                   GNAME="gawk '{print > (\"out/\" \$3 \".csv\")}'"
               else
                   [ "$HAS_MLR" = 1 ] && GCMD=(mlr --csv split -g region --prefix "$OUT_G/keys" "$IN")
                   GNAME="mlr --csv split -g"
               fi
               SAME=count; TITLE="-k 3 --header 1 ($NKEYS keys), $(basename "$IN")" ;;
        # 7 records, the 4th one long: -l makes one part, -C three (the long record alone)
        record-l) IN="$RECORD"; RULE=--csv; LARGS=(--csv --header 1 -l "$EVERY"); FARGS=(); EXPECT=header; NPARTS_WANT=1
               TITLE="--csv --header 1 -l $EVERY, record.csv" ;;
        record-C) IN="$RECORD"; RULE=--csv; LARGS=(--csv --header 1 -C "$CHUNK"); FARGS=(); EXPECT=header; NPARTS_WANT=3
               TITLE="--csv --header 1 -C $CHUNK, record.csv" ;;
        # the same split with and without its checksum list; the "GNU tool" is lattisaw-split itself
        manifest) IN="$LOG"; RULE=--manifest; LARGS=(-l "$EVERY" --manifest); GCMD=("$BIN" -q -l "$EVERY" -o "$OUT_G" "$LOG")
               FARGS=(); SAME=sizes; TITLE="-l $EVERY --manifest, log.txt"; GNAME="lattisaw-split -l $EVERY" ;;
        join) IN="$JOIN_LIST"; RULE=--manifest; LARGS=(--join); EXPECT=joined; FARGS=()
               GCMD=(sh -c 'cat "$1"/log-*.txt >"$2/log.txt" && sha256sum "$2/log.txt" >/dev/null' sh "$JOIN_PARTS" "$OUT_G")
               TITLE="--join, log.txt in $NPARTS parts"; GNAME="cat + sha256sum" ;;
        # Compressed in: the parts are log.txt's, named after it; compressed out: each part
        # is compressed, and what they decompress to, joined, is log.txt.
        gz-in) IN="$LOG_GZ"; NAMED="$LOG"; RULE=-l; LARGS=(-l "$EVERY"); FARGS=(); SAME=sizes
               GCMD=(sh -c 'gzip -dc "$1" | split -l "$2" - "$3"' sh "$LOG_GZ" "$EVERY" "$OUT_G/log-")
               TITLE="-l $EVERY, log.txt.gz"; GNAME="gzip -dc | split -l $EVERY" ;;
        zst-in) IN="$LOG_ZST"; NAMED="$LOG"; RULE=-l; LARGS=(-l "$EVERY"); FARGS=(); SAME=sizes
               GCMD=(sh -c 'zstd -dc "$1" | split -l "$2" - "$3"' sh "$LOG_ZST" "$EVERY" "$OUT_G/log-")
               TITLE="-l $EVERY, log.txt.zst"; GNAME="zstd -dc | split -l $EVERY" ;;
        gz-n) IN="$LOG_GZ"; NAMED="$LOG"; RULE=-n; LARGS=(-n "$NPARTS"); FARGS=(); SAME=count
               GCMD=(sh -c 'gzip -dc "$1" >"$2/log.txt" && split -n "l/$3" "$2/log.txt" "$2/log-" && rm "$2/log.txt"'
                     sh "$LOG_GZ" "$OUT_G" "$NPARTS")
               TITLE="-n $NPARTS, log.txt.gz"; GNAME="gzip -dc >file; split -n l/$NPARTS file" ;;
        gz-out) IN="$LOG"; RULE=-l; LARGS=(-l "$EVERY" --compress gz); FARGS=(); SAME=count; SUFFIX=.gz; READ=(gzip -dc)
               GCMD=(split -l "$EVERY" --filter 'gzip -6 > $FILE.gz' "$LOG" "$OUT_G/log-")
               TITLE="-l $EVERY --compress gz, log.txt"; GNAME="split -l $EVERY --filter 'gzip -6'" ;;
        zst-out) IN="$LOG"; RULE=-l; LARGS=(-l "$EVERY" --compress zst); FARGS=(); SAME=count; SUFFIX=.zst; READ=(zstd -dc)
               GCMD=(split -l "$EVERY" --filter 'zstd -q -3 > $FILE.zst' "$LOG" "$OUT_G/log-")
               TITLE="-l $EVERY --compress zst, log.txt"; GNAME="split -l $EVERY --filter 'zstd -3'" ;;
        gz1-out) IN="$LOG"; RULE=-l; LARGS=(-l "$EVERY" --compress gz --level 1); FARGS=(); SAME=count; SUFFIX=.gz
               READ=(gzip -dc); GCMD=(split -l "$EVERY" --filter 'gzip -1 > $FILE.gz' "$LOG" "$OUT_G/log-")
               TITLE="-l $EVERY --compress gz --level 1, log.txt"; GNAME="split -l $EVERY --filter 'gzip -1'" ;;
        xz-out) IN="$SMALL"; RULE=-l; LARGS=(-l 20000 --compress xz); FARGS=(); SAME=count; SUFFIX=.xz; READ=(xz -dc)
               GCMD=(split -l 20000 --filter 'xz -6 > $FILE.xz' "$SMALL" "$OUT_G/small-")
               TITLE="-l 20000 --compress xz, small.txt"; GNAME="split -l 20000 --filter 'xz -6'" ;;
        # Parts made for where they go. Where the "GNU tool" is lattisaw-split itself, it is the
        # same split without the feature: the ratio is what the feature costs.
        limits) IN="$LOG"; RULE=--line-bytes; LARGS=(-l "$EVERY" -C "$CHUNK")
               TITLE="-l $EVERY -C $CHUNK, log.txt" ;;
        key-cap) IN="$KEYS100"; NKEYS=100; RULE=--key; LARGS=(-k 3 --header 1 -l 50000); EXPECT=keys; FARGS=()
               GCMD=("$BIN" -q -k 3 --header 1 -o "$OUT_G" "$IN"); GNAME="lattisaw-split -k 3 --header 1"
               TITLE="-k 3 --header 1 -l 50000 (100 keys), keys100.csv" ;;
        gz-cap|csv-cap)
               if [ "$c" = gz-cap ]; then IN="$LOG"; LARGS=(-C "$CHUNK"); TITLE="-C $CHUNK --compress gz --compressed-size, log.txt"
               else IN="$RECORDS"; LARGS=(--csv --header 1 -C "$CHUNK"); EXPECT=header
                   TITLE="--csv --header 1 -C $CHUNK --compress gz --compressed-size, records.csv"; fi
               GCMD=("$BIN" -q "${LARGS[@]}" --compress gz -o "$OUT_G" "$IN"); GNAME="lattisaw-split ${LARGS[*]} --compress gz"
               LARGS+=(--compress gz --compressed-size); RULE=--compressed-size; FARGS=(); SUFFIX=.gz; READ=(gzip -dc) ;;
        rr) IN="$LOG"; RULE=--number; LARGS=(-n "r/$NPARTS"); GCMD=(split -n "r/$NPARTS" "$LOG" "$OUT_G/log-"); SAME=sizes
               EXPECT=dealt; TITLE="-n r/$NPARTS, log.txt"; GNAME="split -n r/$NPARTS" ;;
        buckets) IN="$KEYS10K"; NKEYS=$NPARTS; RULE=--buckets; LARGS=(-k 3 --header 1 --buckets "$NPARTS"); EXPECT=buckets
               FARGS=(); NPARTS_WANT=$NPARTS; GCMD=("$BIN" -q -k 3 --header 1 -o "$OUT_G" "$IN")
               GNAME="lattisaw-split -k 3 --header 1"; TITLE="-k 3 --header 1 --buckets $NPARTS (10,000 keys), keys10k.csv" ;;
        # A file for each hour of the time stamps (ISO, syslog, the web server's form), against
        # gawk reading each line's time with mktime; the log is in order, so the files joined
        # in the order of their names are the input.
        every-*) local form=${c#every-}
               case "$form" in iso) IN="$LOG" ;; syslog) IN="$SYSLOG" ;; web) IN="$WEBLOG" ;; esac
               local base; base="$(basename "$IN")"
               RULE=--every; LARGS=(--every 1h --year 2025); EXPECT=bytime; SAME=sizes
               [ "$HAS_GAWK" = 1 ] && GCMD=(gawk -v out="$OUT_G" -v base="${base%.*}" -v ext=".${base##*.}" -v form="$form"
                                            -f "$BENCH/every_hour.awk" "$IN")
               GNAME="gawk mktime"; TITLE="--every 1h $base" ;;
        *) die "no case $c" ;;
    esac
    if [ -n "$threads" ]; then
        LARGS+=(--threads "$threads"); TITLE="$TITLE, --threads $threads"
        if [ "$c" = manifest ]; then GCMD=("$BIN" -q -l "$EVERY" --threads "$threads" -o "$OUT_G" "$LOG"); fi
    fi
}

# The programs of a case, in their order for round R (rotated by one each round).
case_programs() {
    local c="$1" r="$2" progs=() n k i
    case_def "$c"
    [ "${#LARGS[@]}" -gt 0 ] && progs+=(lattisaw)
    [ "${#GCMD[@]}" -gt 0 ] && progs+=(gnu)
    [ "${#FARGS[@]}" -gt 0 ] && progs+=(floor)
    n=${#progs[@]}
    k=$(( ((r % n) + n) % n ))
    ORDER=()
    for ((i = 0; i < n; i++)); do ORDER+=("${progs[(k + i) % n]}"); done
}

runs_lattisaw() { case_def "$1"; [ "${#LARGS[@]}" -gt 0 ] && [ "${HAS[$RULE]}" = 1 ]; }

plural() { if [ "$1" = 1 ]; then echo "1 $2"; else echo "$1 ${2}s"; fi; }

# sizes DIR: the sizes of the files in DIR, in part order (version order of their names).
sizes() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\t%s\n' | LC_ALL=C sort -t "$(printf '\t')" -k1,1V | cut -f2; }

# check_numbered WHO DIR INPUT [SUFFIX]: DIR holds exactly INPUT's parts base-0001.ext ...
# base-K.ext (each followed by SUFFIX). Sets NUMBERED to K; appends a line to CHECKS when
# the names are wrong.
check_numbered() {
    local who="$1" dir="$2" name base ext
    name="$(basename "$3")"; base="${name%.*}"; ext=".${name##*.}${4:-}"
    NUMBERED=$(find "$dir" -mindepth 1 | wc -l)
    if ! cmp -s <(find "$dir" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort -V) \
        <(awk -v n="$NUMBERED" -v b="$base" -v e="$ext" 'BEGIN { for (i = 1; i <= n; i++) printf "%s-%04d%s\n", b, i, e }'); then
        echo "FAILED: $who: the $NUMBERED files in its folder are not $base-0001$ext, $base-0002$ext, ... without a gap" >>"$CHECKS"
        FAILED=1
        return 1
    fi
}

# whole_records DIR: every file in DIR ends with LF and holds an even number of quotes.
whole_records() {
    local f
    for f in "$1"/*; do
        [ "$(tail -c 1 "$f" | od -An -c | tr -d ' ')" = '\n' ] || return 1
        [ $(( $(tr -cd '"' <"$f" | wc -c) % 2 )) -eq 0 ] || return 1
    done
}

# check_keys CASE DIR: DIR holds the input's files by key (field 3): each begins with the
# header, every other row in it has its file's key, and they hold every row of the input.
check_keys() {
    local c="$1" dir="$2" base rows
    base="$(basename "$IN")"; base="${base%.*}"
    rows=$(find "$dir" -mindepth 1 -maxdepth 1 -name "$base-*.csv" -print0 |
        xargs -0 -r gawk -F, -v base="$base" -v capped="$([ "$c" = key-cap ] && echo 1 || echo 0)" -v header="$(head -n 1 "$IN")" '
            FNR == 1 { n = split(FILENAME, path, "/"); file = path[n]
                       if ($0 != header) { print "BAD " file; exit } next }
            base "-" $3 ".csv" != file && !(capped && index(file, base "-" $3 "-") == 1) { print "BAD " file; exit }
            { rows++ }
            END { print rows + 0 }' |
        # xargs may run gawk more than once: the counts are added up.
        gawk '/^BAD/ { bad = $0 } !/^BAD/ { sum += $1 } END { print (bad != "" ? bad : sum + 0) }')
    if [ "$rows" = "$(( $(wc -l <"$IN") - 1 ))" ]; then
        JOINED[$c]="by key: each begins with the header, and they hold every row of the input once, each in its key's file"
    else
        echo "FAILED: lattisaw-split ($c): its files by key do not hold the input's rows ($rows)" >>"$CHECKS"
        FAILED=1
    fi
}

# check_buckets CASE DIR: DIR holds NPARTS numbered files, each beginning with the header,
# every key's rows in one of them only, and all of them the input's rows.
check_buckets() {
    local c="$1" dir="$2" result
    result=$(gawk -F, -v header="$(head -n 1 "$IN")" '
        FNR == 1 { if ($0 != header) { print "BAD header " FILENAME; exit } next }
        { if (($3 in at) && at[$3] != FILENAME) { print "BAD " $3 " in two files"; exit }
          at[$3] = FILENAME; rows++ }
        END { print rows + 0 }' "$dir"/*)
    if [ "$result" = "$(( $(wc -l <"$IN") - 1 ))" ]; then
        JOINED[$c]="each begins with the header, every key whole in one, and they hold every row of the input"
    else
        echo "FAILED: lattisaw-split ($c): its buckets are wrong ($result)" >>"$CHECKS"
        FAILED=1
    fi
}

# check_cap CASE DIR: with --compressed-size every part file but the last holds 90 to 100 %
# of CHUNK bytes (a record that alone compresses to more is alone in its part).
check_cap() {
    local c="$1" dir="$2" cap bad
    cap=$(numfmt --from=iec "$CHUNK")
    bad=$(sizes "$dir" | awk -v cap="$cap" '{ s[NR] = $1 } END {
        for (i = 1; i <= NR; i++) if (s[i] > cap || (i < NR && s[i] < cap * 0.9)) { print i ": " s[i]; exit } }')
    if [ -z "$bad" ]; then
        JOINED[$c:list]=", each but the last 90 to 100 % of $CHUNK compressed"
    else
        echo "FAILED: lattisaw-split ($c): part $bad bytes, not within 90 to 100 % of $CHUNK" >>"$CHECKS"
        FAILED=1
    fi
}

# first_round_check CASE PROGRAM DIR: after the first round's run, before DIR is removed.
first_round_check() {
    local c="$1" p="$2" dir="$3"
    if [ "$p" = lattisaw ] && [ "$EXPECT" = joined ]; then
        sizes "$dir" >"$CHECK_DIR/$c.$p.sizes"
        PARTS["$c:$p"]=1
        if cmp -s "$dir/$(basename "$LOG")" "$LOG"; then
            JOINED[$c]="the joined file is the input"
        else
            echo "FAILED: lattisaw-split ($c): the joined file differs from the input" >>"$CHECKS"
            FAILED=1
        fi
        return 0
    fi
    if [ "$p" = lattisaw ] && [ "$c" = manifest ]; then
        # The checksum list checks as sha256sum checks it; then the parts are checked as any.
        if (cd "$dir" && sha256sum --check --strict --quiet "$(basename "$IN").parts.sha256" >/dev/null); then
            JOINED[$c:list]=", its checksum list checked by sha256sum -c"
        else
            echo "FAILED: lattisaw-split ($c): sha256sum -c does not accept its checksum list" >>"$CHECKS"
            FAILED=1
        fi
        rm -f "$dir/$(basename "$IN").parts.sha256"
    fi
    sizes "$dir" >"$CHECK_DIR/$c.$p.sizes"
    PARTS["$c:$p"]=$(wc -l <"$CHECK_DIR/$c.$p.sizes")
    case "$p" in
        floor) check_numbered "floor_split ($c)" "$dir" "$IN" || true ;;
        lattisaw)
            [ "$EXPECT" = keys ] && { check_keys "$c" "$dir"; return 0; }
            if [ "$EXPECT" = bytime ]; then
                if cmp -s <(find "$dir" -mindepth 1 -maxdepth 1 -printf '%p\n' | LC_ALL=C sort | xargs -r -d '\n' cat) "$IN"; then
                    JOINED[$c]="joined in the order of their names give the input (a log in order)"
                else
                    echo "FAILED: lattisaw-split ($c): its files joined in name order differ from the input" >>"$CHECKS"
                    FAILED=1
                fi
                return 0
            fi
            check_numbered "lattisaw-split ($c)" "$dir" "${NAMED:-$IN}" "$SUFFIX" || return 0
            [ "$EXPECT" = buckets ] && { check_buckets "$c" "$dir"; return 0; }
            [ "$EXPECT" = dealt ] && { JOINED[$c]="the lines dealt in turn"; return 0; }
            [[ "$c" == *-cap ]] && check_cap "$c" "$dir"
            local expected what
            case "$EXPECT" in
                input) expected=(cat "${NAMED:-$IN}"); what="the input" ;;
                noblank) expected=(grep -v -x -e ' *' "$IN"); what="the input less its blank lines" ;;
                marker-lf) expected=(sed "s/$MARKER/&\\n/g" "$IN"); what="the input with a line end after each marker" ;;
                header) expected=(cat "$IN"); what="the input (the header once), in whole records" ;;
            esac
            local join=("${READ[@]}")
            [ "$EXPECT" = header ] && join=(awk 'FNR > 1 || NR == 1')
            # Compressed parts with a header: each decompressed, the header kept once.
            [ "$EXPECT" = header ] && [ -n "$SUFFIX" ] &&
                join=(sh -c 'first=1; for f; do if [ $first = 1 ]; then gzip -dc "$f"; else gzip -dc "$f" | tail -n +2; fi; first=0; done' sh)
            if cmp -s <(find "$dir" -mindepth 1 -maxdepth 1 -printf '%p\n' | LC_ALL=C sort -V | xargs -r -d '\n' "${join[@]}") \
                <(LC_ALL=C "${expected[@]}") && { [ "$EXPECT" != header ] || [ -n "$SUFFIX" ] || whole_records "$dir"; }; then
                JOINED[$c]="joined give $what"
            else
                echo "FAILED: lattisaw-split ($c): its parts joined differ from $what" >>"$CHECKS"
                FAILED=1
            fi ;;
    esac
}

# compare_parts CASE: once all programs of the case ran in the first round, one line per
# program checked (failures were noted as they were found).
compare_parts() {
    local c="$1" p how line k
    case_def "$c"
    for p in lattisaw floor; do
        [ -f "$CHECK_DIR/$c.$p.sizes" ] || continue
        if [ "$p" = lattisaw ]; then
            how="$SAME"
            [ -n "${JOINED[$c]:-}" ] || continue  # its failure is reported already
            if [ "$EXPECT" = joined ]; then
                echo "$c: lattisaw-split: ${JOINED[$c]}: ok" >>"$CHECKS"
                continue
            fi
            line="$c: lattisaw-split: $(plural "${PARTS[$c:$p]}" part), numbered, ${JOINED[$c]}${JOINED[$c:list]:-}"
        else
            how="$FSAME"
            line="$c: floor_split: $(plural "${PARTS[$c:$p]}" part), numbered"
        fi
        [ -f "$CHECK_DIR/$c.gnu.sizes" ] || how=none
        if [ "$p" = lattisaw ] && [ -n "$NPARTS_WANT" ]; then
            how=want
        fi
        case "$how" in
            sizes)
                if cmp -s "$CHECK_DIR/$c.$p.sizes" "$CHECK_DIR/$c.gnu.sizes"; then
                    line+=", the sizes of the parts of $GNAME, part for part: ok"
                else
                    k=$(diff "$CHECK_DIR/$c.$p.sizes" "$CHECK_DIR/$c.gnu.sizes" | grep -m 1 -o '^[0-9]*' || true)
                    line="FAILED: $line; $GNAME made ${PARTS[$c:gnu]}, and the sizes differ from part $k on"
                    FAILED=1
                fi ;;
            count)
                if [ "${PARTS[$c:$p]}" = "${PARTS[$c:gnu]}" ]; then
                    line+=", as many as $GNAME: ok"
                else
                    line="FAILED: $line; $GNAME made ${PARTS[$c:gnu]}"
                    FAILED=1
                fi ;;
            want)
                if [ "${PARTS[$c:$p]}" = "$NPARTS_WANT" ]; then
                    line+=", as it must: ok"
                else
                    line="FAILED: $line; it must make $NPARTS_WANT"
                    FAILED=1
                fi ;;
            none) line+=": ok" ;;
        esac
        echo "$line" >>"$CHECKS"
    done
}

# run_one CASE PROGRAM ROUND: one timed run into a new folder, removed after it.
run_one() {
    local c="$1" p="$2" round="$3" out tfile rc=0 tool
    RUN_NO=$((RUN_NO + 1))
    case_def "$c"
    case "$p" in
        lattisaw) out="$OUT_L"; CMD=("$BIN" -q "${LARGS[@]}" -o "$OUT_L" "$IN"); tool=lattisaw-split ;;
        gnu) out="$OUT_G"; CMD=("${GCMD[@]}"); tool="${GCMD[0]}" ;;
        floor) out="$OUT_F"; CMD=("$FLOOR" "${FARGS[@]}" -o "$OUT_F" "$IN"); tool=floor_split ;;
    esac
    mkdir "$out"
    sync
    tfile="$WORK/time.txt"
    LC_ALL="$LOCALE_NAME" /usr/bin/time -f '%U %S %e %M' -o "$tfile" -- "${CMD[@]}" \
        >"$WORK/last.stdout" 2>"$WORK/last.stderr" || rc=$?
    if [ "$rc" -ne 0 ]; then
        echo "bench/run.sh: $c: ${CMD[*]} exited with $rc:" >&2
        head -20 "$WORK/last.stderr" >&2
        exit 1
    fi
    local u s e m
    read -r u s e m < <(tail -n 1 "$tfile")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$c" "$p" "$tool" "$round" "$u" "$s" "$e" "$m" >>"$RESULTS"
    [ "$round" = "$FIRST_ROUND" ] && first_round_check "$c" "$p" "$out"
    rm -rf "$out"
}

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
START=$(date +%s)
echo "Warming the page cache ..."
for f in "$LOG" "$PARA" "$SMALL" "$ERRLOG" "$LINE" "$LOG_GZ" "$LOG_ZST"; do [ -f "$f" ] && cat "$f" >/dev/null; done

FIRST_ROUND=$((1 - WARMUP))
for ((r = FIRST_ROUND; r <= ROUNDS; r++)); do
    if [ "$r" -le 0 ]; then echo "Warm-up round ..."; else echo "Round $r of $ROUNDS ..."; fi
    for c in "${CASES[@]}"; do
        case_programs "$c" "$r"
        for p in "${ORDER[@]}"; do
            [ "$p" = lattisaw ] && ! runs_lattisaw "$c" && continue
            run_one "$c" "$p" "$r"
        done
        [ "$r" = "$FIRST_ROUND" ] && compare_parts "$c"
    done
done
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)
ELAPSED=$(( $(date +%s) - START ))

# --- report ----------------------------------------------------------------------------------
# summary CASE PROGRAM FIELD: median of cpu (user+sys), user, sys or wall; max of rss (MiB),
# over the timed rounds (round > 0; warm-up rounds are numbered 0 and below). "n/a" for
# lattisaw-split without the case's rule, "-" when nothing was measured.
summary() {
    if [ "$2" = lattisaw ] && ! runs_lattisaw "$1"; then echo n/a; return; fi
    awk -F'\t' -v c="$1" -v p="$2" -v f="$3" '
        NR > 1 && $1 == c && $2 == p && $4 > 0 {
            if (f == "cpu") print $5 + $6; else if (f == "user") print $5; else if (f == "sys") print $6;
            else if (f == "wall") print $7; else print $8 / 1024 }' "$RESULTS" |
        sort -g | awk -v f="$3" '
            { v[NR] = $1 }
            END {
                if (NR == 0) { print "-"; exit }
                if (f == "rss") { printf "%.1f\n", v[NR]; exit }
                m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                printf "%.2f\n", m }'
}
is_num() { [[ "$1" =~ ^[0-9.]+$ ]]; }
human() { awk -v b="$1" 'BEGIN { if (b >= 2^30) printf "%.2f GiB\n", b / 2^30; else printf "%.1f MiB\n", b / 2^20 }'; }
# ratio A B: A / B as "0.89×"; n/a or - when either is missing.
ratio() {
    if [ "$1" = n/a ] || [ "$2" = n/a ]; then echo n/a; return; fi
    awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f×\n", a / b }'
}
# goal VALUE LIMIT: "≤ LIMIT: met" or "≤ LIMIT: missed", or just "≤ LIMIT" with no value.
goal() {
    local v="${1%×}"
    if is_num "$v"; then
        awk -v v="$v" -v g="$2" -v u="$3" 'BEGIN { printf "≤ %s%s %s\n", g, u, (v + 0 <= g + 0) ? "met" : "**missed**" }'
    else
        echo "≤ $2$3"
    fi
}
per_gib() {  # SECONDS BYTES
    is_num "$1" || { echo "$1"; return; }
    awk -v s="$1" -v b="$2" 'BEGIN { printf "%.3f\n", s / (b / 2^30) }'
}
prog_name() {
    case "$2" in
        lattisaw) echo lattisaw-split ;;
        gnu) case_def "$1"; if [[ "$GNAME" == @(mlr|lattisaw)* ]]; then echo "$GNAME"; else echo "GNU $GNAME"; fi ;;
        floor) case_def "$1"; echo "floor_split ${FARGS[*]}" ;;
    esac
}
size_of() { [ -f "$1" ] && wc -c <"$1" || echo 0; }

report() {
    local c p progs first name
    echo
    echo "## lattisaw-split benchmark"
    echo
    echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC'); machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); load average before $LOAD_BEFORE, after $LOAD_AFTER; the run took $((ELAPSED / 60)) min $((ELAPSED % 60)) s"
    VERSION=$(cd "$WORK" && "$BIN" --version 2>/dev/null | head -n 1 || true)
    echo "- program: $BIN${VERSION:+ ($VERSION)}; $(split --version | head -n 1); locale $LOCALE_NAME; $ROUNDS rounds after $WARMUP warm-up round(s)"
    fs_of() { df --output=fstype "$1" 2>/dev/null | tail -n 1; }
    echo "- parts written in $PARTS_ROOT ($(fs_of "$PARTS_ROOT")$(lsattr -d "$PARTS_ROOT" 2>/dev/null | cut -d' ' -f1 | grep -q T && echo ", flag T"))"
    echo "- floor_split: bench/floor_split.cpp, LF counting with $(grep -qw avx2 /proc/cpuinfo && echo AVX2 || echo SSE2) here"
    [ -f "$LOG" ] && echo "- log.txt: $(human "$(size_of "$LOG")"), $(wc -l <"$LOG") lines, $(grep -c -x -F -e "$MARKER" "$LOG" || true) lines '$MARKER', $(grep -c -x -F -e "$MARKER_S" "$LOG" || true) lines '$MARKER_S'"
    [ -f "$PARA" ] && uses blank && echo "- para.txt: the same with every ${EVERY}th line empty"
    [ -f "$SMALL" ] && uses 'small*' && echo "- small.txt: $(human "$(size_of "$SMALL")"), $(wc -l <"$SMALL") lines"
    [ -f "$ERRLOG" ] && uses 'string-@(e|es|t)' && echo "- errlog.txt: $(human "$(size_of "$ERRLOG")"), $(wc -l <"$ERRLOG") lines, each of the markers on $(grep -c -x -F -e "$MARKER_E" "$ERRLOG" || true), $(grep -c -x -F -e "$MARKER_S" "$ERRLOG" || true) and $(grep -c -x -F -e "$MARKER_T" "$ERRLOG" || true) lines"
    [ -f "$LINE" ] && uses 'line-*' && echo "- line.txt: one line of $(human "$(size_of "$LINE")")"
    [ -f "$RECORDS" ] && uses 'csv-*' && echo "- records.csv: $(human "$(size_of "$RECORDS")") of CSV records, 5 % of them holding a quoted line break"
    [ -f "$RECORD" ] && uses 'record-*' && echo "- record.csv: 7 CSV records, one of them $(human "$LINE_B") long (a quoted field of many lines)"
    [ -f "$KEYS100" ] && uses 'keys-100*' && echo "- keys100.csv: $(human "$(size_of "$KEYS100")"), $(wc -l <"$KEYS100") rows, field 3 one of 100 keys at random"
    [ -f "$KEYS10K" ] && uses 'keys-10k*' && echo "- keys10k.csv: $(human "$(size_of "$KEYS10K")"), $(wc -l <"$KEYS10K") rows, field 3 one of 10,000 keys at random"
    uses 'keys-*' && [ "$HAS_GAWK" = 0 ] && echo "- gawk is not installed (Debian package gawk): its cells are '-'"
    uses 'csv-*' && [ "$HAS_MLR" = 0 ] && echo "- mlr is not installed (Debian package miller): its cells are '-'"
    local missing=()
    for r in -C -n -r -l -s -p --csv -k --manifest --line-bytes --key --compressed-size --number --buckets; do
        [ "${HAS[$r]}" = 0 ] && missing+=("$r")
    done
    [ "${#missing[@]}" -gt 0 ] && echo "- n/a: this lattisaw-split has no ${missing[*]} (a usage error on a tiny input: ${WHY[${missing[0]}]})"
    echo
    echo "Medians of $ROUNDS timed runs; CPU = user + sys seconds; peak = largest max RSS of the"
    echo "timed runs; parts = files written in the first round."
    echo
    echo "| case | program | CPU s | user s | sys s | wall s | peak MiB | parts |"
    echo "|---|---|--:|--:|--:|--:|--:|--:|"
    for c in "${CASES[@]}"; do
        case_programs "$c" 1
        first=1
        for p in lattisaw gnu floor; do
            [[ " ${ORDER[*]} " == *" $p "* ]] || continue
            name=""; if [ "$first" = 1 ]; then case_def "$c"; name="$TITLE"; fi
            first=0
            local shown_name; shown_name=$(prog_name "$c" "$p"); shown_name="${shown_name//|/\\|}"
            echo "| $name | $shown_name | $(summary "$c" "$p" cpu) | $(summary "$c" "$p" user) | $(summary "$c" "$p" sys) | $(summary "$c" "$p" wall) | $(summary "$c" "$p" rss) | ${PARTS[$c:$p]:-} |"
        done
    done

    echo
    echo "Ratios of medians (lattisaw-split ÷ the other program, same run); user s/GiB = lattisaw-split's"
    echo "user seconds per GiB of input:"
    echo
    echo "| case | CPU ÷ GNU | goal | CPU ÷ floor | goal | user s/GiB | goal | wall ÷ GNU | wall ÷ floor |"
    echo "|---|--:|---|--:|---|--:|---|--:|--:|"
    local gl fl ul cl cg cf r1 r2 u title
    for c in lines blank bytes number string string-s string-e string-es string-t regex small small-shm csv-l csv-C \
             manifest join gz-in zst-in gz-n gz-out zst-out \
             keys-100 keys-10k keys-100-mlr keys-10k-mlr limits key-cap gz-cap csv-cap rr buckets \
             every-iso every-syslog every-web; do
        uses "$c" || continue
        case_def "$c"
        case "$c" in
            csv-l|csv-C) gl=0.1; fl=1.15; ul="" ;;
            keys-100) gl=0.5; fl=1.5; ul="" ;;
            keys-10k) gl=0.5; fl=4; ul="" ;;
            keys-100-mlr) gl=0.2; fl=1.5; ul="" ;;
            keys-10k-mlr) gl=0.2; fl=4; ul="" ;;
            every-iso) gl=0.1; fl=1.5; ul="" ;;
            every-syslog|every-web) gl=0.1; fl=2; ul="" ;;
            lines|blank|bytes|number) gl=0.7; fl=1.1; ul=0.08 ;;
            string*) gl=0.15; fl=1.25; ul=0.15 ;;
            regex|gz-in|zst-in|gz-out|zst-out) gl=0.7; fl=""; ul="" ;;
            small|small-shm) gl=1.0; fl=""; ul="" ;;
            manifest) gl=1.15; fl=""; ul="" ;;
            limits) gl=""; fl=1.1; ul="" ;;
            key-cap|gz-cap|csv-cap) gl=1.1; fl=""; ul="" ;;
            rr) gl=""; fl=1.2; ul="" ;;
            buckets) gl=1.0; fl=""; ul="" ;;
            join) gl=0.8; fl=""; ul="" ;;
            *) gl=""; fl=""; ul="" ;;
        esac
        cl=$(summary "$c" lattisaw cpu); cg=$(summary "$c" gnu cpu); cf=$(summary "$c" floor cpu)
        r1=$(ratio "$cl" "$cg"); r2=$(ratio "$cl" "$cf")
        u=""; [ "${c%-shm}" = small ] || [ "$c" = join ] || u=$(per_gib "$(summary "$c" lattisaw user)" "$(size_of "${NAMED:-$IN}")")
        title="${TITLE%%, *} vs $GNAME"; [ "$c" = small-shm ] && title+=", parts in /dev/shm"
        case "$c" in gz-*|zst-*) title="${TITLE%%, log*} (${TITLE##*, }) vs $GNAME" ;; esac
        title="${title//|/\\|}"  # a pipe in a table cell
        echo "| $title | $r1 | $( [ -n "$gl" ] && goal "$r1" "$gl" ×) | $r2 | $( [ -n "$fl" ] && goal "$r2" "$fl" × ) | $u | $( [ -n "$ul" ] && goal "$u" "$ul" "" ) | $(ratio "$(summary "$c" lattisaw wall)" "$(summary "$c" gnu wall)") | $(ratio "$(summary "$c" lattisaw wall)" "$(summary "$c" floor wall)") |"
    done
    if uses lines; then
        echo "| floor_split -l $EVERY vs split -l $EVERY (the floor itself) | $(ratio "$(summary lines floor cpu)" "$(summary lines gnu cpu)") | | | | | | $(ratio "$(summary lines floor wall)" "$(summary lines gnu wall)") | |"
    fi
    if uses copy && uses lines; then
        echo "| cp log.txt vs split -l $EVERY (copying alone) | $(ratio "$(summary copy gnu cpu)" "$(summary lines gnu cpu)") | | | | | | $(ratio "$(summary copy gnu wall)" "$(summary lines gnu wall)") | |"
    fi

    echo
    echo "Peak memory of lattisaw-split (max RSS, MiB; for -s the larger of its cases):"
    echo
    echo "| input | -l | -s | -p | -C | -n | -r | goal |"
    echo "|---|--:|--:|--:|--:|--:|--:|---|"
    mem_row() {  # TITLE CASE-FOR-l CASE-FOR-s CASE-FOR-p CASE-FOR-C CASE-FOR-n CASE-FOR-r
        local title="$1" cells="" worst="" v cs cc shown=0; shift
        for cs in "$@"; do
            v="-"
            for cc in ${cs//+/ }; do
                uses "$cc" || continue
                local m; m=$(summary "$cc" lattisaw rss)
                if is_num "$m"; then
                    if ! is_num "$v" || awk -v a="$m" -v b="$v" 'BEGIN { exit !(a > b) }'; then v="$m"; fi
                elif [ "$v" = "-" ]; then v="$m"
                fi
            done
            cells+=" $v |"
            if is_num "$v"; then
                shown=1
                if ! is_num "$worst" || awk -v a="$v" -v b="$worst" 'BEGIN { exit !(a > b) }'; then worst="$v"; fi
            fi
        done
        [ "$shown" = 1 ] || return 0
        echo "| $title |$cells $(goal "$worst" 16 " MiB") |"
    }
    mem_row "log.txt, para.txt, errlog.txt ($(human "$SIZE_B"))" lines string+string-s+string-e+string-es+string-t blank bytes number regex
    mem_row "line.txt (one line of $(human "$LINE_B"))" line-l line-s line-p line-C line-n line-r
    mem_row "records.csv ($(human "$SIZE_B")), --csv" csv-l none none csv-C none none
    mem_row "record.csv (a record of $(human "$LINE_B")), --csv" record-l none none record-C none none
    local m
    for c in manifest join; do
        uses "$c" || continue
        case_def "$c"
        m=$(summary "$c" lattisaw rss)
        echo
        echo "Peak memory of lattisaw-split ${TITLE%%, *}: $m MiB, $(goal "$m" 16 " MiB")"
    done
    local kc km
    for kc in limits key-cap gz-cap csv-cap rr buckets; do
        uses "$kc" || continue
        case_def "$kc"
        km=$(summary "$kc" lattisaw rss)
        echo
        echo "Peak memory of lattisaw-split ${TITLE%%, *}: $km MiB ($(goal "$km" 64 " MiB"))"
    done
    for kc in keys-100 keys-10k; do
        uses "$kc*" || continue
        case_def "$kc"
        km=$( (summary "$kc" lattisaw rss; summary "$kc-mlr" lattisaw rss) | grep -E '^[0-9.]+$' | sort -g | tail -n 1)
        echo
        echo "Peak memory of lattisaw-split ${TITLE%%, *}: ${km:--} MiB ($(goal "${km:--}" 64 " MiB"))"
    done

    if uses '*-t[0-9]*'; then
        echo
        echo "Threads beside the split (medians of lattisaw-split; wall 1÷2: --threads 1 ÷ --threads 2):"
        echo
        echo "| case | CPU, 1 thread | wall, 1 thread | CPU, 2 threads | wall, 2 threads | wall 1÷2 | peak, 2 threads (MiB) |"
        echo "|---|--:|--:|--:|--:|--:|--:|"
        for c in "${THREAD_CASES[@]}"; do
            uses "$c-t*" || continue
            case_def "$c"
            echo "| ${TITLE//|/\\|} | $(summary "$c-t1" lattisaw cpu) | $(summary "$c-t1" lattisaw wall) |" \
                "$(summary "$c-t2" lattisaw cpu) | $(summary "$c-t2" lattisaw wall) |" \
                "$(ratio "$(summary "$c-t1" lattisaw wall)" "$(summary "$c-t2" lattisaw wall)") |" \
                "$(summary "$c-t2" lattisaw rss) |"
        done
        if uses manifest-t2; then
            # The hashing floor: the input and its parts, each hashed once, at OpenSSL's speed.
            local rate floor plain
            rate=$(openssl speed -evp sha256 -bytes 1048576 -seconds 2 2>/dev/null | awk '/^sha256|^SHA256/ { sub(/k$/, "", $NF); print $NF }')
            plain=$(summary manifest-t2 gnu cpu)
            if is_num "${rate:-}" && is_num "$plain"; then
                floor=$(awk -v b="$(size_of "$LOG")" -v r="$rate" -v p="$plain" 'BEGIN { printf "%.2f\n", p + 2 * b / (r * 1000) }')
                echo
                echo "--manifest with 2 threads: CPU $(ratio "$(summary manifest-t2 lattisaw cpu)" "$floor") of the plain split's" \
                    "plus the hashing floor ($floor s; $(goal "$(ratio "$(summary manifest-t2 lattisaw cpu)" "$floor")" 1.1 ×))," \
                    "wall $(ratio "$(summary manifest-t2 lattisaw wall)" "$(summary manifest-t2 gnu wall)") of the plain split's" \
                    "($(goal "$(ratio "$(summary manifest-t2 lattisaw wall)" "$(summary manifest-t2 gnu wall)")" 1.5 ×))"
            fi
        fi
    fi

    if uses 'gz-*' || uses 'zst-*'; then
        echo
        echo "Peak memory of lattisaw-split with compressed input or parts (max RSS, MiB):"
        echo
        echo "| case | peak | goal |"
        echo "|---|--:|---|"
        for c in gz-in zst-in gz-n gz-out zst-out; do
            uses "$c" || continue
            case_def "$c"
            m=$(summary "$c" lattisaw rss)
            echo "| $TITLE | $m | $(goal "$m" 64 " MiB") |"
        done
    fi

    if [ "$SIZE_B" -ne $((1 << 30)) ] || { uses 'line-*' && [ "$LINE_B" -ne $((256 << 20)) ]; }; then
        echo
        echo "Note: the goals are set for a 1 GiB input and a 256 MiB line; this run used $(human "$SIZE_B") and $(human "$LINE_B")."
    fi
    echo
    echo "Checks of the parts (first round):"
    sed 's/^/  /' "$CHECKS"
    echo
    echo "Raw figures: $RESULTS; this report: $WORK/report.md"
}
report >"$WORK/report.md"
cat "$WORK/report.md"

rm -rf "$PARTS_ROOT" "$CHECK_DIR"
uses small-shm && rm -rf "$SHM_ROOT"
rm -f "$WORK/time.txt" "$WORK/last.stdout" "$WORK/last.stderr"
if [ "$CLEAN" = 1 ]; then
    rm -rf "$DATA"
fi
exit "$FAILED"
