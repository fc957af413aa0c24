#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One desktop's share of the window figures; bench/run.sh starts two of them, each inside
# tests/env/with-session.sh, and they meet at the end of each slot of each run:
#
#   role "main":   slot 1 start-up and peak RSS, the start with large files, hotkey latency,
#                  flash timing;
#                  slot 2 idle without timers (the program and the reference side by side)
#   role "timers": slot 1 idle with the clock shown (beside a bare one-second clock);
#                  slot 2 the countdown (the program's and the reference's side by side)
#
# Idle figures run beside the timing figures of the other desktop: an idle process's own
# counters do not depend on what else runs, and no timing figure runs beside another.
# Settings come from the environment run.sh exports (see there).
set -euo pipefail

role=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/mivo-bench-$role.XXXXXX")
names=$(sed -n 's/^0=|//p' "$SET_INI" | head -n 1 | tr '|' ',')
live=()

# Programs this desktop started that are still running; the probe's children outlive it.
stop() {
    local pid=$1 i state
    kill "$pid" 2>/dev/null || return 0
    for i in $(seq 60); do
        state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || return 0
        [ "$state" = Z ] && return 0
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
}
cleanup() {
    local rc=$?
    for pid in "${live[@]}"; do stop "$pid"; done
    rm -rf "$work"
    # The other desktop must not wait for a slot this one never reaches.
    [ "$rc" -eq 0 ] || touch "$SYNC/abort"
}
trap cleanup EXIT

barrier() {
    touch "$SYNC/$1.$role"
    until [ -e "$SYNC/$1.main" ] && [ -e "$SYNC/$1.timers" ]; do
        [ -e "$SYNC/abort" ] && { echo "bench: the other desktop failed" >&2; exit 1; }
        sleep 0.1
    done
}

wants() { [[ ",$ONLY," == *",$1,"* ]]; }

# mivo_dir NAME [KEY=VALUE...]: a private folder with the program and the installed set.ini,
# the given keys put first in section [set] (the first of two equal keys is the one read).
mivo_dir() {
    local dir=$work/$1 keys=""
    shift
    mkdir -p "$dir"
    [ -x "$dir/mivo" ] || cp "$MIVO" "$dir/mivo"
    for kv in "$@"; do keys+="\\n$kv"; done
    sed "s/^\[set\]\r\?\$/&$keys/" "$SET_INI" >"$dir/set.ini"
    echo "$dir"
}

# launch TITLE CMD...: starts CMD through the probe; sets PID, PAINT_MS, CPU_MS.
launch() {
    local title=$1 out
    shift
    out=$("$PROBE" launch "$title" 20000 "$work/programs.log" "$@")
    PID=$(awk '$1 == "pid" {print $2}' <<<"$out")
    PAINT_MS=$(awk '$1 == "first_paint_ms" {print $2}' <<<"$out")
    CPU_MS=$(awk '$1 == "cpu_ms" {print $2}' <<<"$out")
    live+=("$PID")
}

launch_ref() { launch "$REF_TITLE" "$REF" "$@"; }
launch_mivo() { launch "$MIVO_TITLE" "$1/mivo"; }

# stop_all: ends every program started here.
stop_all() {
    for pid in "${live[@]}"; do stop "$pid"; done
    live=()
}

