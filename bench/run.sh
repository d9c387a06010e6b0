#!/usr/bin/env bash
# bench/run.sh: times lattisaw-split against GNU split, GNU csplit and cp.
#
# Usage: bench/run.sh [options]
#   --size SIZE        size of the log-like inputs (default 1G; suffixes K, M, G: e.g. 64M)
#   --line-size SIZE   size of the input that is one single line (default 256M; 0 skips it)
#   --rounds N         timed rounds (default 5); within a round every case runs each
#                      program once, and which program goes first alternates by round
#   --warmup N         untimed rounds before them (default 1), to settle the page cache
#   --locale NAME      LC_ALL for every timed command (default C.UTF-8)
#   --work DIR         work folder for the inputs, parts and results (default bench/out,
#                      which git ignores)
#   --no-build         do not build lattisaw-split; time the binary as it is
#   --clean            delete the generated inputs at the end (kept for reuse otherwise;
#                      they are made again only when the size or the generator changes)
#   -h, --help         print this and exit
#
# Environment:
#   LATTISAW_SPLIT      the program to time; set, nothing is built (any command taking
#                       lattisaw-split's arguments will do, e.g. a stand-in)
#   LATTISAW_BUILD_DIR  the project's build folder (default: build/ in the repository);
#                       unless LATTISAW_SPLIT is set, the target lattisaw-split is built
#                       there (configured first with -G Ninja if the folder is new)
#
# What it does: builds the input generator (bench/CMakeLists.txt) into the work folder,
# makes a deterministic log-like input (log.txt; a line that is exactly the marker about
# one line in 10,000), the same with every 100,000th line empty (para.txt), and one
# single line (line.txt); then times, with /usr/bin/time, per round:
#   lines   lattisaw-split -q -l 100000 -o OUT log.txt   vs  split -l 100000 log.txt OUT/log-
#   string  lattisaw-split -q -s MARKER -o OUT log.txt   vs  csplit -z -s -f OUT/log- log.txt '/MARKER/+1' '{*}'
#   blank   lattisaw-split -q -p -o OUT para.txt         vs  split -l 100000 para.txt OUT/para-
#   copy    cp log.txt OUT/                               (the floor)
#   line-l, line-s, line-p: the three rules on line.txt (GNU split -l / csplit beside them)
# Output folders are emptied (and sync'ed) between runs, untimed. The first round (the
# warm-up unless --warmup 0) also checks the parts lattisaw-split wrote (joined in order
# they must give the input back; for -p the input less its blank lines; for -s on the
# long line the input with a line end after each marker) and that each rule makes as
# many parts as its GNU counterpart.
# It prints medians of CPU (user+sys) and wall time, the ratios lattisaw/GNU, peak RSS,
# and the goals met or missed. Raw figures: WORK/results.tsv. Exit status 1 when a
# program failed or a check found wrong parts; missed goals do not change it.
set -euo pipefail

BENCH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$BENCH/.." && pwd)"
BUILD="${LATTISAW_BUILD_DIR:-$ROOT/build}"

SIZE=1G
LINE_SIZE=256M
ROUNDS=5
WARMUP=1
LOCALE_NAME=C.UTF-8
WORK="$BENCH/out"
BUILD_IT=1
CLEAN=0
MARKER='=== CHECKPOINT ==='
EVERY=100000

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"; }
die() { echo "bench/run.sh: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
    case "$1" in
        --size) SIZE="${2:?--size needs a value}"; shift 2 ;;
        --line-size) LINE_SIZE="${2:?--line-size needs a value}"; shift 2 ;;
        --rounds) ROUNDS="${2:?--rounds needs a value}"; shift 2 ;;
        --warmup) WARMUP="${2:?--warmup needs a value}"; shift 2 ;;
        --locale) LOCALE_NAME="${2:?--locale needs a value}"; shift 2 ;;
        --work) WORK="${2:?--work needs a value}"; shift 2 ;;
        --no-build) BUILD_IT=0; shift ;;
        --clean) CLEAN=1; shift ;;
        -h|--help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
