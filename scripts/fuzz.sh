#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets (fuzz/) with clang and runs each for SECONDS
# (default 60), two at a time, each from its seed corpus. A target that
# finds a fault stops with the input that shows it in build/fuzz/crashes/.
#   scripts/fuzz.sh [SECONDS]        e.g. scripts/fuzz.sh 600
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
SECONDS_EACH="${1:-60}"
FUZZ_BUILD="$BUILD/fuzz"
install_missing clang libclang-rt-14-dev
cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DLATTISAW_FUZZ=ON -DLATTISAW_BUILD_GUI=OFF -DBUILD_TESTING=OFF >/dev/null
TARGETS=(lines string blank size parts pattern header csv compressed keys stamps shares lists)
cmake --build "$FUZZ_BUILD" --parallel "$(nproc)" --target "${TARGETS[@]/#/fuzz_}"
mkdir -p "$FUZZ_BUILD/crashes"

run_target() {
    local name="$1" corpus="$FUZZ_BUILD/corpus/$1"
    mkdir -p "$corpus"
    "$FUZZ_BUILD/$name" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=1024 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$FUZZ_BUILD/crashes/$name-" \
        "$corpus" "$ROOT/fuzz/corpus/$name" >"$FUZZ_BUILD/$name.log" 2>&1
    local status=$?
    echo "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$FUZZ_BUILD/$name.log" | grep -o '[0-9]*$') runs, exit $status"
    return $status
}
export -f run_target
export FUZZ_BUILD ROOT SECONDS_EACH
printf '%s\n' "${TARGETS[@]}" | xargs -P "${FUZZ_JOBS:-2}" -I{} bash -c 'run_target {}'
