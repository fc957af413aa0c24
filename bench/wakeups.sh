#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Wake-ups of the whole process after the last action: the program is started from a private
# folder with the installed set.ini, left 3 s, then F4 calls a name; from 1 s after the call,
# `perf stat -e context-switches` counts every switch of every thread of the process over
# the window, threads that start or end within it included (the thread pool's threads do),
# in windows of 10 s.
#
#   bash tests/env/with-session.sh bash bench/wakeups.sh MIVO RUNS SECONDS OUT.tsv
#   bash bench/wakeups.sh --summary OUT.tsv
#
# OUT.tsv gets one line per run and window: run, window start (s after the call + 1 s),
# context switches, task-clock ms.
set -euo pipefail
if [ "${1:-}" = --summary ]; then
    awk -F'\t' '{ sw[$1] += $3; ms[$1] += $4; if ($2 + 10 > len) len = $2 + 10 }
        END {
            n = 0; worst = 0; cpu = 0
            for (r in sw) { n++; if (sw[r] > worst) worst = sw[r]; cpu += ms[r] }
            printf "| idle after a call (F4), from 1 s after it, %d s, whole process (perf stat): context switches, worst of %d runs | %d | CPU %.2f ms a run | 0 | %s |\n",
                len, n, worst, n ? cpu / n : 0, worst == 0 ? "yes" : "**no**"
        }' "$2"
    exit 0
fi
mivo=$(realpath "$1") runs=$2 seconds=$3 out=$4
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v perf >/dev/null || { echo "wakeups: perf is needed (linux-perf)" >&2; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/mivo-wakeups.XXXXXX")
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
# Another program of the same user on this display number would take the single-instance
# mark: the same display under another name keeps the runs apart.
export DISPLAY=unix${DISPLAY#unix}
: >"$out"
for run in $(seq "$runs"); do
    dir=$work/$run
    mkdir -p "$dir"
    cp "$mivo" "$dir/mivo"
    cp "$root/data/set.ini" "$dir/set.ini"
    (cd "$dir" && exec ./mivo) &
    pid=$!
    for _ in $(seq 100); do
        xdotool search --pid "$pid" --onlyvisible >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 3
    xdotool key F4
    sleep 1
    for start in $(seq 0 10 $((seconds - 10))); do
        line=$(perf stat -x, -e context-switches,task-clock -p "$pid" -- sleep 10 2>&1 >/dev/null)
        switches=$(echo "$line" | awk -F, '$3=="context-switches"{print ($1=="<not counted>")?0:$1}')
        ms=$(echo "$line" | awk -F, '$3=="task-clock"{print ($1=="<not counted>")?0:$1}')
        printf '%s\t%s\t%s\t%s\n' "$run" "$start" "${switches:-0}" "${ms:-0}" | tee -a "$out"
    done
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
done