SIZE_B=$(numfmt --from=iec "$SIZE") || die "bad --size: $SIZE"
LINE_B=$(numfmt --from=iec "$LINE_SIZE") || die "bad --line-size: $LINE_SIZE"
[[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] || die "bad --rounds: $ROUNDS"
[[ "$WARMUP" =~ ^[0-9]+$ ]] || die "bad --warmup: $WARMUP"
[ "$SIZE_B" -gt 0 ] || die "--size must be more than 0"

for tool in split csplit cp cmp cmake numfmt; do
    command -v "$tool" >/dev/null || die "$tool is missing"
done
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (Debian package: time)"
command -v ninja >/dev/null || die "ninja is missing (Debian package: ninja-build)"
norm_locale() { tr 'A-Z' 'a-z' | tr -d '-'; }
locale -a 2>/dev/null | norm_locale | grep -qx "$(echo "$LOCALE_NAME" | norm_locale)" \
    || echo "warning: locale $LOCALE_NAME not listed by locale -a" >&2

mkdir -p "$WORK"
WORK="$(cd "$WORK" && pwd)"

# --- the program under test --------------------------------------------------------------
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
        cmake --build "$BUILD" --target lattisaw-split >"$WORK/build.log" 2>&1 || {
            tail -20 "$WORK/build.log" >&2
            die "building lattisaw-split failed (log: $WORK/build.log); LATTISAW_SPLIT=/path/to/program times another one"
        }
    fi
fi
case "$BIN" in */*) BIN="$(cd "$(dirname "$BIN")" 2>/dev/null && pwd)/$(basename "$BIN")" ;; esac
command -v "$BIN" >/dev/null 2>&1 || die "no program to time at $BIN"

# --- inputs --------------------------------------------------------------------------------
GEN_BUILD="$WORK/gen-build"
cmake -S "$BENCH" -B "$GEN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$GEN_BUILD" >"$WORK/gen-build.log" 2>&1 || { cat "$WORK/gen-build.log" >&2; die "building the generator failed"; }
GEN="$GEN_BUILD/gen_input"
GEN_SUM=$(md5sum "$BENCH/gen_input.cpp" | cut -d' ' -f1)

DATA="$WORK/data"
mkdir -p "$DATA"
LOG="$DATA/log.txt"
PARA="$DATA/para.txt"
LINE="$DATA/line.txt"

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
make_input "$LOG" log "$SIZE_B" "$MARKER"
make_input "$PARA" log "$SIZE_B" "$MARKER" "$EVERY"
if [ "$LINE_B" -gt 0 ]; then
    make_input "$LINE" line "$LINE_B" "$MARKER"
else
    rm -f "$LINE" "$LINE.stamp"
fi

OUT_L="$WORK/parts/lattisaw"
OUT_G="$WORK/parts/gnu"
RESULTS="$WORK/results.tsv"
printf 'case\tprogram\tround\tuser_s\tsys_s\twall_s\tmaxrss_kib\n' >"$RESULTS"
CHECKS="$WORK/checks.txt"
: >"$CHECKS"
declare -A PARTS=()
FAILED=0

clear_dir() { rm -rf "$1"; mkdir -p "$1"; }

# The command line of one case and program (PROGRAM is lattisaw or the GNU tool's name).
case_command() {
    local case="$1" prog="$2"
    case "$case:$prog" in
        lines:lattisaw)  CMD=("$BIN" -q -l "$EVERY" -o "$OUT_L" "$LOG") ;;
        lines:split)     CMD=(split -l "$EVERY" "$LOG" "$OUT_G/log-") ;;
        string:lattisaw) CMD=("$BIN" -q -s "$MARKER" -o "$OUT_L" "$LOG") ;;
        string:csplit)   CMD=(csplit -z -s -f "$OUT_G/log-" "$LOG" "/$MARKER/+1" '{*}') ;;
        blank:lattisaw)  CMD=("$BIN" -q -p -o "$OUT_L" "$PARA") ;;
        blank:split)     CMD=(split -l "$EVERY" "$PARA" "$OUT_G/para-") ;;
        copy:cp)         CMD=(cp "$LOG" "$OUT_G/log.txt") ;;
        line-l:lattisaw) CMD=("$BIN" -q -l "$EVERY" -o "$OUT_L" "$LINE") ;;
        line-l:split)    CMD=(split -l "$EVERY" "$LINE" "$OUT_G/line-") ;;
        line-s:lattisaw) CMD=("$BIN" -q -s "$MARKER" -o "$OUT_L" "$LINE") ;;
        line-s:csplit)   CMD=(csplit -z -s -f "$OUT_G/line-" "$LINE" "/$MARKER/+1" '{*}') ;;
        line-p:lattisaw) CMD=("$BIN" -q -p -o "$OUT_L" "$LINE") ;;
        *) die "no command for $case:$prog" ;;
    esac
}

# The GNU counterpart of a case ("" when there is none).
gnu_of() {
    case "$1" in
        lines|blank|line-l) echo split ;;
        string|line-s) echo csplit ;;
        copy) echo cp ;;
        *) echo "" ;;
    esac
}

# lattisaw's parts of INPUT in OUT_L, in order, one path a line (log.txt -> log-0001.txt ...).
lattisaw_parts() {
    local name base ext i=1 f
    name="$(basename "$1")"; base="${name%.*}"; ext=".${name##*.}"
    while :; do
        f=$(printf '%s/%s-%04d%s' "$OUT_L" "$base" "$i" "$ext")
        [ -e "$f" ] || break
        echo "$f"
        i=$((i + 1))
    done
}

# check CASE INPUT: the parts lattisaw-split just wrote, joined, against what they must give.
check_parts() {
    local case="$1" input="$2" list count files verdict
    list="$WORK/parts-list.txt"
    lattisaw_parts "$input" >"$list"
    count=$(wc -l <"$list")
    files=$(find "$OUT_L" -mindepth 1 | wc -l)
    PARTS["$case:lattisaw"]=$count
    verdict="ok"
    if [ "$count" -eq 0 ]; then
        verdict="FAILED: no part named like $(basename "$input" .txt)-0001.txt"
    elif [ "$files" -ne "$count" ]; then
        verdict="FAILED: $files files in the output folder, $count numbered parts"
    else
        local expected
        case "$case" in
            lines|string|line-l|line-p) expected=(cat "$input") ;;
            blank) expected=(grep -v -x -e ' *' "$input") ;;
            line-s) expected=(sed "s/$MARKER/&\\n/g" "$input") ;;
        esac
        if ! cmp -s <(xargs -d '\n' cat <"$list" 2>/dev/null) <(LC_ALL=C "${expected[@]}" 2>/dev/null); then
            verdict="FAILED: the parts joined differ from $(
                case "$case" in blank) echo "the input less its blank lines" ;;
                                line-s) echo "the input with a line end after each marker" ;;
                                *) echo "the input" ;; esac)"
        fi
    fi
    [ "$verdict" = ok ] || FAILED=1
    printf '%-7s %s parts, joined: %s\n' "$case" "$count" "$verdict" >>"$CHECKS"
}

# run CASE PROGRAM ROUND: one timed run into an emptied folder.
run_one() {
    local case="$1" prog="$2" round="$3" out tfile rc=0
    case_command "$case" "$prog"
    if [ "$prog" = lattisaw ]; then out="$OUT_L"; else out="$OUT_G"; fi
    clear_dir "$out"
    sync
    tfile="$WORK/time.txt"
    LC_ALL="$LOCALE_NAME" /usr/bin/time -f '%U %S %e %M' -o "$tfile" -- "${CMD[@]}" \
        >"$WORK/last.stdout" 2>"$WORK/last.stderr" || rc=$?
    if [ "$rc" -ne 0 ]; then
        echo "bench/run.sh: $case: ${CMD[*]} exited with $rc:" >&2
        head -20 "$WORK/last.stderr" >&2
        FAILED=1
        exit 1
    fi
    local u s e m
    read -r u s e m < <(tail -n 1 "$tfile")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$case" "$prog" "$round" "$u" "$s" "$e" "$m" >>"$RESULTS"
    if [ "$round" = "$FIRST_ROUND" ]; then
        if [ "$prog" = lattisaw ]; then
            case "$case" in
                lines|string|line-l|line-s|line-p) check_parts "$case" "$( [ "${case#line-}" != "$case" ] && echo "$LINE" || echo "$LOG")" ;;
                blank) check_parts "$case" "$PARA" ;;
            esac
        else
            PARTS["$case:$prog"]=$(find "$out" -mindepth 1 | wc -l)
        fi
    fi
    clear_dir "$out"
}

CASES=(lines string blank copy)
[ "$LINE_B" -gt 0 ] && CASES+=(line-l line-s line-p)

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
echo "Warming the page cache ..."
cat "$LOG" "$PARA" >/dev/null
[ "$LINE_B" -gt 0 ] && cat "$LINE" >/dev/null

FIRST_ROUND=$((1 - WARMUP))
for ((r = FIRST_ROUND; r <= ROUNDS; r++)); do
    if [ "$r" -le 0 ]; then echo "Warm-up round ..."; else echo "Round $r of $ROUNDS ..."; fi
    for c in "${CASES[@]}"; do
        g=$(gnu_of "$c")
        if [ "$c" = copy ]; then
            run_one copy cp "$r"
        elif [ -z "$g" ]; then
            run_one "$c" lattisaw "$r"
        elif [ $((r % 2)) -eq 1 ]; then
            run_one "$c" lattisaw "$r"; run_one "$c" "$g" "$r"
        else
            run_one "$c" "$g" "$r"; run_one "$c" lattisaw "$r"
        fi
    done
done
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

# --- report --------------------------------------------------------------------------------
# summary CASE PROGRAM FIELD: median of cpu (user+sys), user, sys or wall; max of rss (MiB),
# over the timed rounds (round > 0; warm-up rounds are numbered 0 and below).
summary() {
    awk -F'\t' -v c="$1" -v p="$2" -v f="$3" '
        NR > 1 && $1 == c && $2 == p && $3 > 0 {
            if (f == "cpu") print $4 + $5; else if (f == "user") print $4; else if (f == "sys") print $5;
            else if (f == "wall") print $6; else print $7 / 1024 }' "$RESULTS" |
        sort -g | awk -v f="$3" '
            { v[NR] = $1 }
            END {
                if (NR == 0) { print "-"; exit }
                if (f == "rss") { printf "%.1f\n", v[NR]; exit }
                m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                printf "%.2f\n", m }'
}
human() { awk -v b="$1" 'BEGIN { if (b >= 2^30) printf "%.2f GiB\n", b / 2^30; else printf "%.1f MiB\n", b / 2^20 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f\n", a / b }'; }
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { r = "-"; if (v != "-") r = (v + 0 <= g + 0) ? "met" : "missed"; print r }'; }

label() {
    case "$1" in
        lines) echo "every $EVERY lines (-l), log.txt" ;;
        string) echo "string (-s), log.txt" ;;
        blank) echo "blank lines (-p), para.txt" ;;
        copy) echo "copy, log.txt" ;;
        line-l) echo "-l, line.txt (one line)" ;;
        line-s) echo "-s, line.txt (one line)" ;;
        line-p) echo "-p, line.txt (one line)" ;;
    esac
}
gnu_label() {
    case "$1" in split) echo "GNU split -l $EVERY" ;; csplit) echo "GNU csplit" ;; cp) echo "cp" ;; *) echo "lattisaw-split" ;; esac
}

report() {
    LINES_LOG=$(wc -l <"$LOG")
    MARKERS=$(grep -c -x -F -e "$MARKER" "$LOG" || true)
    echo
    echo "## lattisaw-split benchmark"
    echo
    echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC'); machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); load average before $LOAD_BEFORE, after $LOAD_AFTER"
    VERSION=$(cd "$WORK" && "$BIN" --version 2>/dev/null | head -n 1 || true)
    echo "- program: $BIN${VERSION:+ ($VERSION)}; $(split --version | head -n 1); locale $LOCALE_NAME; $ROUNDS rounds"
    echo "- log.txt: $(human "$(wc -c <"$LOG")"), $LINES_LOG lines, $MARKERS marker lines ('$MARKER'); para.txt: the same with every ${EVERY}th line empty$( [ "$LINE_B" -gt 0 ] && echo "; line.txt: one line of $(human "$LINE_B")")"
    echo
    echo "Medians of $ROUNDS timed runs (after $WARMUP warm-up round(s)); CPU = user + sys seconds;"
    echo "peak = largest max RSS of the timed runs; parts = files written in the first round."
    echo
    echo "| case | program | CPU s | user s | sys s | wall s | peak MiB | parts |"
    echo "|---|---|--:|--:|--:|--:|--:|--:|"
    for c in "${CASES[@]}"; do
        g=$(gnu_of "$c")
        progs=()
        [ "$c" != copy ] && progs+=(lattisaw)
        [ -n "$g" ] && progs+=("$g")
        first=1
        for p in "${progs[@]}"; do
            name=""; [ "$first" = 1 ] && name=$(label "$c")
            first=0
            echo "| $name | $(gnu_label "$p") | $(summary "$c" "$p" cpu) | $(summary "$c" "$p" user) | $(summary "$c" "$p" sys) | $(summary "$c" "$p" wall) | $(summary "$c" "$p" rss) | ${PARTS[$c:$p]:-} |"
        done
    done
    echo
    echo "| what | measured | goal | |"
    echo "|---|--:|--:|---|"
    goal_row() {  # CASE TEXT  (CPU ratio against the GNU counterpart)
        local c="$1" g r
        g=$(gnu_of "$c")
        r=$(ratio "$(summary "$c" lattisaw cpu)" "$(summary "$c" "$g" cpu)")
        echo "| $2: CPU lattisaw / $(gnu_label "$g") | ${r}× | ≤ ${3}× | $(verdict "$r" "$3") |"
    }
    goal_row lines "every n lines" 0.7
    goal_row string "string" 0.3
    goal_row blank "blank lines" 0.7
    for c in lines:"every n lines" string:"string" blank:"blank lines"; do
        g=$(gnu_of "${c%%:*}")
        r=$(ratio "$(summary "${c%%:*}" lattisaw wall)" "$(summary "${c%%:*}" "$g" wall)")
        echo "| ${c#*:}: wall lattisaw / $(gnu_label "$g") | ${r}× | (none) | |"
    done
    for c in lines string blank line-l line-s line-p; do
        case " ${CASES[*]} " in *" $c "*) ;; *) continue ;; esac
        m=$(summary "$c" lattisaw rss)
        echo "| peak memory, $(label "$c") | $m MiB | ≤ 16 MiB | $(verdict "$m" 16) |"
    done
    if [ "$SIZE_B" -ne $((1 << 30)) ] || { [ "$LINE_B" -gt 0 ] && [ "$LINE_B" -ne $((256 << 20)) ]; }; then
        echo
        echo "Note: the goals are set for a 1 GiB input and a 256 MiB line; this run used $(human "$SIZE_B") and $(human "$LINE_B")."
    fi
    echo
    echo "Checks of lattisaw-split's parts (first round):"
    sed 's/^/  /' "$CHECKS"
    # (not line-s: there lattisaw-split splits inside the line and csplit after it)
    for c in lines string blank line-l; do
        g=$(gnu_of "$c")
        [ -n "${PARTS[$c:lattisaw]:-}" ] && [ -n "${PARTS[$c:$g]:-}" ] || continue
        if [ "${PARTS[$c:lattisaw]}" != "${PARTS[$c:$g]}" ]; then
            echo "  $c: FAILED: lattisaw-split made ${PARTS[$c:lattisaw]} parts, $(gnu_label "$g") ${PARTS[$c:$g]}"
            FAILED=1
        fi
    done
    echo
    echo "Raw figures: $RESULTS; this report: $WORK/report.md"
}
report >"$WORK/report.md"
cat "$WORK/report.md"

rm -rf "$WORK/parts" "$WORK/parts-list.txt" "$WORK/time.txt" "$WORK/last.stdout" "$WORK/last.stderr"
if [ "$CLEAN" = 1 ]; then
    rm -rf "$DATA"
fi
exit "$FAILED"
