#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs CMD [ARGS...] on a loaded machine: stress-ng keeps the processors busy while CMD runs
# and is stopped when CMD ends (or after MIVO_STRESS_LIMIT seconds at most, default 3600).
# The exit code is CMD's.
#
#   MIVO_STRESS_CPUS    processors to load, a taskset list ("12-14"); CMD is then confined to
#                       them too, so that a few processors see the contention of a much
#                       busier machine while the others stay free. Default: all of them.
#   MIVO_STRESS_WORKERS stress-ng's workers (default 0: one per processor it may use)
#   MIVO_STRESS_LOAD    the percentage each worker keeps its processor busy (default 90)
#   MIVO_STRESS_NICE    the workers' niceness (default 10)
#
# For example, the GUI tests with every processor 90 % busy:
#   bash tests/env/stress.sh bash tests/env/with-session.sh ctest --test-dir build -j6 -LE 'wayland|windows|wm'
# and one test with three processors, each shared by four busy workers:
#   MIVO_STRESS_CPUS=12-14 MIVO_STRESS_WORKERS=12 MIVO_STRESS_LOAD=100 MIVO_STRESS_NICE=0 \
#     bash tests/env/stress.sh bash tests/env/with-session.sh ctest --test-dir build -R NAME
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 CMD [ARGS...]" >&2
    exit 2
fi
command -v stress-ng >/dev/null || { echo "stress.sh: stress-ng is not installed (scripts/packages.txt, [test])" >&2; exit 1; }

cpus=${MIVO_STRESS_CPUS:-}
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")

"${pin[@]}" nice -n "${MIVO_STRESS_NICE:-10}" \
    timeout "${MIVO_STRESS_LIMIT:-3600}" \
    stress-ng --cpu "${MIVO_STRESS_WORKERS:-0}" --cpu-load "${MIVO_STRESS_LOAD:-90}" --quiet &
stress_pid=$!
stop_stress() {
    kill "$stress_pid" 2>/dev/null
    wait "$stress_pid" 2>/dev/null
}
trap stop_stress EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"${pin[@]}" "$@"