# idle PROGRAM RUN PID SECONDS FILE: the counters of PID over SECONDS, one line into FILE
# (run, program, seconds, switches of all threads, of the main thread, CPU ns, clock ticks,
# voluntary switches of the main thread), every thread's into the threads folder.
idle() {
    local out
    out=$("$PROBE" idle "$3" "$4")
    printf '%s\n' "$out" >"$RAW/threads/$(basename "$5" .tsv).$2.$1.txt"
    awk -v run="$2" -v prog="$1" -v secs="$4" -v pid="$3" '
        $1 == "thread" && $2 == pid { main = $6 + $8; sleeps = $6 }
        $1 == "cpu_ns" { cpu = $2 } $1 == "ticks" { ticks = $2 } $1 == "wakeups" { wake = $2 }
        END { printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", run, prog, secs, wake, main + 0, cpu, ticks, sleeps + 0 }' \
        <<<"$out" >>"$5"
}

order() { if [ $(($1 % 2)) -eq 1 ]; then echo "ref mivo"; else echo "mivo ref"; fi; }

startup_pair() {
    local run=$1 prog dir
    for prog in $(order "$run"); do
        if [ "$prog" = ref ]; then
            launch_ref
        else
            dir=$(mivo_dir startup)
            launch_mivo "$dir"
        fi
        sleep 1  # painted and idle for a second
        [ "$run" -gt 0 ] && printf '%s\t%s\t%s\t%s\t%s\n' "$run" "$prog" "$PAINT_MS" "$CPU_MS" \
            "$("$PROBE" hwm "$PID")" >>"$RAW/startup.tsv"
        stop_all
    done
}

hotkey() {
    local run=$1 prog dir title
    for prog in $(order "$run"); do
        if [ "$prog" = ref ]; then
            launch_ref --call-key F4 --names "$names"
            title=$REF_TITLE
        else
            # Stored order: consecutive names always differ, so every press repaints.
            dir=$(mivo_dir hotkey shunxu=1)
            launch_mivo "$dir"
            title=$MIVO_TITLE
        fi
        sleep 1.5
        "$PROBE" press "$title" F4 "$PRESSES" 50 1000 >"$RAW/hotkey/$run.$prog.txt"
        stop_all
    done
}

flash() {
    local run=$1 prog dir call title
    for prog in $(order "$run"); do
        if [ "$prog" = ref ]; then
            launch_ref --call-key F4 --flash --names "$names"
            title=$REF_TITLE
        else
            dir=$(mivo_dir flash shunxu=1 canrun=1)
            launch_mivo "$dir"
            title=$MIVO_TITLE
        fi
        sleep 1.5
        for call in $(seq "$FLASH_CALLS"); do
            "$PROBE" marks "$title" F4 1300 | awk -v run="$run" -v prog="$prog" -v call="$call" \
                '{printf "%s\t%s\t%s\t%s\n", run, prog, call, $1}' >>"$RAW/flash.tsv"
            sleep 0.2
        done
        stop_all
    done
}

idle_side_by_side() {
    local run=$1 prog dir ref_pid mivo_pid
    for prog in $(order "$run"); do
        if [ "$prog" = ref ]; then
            launch_ref --at 600,300
            ref_pid=$PID
        else
            dir=$(mivo_dir idle)
            launch_mivo "$dir"
            mivo_pid=$PID
        fi
    done
    sleep 3
    idle ref "$run" "$ref_pid" "$IDLE" "$RAW/idle.tsv" &
    idle mivo "$run" "$mivo_pid" "$IDLE" "$RAW/idle.tsv" &
    wait
    stop_all
}

clock_idle() {
    local run=$1 dir mivo_pid ref_pid
    dir=$(mivo_dir clock showtime=1 mintime=0 shunxu=1)
    launch_mivo "$dir"
    mivo_pid=$PID
    launch_ref --at 600,300 --clock
    ref_pid=$PID
    sleep 1.5
    "$PROBE" press "$MIVO_TITLE" F4 1 50 1000 >/dev/null
    sleep 1.5
    idle mivo "$run" "$mivo_pid" "$IDLE" "$RAW/clock.tsv" &
    idle ref "$run" "$ref_pid" "$IDLE" "$RAW/clock.tsv" &
    wait
    stop_all
}

countdown() {
    local run=$1 dir prog
    dir=$(mivo_dir countdown)
    launch_mivo "$dir"
    launch_ref --at 600,300 --countdown-key F7
    sleep 1.5
    for prog in $(order "$run"); do
        if [ "$prog" = ref ]; then
            "$PROBE" marks "$REF_TITLE" F7 61500 >"$RAW/countdown.$run.ref.txt" &
        else
            "$PROBE" marks "$MIVO_TITLE" F6 61500 >"$RAW/countdown.$run.mivo.txt" &
        fi
    done
    wait
    stop_all
}

# bigstart RUN: the program started with the installed set.ini and with each large file of
# $BIG_FILES (lines of shape, classes, names, bytes, path), in an order that turns each run,
# $BIG_LAUNCHES times over; one line each into bigstart.tsv: run, shape, bytes, first paint
# ms, CPU ms, VmHWM kB.
bigstart() {
    local run=$1 dir i n kind bytes path rep
    local -a kinds=(default) sizes=(0) paths=("$SET_INI")
    while IFS=$'\t' read -r kind _ _ bytes path; do
        kinds+=("$kind") sizes+=("$bytes") paths+=("$path")
    done <"$BIG_FILES"
    n=${#kinds[@]}
    dir=$work/bigstart
    mkdir -p "$dir"
    [ -x "$dir/mivo" ] || cp "$MIVO" "$dir/mivo"
    for rep in $(seq "${BIG_LAUNCHES:-3}"); do
        for k in $(seq 0 $((n - 1))); do
            i=$(((k + run + rep) % n))
            cp "${paths[$i]}" "$dir/set.ini"
            launch_mivo "$dir"
            sleep 1
            [ "$run" -gt 0 ] && printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$run" "${kinds[$i]}" "${sizes[$i]}" "$PAINT_MS" \
                "$CPU_MS" "$("$PROBE" hwm "$PID")" >>"$RAW/bigstart.tsv"
            stop_all
        done
        [ "$run" -gt 0 ] || break  # the warm-up run once
    done
}

mkdir -p "$RAW/hotkey" "$RAW/threads"
if [ "$role" = main ] && wants startup; then
    startup_pair 0  # warm-up, not recorded: caches and the font database
fi
if [ "$role" = main ] && wants bigstart; then
    bigstart 0
fi
for run in $(seq "$RUNS"); do
    echo "bench: $role run $run of $RUNS" >&2
    if [ "$role" = main ]; then
        if wants startup; then for _ in 1 2 3; do startup_pair "$run"; done; fi
        if wants bigstart; then bigstart "$run"; fi
        if wants hotkey; then hotkey "$run"; fi
        if wants flash; then flash "$run"; fi
    else
        if wants clock; then clock_idle "$run"; fi
    fi
    barrier "$run.1"
    if [ "$role" = main ]; then
        if wants idle; then idle_side_by_side "$run"; fi
    else
        if wants countdown && { [ "$COUNTDOWN_RUNS" -ge "$run" ]; }; then countdown "$run"; fi
    fi
    barrier "$run.2"
done
