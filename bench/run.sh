#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds mivo (Release) and the benchmark tools, measures every figure against its reference
# in the same run and prints the table (also written to OUT/summary.md, raw data in OUT/raw).
#
#   bash bench/run.sh [--quick] [--runs N] [--presses N] [--idle SECONDS] [--only LIST]
#                     [--tree DIR] [--build DIR] [--out DIR]
#
#   --quick        3 runs, 10 s idle windows, 50 presses, the countdown in the first run only
#   --presses N    hotkey presses per program and run (default 400)
#   --runs N       runs of each figure (default 5)
#   --idle S       length of the idle windows (default 60)
#   --only LIST    comma-separated among startup,bigstart,hotkey,flash,idle,clock,countdown,
#                  scale,detection,editor,hugesize,wakeups
#   --tree DIR     the source tree to build and measure (default: the one holding bench/)
#   --build DIR    build folder (default: TREE/build-bench)
#   --out DIR      results (default: bench/out)
set -euo pipefail
bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tree=$(cd "$bench/.." && pwd)
build=""
out=$bench/out
runs=5
idle=60
presses=400
flash_calls=5
countdown_runs=""
only=startup,bigstart,hotkey,flash,idle,clock,countdown,scale,detection,editor,hugesize,wakeups

while [ $# -gt 0 ]; do
    case $1 in
    --quick) runs=3 idle=10 presses=50 flash_calls=3 countdown_runs=1 ;;
    --runs) runs=$2; shift ;;
    --idle) idle=$2; shift ;;
    --presses) presses=$2; shift ;;
    --only) only=$2; shift ;;
    --tree) tree=$(cd "$2" && pwd); shift ;;
    --build) build=$2; shift ;;
    --out) out=$2; shift ;;
    -h | --help) awk 'NR > 2 && /^#/ { sub(/^# ?/, ""); print; next } NR > 2 { exit }' "$0"; exit 0 ;;
    *) echo "bench: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
build=${build:-$tree/build-bench}
countdown_runs=${countdown_runs:-$runs}
jobs=$(nproc)
started=$(date +%s)

# What building and running need, and what only the benchmarks need.
bash "$tree/scripts/setup.sh" build run test bench

echo "== build (Release)" >&2
mkdir -p "$build"
# step LOG CMD...: runs CMD with its output in $build/LOG, shown only when it fails.
step() {
    local log=$build/$1
    shift
    "$@" >"$log" 2>&1 || { tail -n 30 "$log" >&2; echo "bench: failed: $*" >&2; exit 1; }
}
step build-mivo.log cmake -S "$tree" -B "$build/mivo" -DCMAKE_BUILD_TYPE=Release -DMIVO_TESTS=OFF
step build-mivo.log cmake --build "$build/mivo" --target mivo -j"$jobs"
step build-tools.log cmake -S "$bench" -B "$build/tools" -DCMAKE_BUILD_TYPE=Release -DMIVO_ROOT="$tree"
step build-tools.log cmake --build "$build/tools" -j"$jobs"

rm -rf "$out/raw"
mkdir -p "$out/raw"
raw=$(cd "$out/raw" && pwd)
export PROBE=$build/tools/probe EDITOR_PROBE=$build/tools/editor_probe REF=$build/tools/reference_window MIVO=$build/mivo/mivo
export SET_INI=$tree/data/set.ini RAW=$raw RUNS=$runs IDLE=$idle PRESSES=$presses ONLY=$only
export FLASH_CALLS=$flash_calls COUNTDOWN_RUNS=$countdown_runs
# The window titles the probe finds the windows by.
export MIVO_TITLE="Vokel- V1.9" REF_TITLE="mivo-bench-reference"

if [[ ",$only," == *",scale,"* ]]; then
    echo "== set.ini at scale" >&2
    mkdir -p "$build/scale"
    "$build/tools/settings_scale" "$build/scale" "$runs" | grep -v '^#' >"$raw/scale.tsv"
fi

if [[ ",$only," == *",editor,"* ]]; then
    echo "== the name-list editor from outside: $runs runs" >&2
    bash "$tree/tests/env/with-session.sh" bash "$bench/editor.sh" "$runs" "$raw/editor.tsv"
fi

if [[ ",$only," == *",hugesize,"* ]]; then
    echo "== memory with a huge stored size: $runs runs" >&2
    bash "$tree/tests/env/with-session.sh" bash "$bench/hugesize.sh" "$runs" "$raw/hugesize.tsv"
fi

if [[ ",$only," == *",wakeups,"* ]]; then
    echo "== wake-ups of the whole process after a call: $runs runs of ${idle} s" >&2
    bash "$tree/tests/env/with-session.sh" bash "$bench/wakeups.sh" "$MIVO" "$runs" "$idle" "$raw/wakeups.tsv" >/dev/null
fi

if [[ ",$only," == *",detection,"* ]]; then
    echo "== encoding of short files" >&2
    "$build/tools/detection" "$build/detection" 10000 >"$raw/detection.tsv" || true
fi

if [[ ",$only," == *",bigstart,"* ]]; then
    "$build/tools/settings_scale" --write "$build/bigstart" >"$raw/bigstart-files.tsv"
    # The start's work on each file, in a fresh process each time, 3 times a run: run, shape,
    # bytes, early read ms, main thread ms after it, main thread ms with no early read.
    echo "== the start's work on the large files: $runs runs" >&2
    for run in $(seq "$runs"); do
        for rep in 1 2 3; do
            { printf 'default\t0\t0\t0\t%s\n' "$tree/data/set.ini"; cat "$raw/bigstart-files.tsv"; } |
                while IFS=$'\t' read -r kind _ _ bytes path; do
                    read -r early main < <("$build/tools/settings_scale" --start "$path")
                    alone=$("$build/tools/settings_scale" --start-alone "$path")
                    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$run" "$kind" "$bytes" "$early" "$main" "$alone"
                done
        done
    done >"$raw/bigstart-work.tsv"
fi
export BIG_FILES=$raw/bigstart-files.tsv

if [[ "$only" =~ startup|bigstart|hotkey|flash|idle|clock|countdown ]]; then
    echo "== window figures: $runs runs, ${idle} s idle windows" >&2
    export SYNC=$raw/sync
    mkdir -p "$SYNC"
    bash "$tree/tests/env/with-session.sh" bash "$bench/desktop.sh" main & main=$!
    bash "$tree/tests/env/with-session.sh" bash "$bench/desktop.sh" timers & timers=$!
    rc=0
    wait "$main" || rc=$?
    wait "$timers" || rc=$?
    rm -rf "$SYNC"
    [ "$rc" -eq 0 ] || { echo "bench: a desktop failed (exit $rc)" >&2; exit "$rc"; }
fi

{
    echo "mivo benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) CPUs," \
        "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
        "$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo) memory"
    echo "command: bash bench/run.sh$( [ "$runs" = 5 ] && [ "$idle" = 60 ] || echo " (runs $runs, idle ${idle} s)")" \
        "in $(($(date +%s) - started)) s; tree $tree at $(git -C "$tree" describe --always --dirty 2>/dev/null || echo "?")"
    echo
    bash "$bench/summarize.sh" "$raw" "$PROBE"
    if [ -s "$raw/editor.tsv" ]; then
        echo
        bash "$bench/summarize_editor.sh" "$raw/editor.tsv"
    fi
    if [ -s "$raw/hugesize.tsv" ]; then
        echo
        bash "$bench/hugesize.sh" --summary "$raw/hugesize.tsv"
    fi
} | tee "$out/summary.md"
