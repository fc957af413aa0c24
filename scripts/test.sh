#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds mivo and runs every test: the unit, GUI, speech and
# end-to-end tests inside a private X session (Xvfb, a window manager, a tray, a sound
# server and the speech service), the window tests under each manager of the matrix (label
# wm), then all but those again in a build with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, each fuzz target for a few seconds, the Windows build with the
# core's unit tests and mivo.exe under Wine, the Debian package installed into a fresh root
# of this machine's release, and in the background the README followed on a new Debian 12
# and a new Debian 13 (tests/fresh/run.sh; MIVO_FRESH_RELEASES names others, "none" leaves
# them out). At the end no process that the command started may still run.
# Every run goes on after a failure; the closing line adds them all up:
# "tests: N passed, M failed, K skipped", with the skipped and failed tests named above it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${MIVO_JOBS:-$(nproc)}
started=$SECONDS
# Every process started from here on carries this mark (scripts/stray-processes.sh).
export MIVO_TEST_RUN=$$-$(date +%s%N)
# The GUI tests run on MIVO_DISPLAYS private desktops side by side (tests/env/with-session.sh
# --displays), each test on one of its own; they mostly wait on the X server.
displays=${MIVO_DISPLAYS:-$(( jobs >= 6 ? jobs / 3 : 2 ))}
bash "$root/scripts/setup.sh" build run package test windows

echo "== build"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIVO_TESTS=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
[ -f "$root/build/tests/CTestTestfile.cmake" ] || { echo "the tests were not configured" >&2; exit 1; }

# Each run leaves its results here (scripts/test-runs.sh); a script that runs tests of its
# own sources that file and uses ctest_run or step_run, so that its tests are counted too.
export MIVO_TEST_LOGS=$root/build/test-logs
rm -rf "$MIVO_TEST_LOGS"
source "$root/scripts/test-runs.sh"

# Qt for Windows takes minutes to build on a new machine (it is cached after that): it builds
# on half the cores while the Linux tests, which mostly wait on the X server, run.
echo "== Qt for Windows in the background (built once, then cached; its output: $MIVO_TEST_LOGS/windows-qt.out)"
# (On a machine of few cores it takes them all, at a low priority.) It runs in a process group
# of its own (a background job would ignore Ctrl+C), which an interrupted or failed test
# command stops.
qt_jobs=$(( (jobs + 1) / 2 ))
[ "$jobs" -gt 4 ] || qt_jobs=$jobs
setsid bash -c 'rc=0; MIVO_JOBS=$1 nice -n 10 bash "$2/scripts/windows.sh" --qt-only >"$3/windows-qt.out" 2>&1 || rc=$?
  echo "$rc" >"$3/windows-qt.rc"' sh "$qt_jobs" "$root" "$MIVO_TEST_LOGS" &
qt_build=$!
stop_qt_build() { kill -TERM -- "-$qt_build" 2>/dev/null || true; }
trap stop_qt_build EXIT
trap 'stop_qt_build; exit 130' INT
trap 'stop_qt_build; exit 143' TERM

# A new machine of each release, in the background at a low priority (tests/fresh/run.sh).
# The root of this machine's release takes over its Qt for Windows: before its Windows build
# it waits until the build above has ended.
fresh_releases=${MIVO_FRESH_RELEASES:-bookworm trixie}
[ "$fresh_releases" != none ] || fresh_releases=
fresh_pids=()
for release in $fresh_releases; do
  echo "== a new Debian $release in the background (its output: $MIVO_TEST_LOGS/fresh-$release.out)"
  MIVO_FRESH_QT_SEED=${MIVO_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mivo} \
    MIVO_FRESH_QT_READY=$MIVO_TEST_LOGS/windows-qt.rc \
    step_run "fresh-$release" bash "$root/tests/fresh/run.sh" "$release" >/dev/null 2>&1 &
  fresh_pids+=($!)
done

echo "== tests"
ctest_run main bash "$root/tests/env/with-session.sh" --displays "$displays" \
  ctest --test-dir "$root/build" --output-on-failure -j"$jobs" --timeout 300 -LE 'wayland|windows|wm|shell' || true

# Each manager on MIVO_WM_DISPLAYS (1) private desktops of its own, MIVO_WM_JOBS (4) managers
# at a time; each run's output is shown when it has ended.
echo "== the window under each window manager of the matrix"
wm_matrix=(openbox kwin mutter xfwm4 marco icewm fluxbox i3)
wm_run() {
  local n=${MIVO_WM_DISPLAYS:-1}
  MIVO_WM=$1 ctest_run "wm-$1" bash "$root/tests/env/with-session.sh" --displays "$n" \
    ctest --test-dir "$root/build" --output-on-failure --timeout 120 -j"$n" -L wm >/dev/null 2>&1
}
# (The Qt build runs in the background too: only the matrix's own runs are counted and waited for.)
wm_pids=()
for wm in "${wm_matrix[@]}"; do
  while :; do
    running=0
    for pid in "${wm_pids[@]}"; do kill -0 "$pid" 2>/dev/null && running=$((running + 1)); done
    [ "$running" -lt "${MIVO_WM_JOBS:-4}" ] && break
    sleep 1
  done
  wm_run "$wm" &
  wm_pids+=($!)
done
for pid in "${wm_pids[@]}"; do wait "$pid" || true; done
for wm in "${wm_matrix[@]}"; do
  echo "-- under $wm"
  sed -n '/tests passed/,$p' "$MIVO_TEST_LOGS/wm-$wm.log"
done

# The lesson on each full desktop shell (plasmashell, xfce4-panel, mate-panel, gnome-shell),
# one desktop each, one after the other: each starts a heavy shell.
echo "== the lesson on the full desktop shells"
for wm in kwin xfwm4 marco mutter; do
  MIVO_WM=$wm MIVO_SHELL=1 ctest_run "shell-$wm" bash "$root/tests/env/with-session.sh" \
    ctest --test-dir "$root/build" --output-on-failure --timeout 180 -L shell || true
done

echo "== hotkeys in Wayland sessions (KWin and the real shortcut portal, each test its own desktop)"
ctest_run wayland ctest --test-dir "$root/build" --output-on-failure --timeout 300 -L wayland || true

echo "== every test again under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DMIVO_TESTS=ON \
  -DMIVO_SANITIZE=address,undefined >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
(source "$root/tests/sanitizers/sanitizer-env.sh" &&
  ctest_run sanitize bash "$root/tests/env/with-session.sh" --displays "$displays" \
    ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs" --timeout 300 -LE 'wayland|windows|wm|shell') || true

if [ -f "$root/tests/fuzz/run.sh" ]; then
  echo "== fuzz targets, briefly"
  step_run fuzz bash "$root/tests/fuzz/run.sh" "$root/build-fuzz" "${MIVO_FUZZ_SECONDS:-5}" || true
fi

echo "== the Windows build: Qt for Windows (built once, then cached), mivo.exe and its zip; the core's unit tests under Wine"
wait "$qt_build" || true
[ "$(cat "$MIVO_TEST_LOGS/windows-qt.rc" 2>/dev/null)" = 0 ] ||
  echo "the Qt build in the background failed (its output: $MIVO_TEST_LOGS/windows-qt.out); windows.sh tries again"
if step_run windows-build bash "$root/scripts/windows.sh" --tests; then
  ctest_run windows ctest --test-dir "$root/build-windows" --output-on-failure -j"$jobs" --timeout 300 -L windows || true
  # mivo.exe itself, from the zip's folder, under Wine on the private desktop.
  ctest_run windows-e2e bash "$root/tests/env/with-session.sh" \
    ctest --test-dir "$root/build" --output-on-failure --timeout 300 -L windows || true
fi

echo "== the Debian package in a fresh root of this Debian release"
step_run package bash "$root/tests/package/run.sh" || true

if [ ${#fresh_pids[@]} -gt 0 ]; then
  echo "== the README on a new machine (tests/fresh/run.sh)"
  for pid in "${fresh_pids[@]}"; do wait "$pid" || true; done
  for release in $fresh_releases; do
    echo "-- Debian $release"
    cat "$MIVO_TEST_LOGS/fresh-$release.out"
  done
fi

# Nothing that the command started may outlive it (a process left behind is given to PID 1).
echo "== processes left behind"
if strays=$(bash "$root/scripts/stray-processes.sh" "$MIVO_TEST_RUN"); then
  echo "none"
  echo "passed stray-processes" >"$MIVO_TEST_LOGS/stray-processes.step"
else
  echo "$strays"
  echo "failed stray-processes: $(wc -l <<<"$strays") processes of the test command still run: $(cut -d: -f2- <<<"$strays" | tr '\n' ';' | cut -c1-300)" \
    >"$MIVO_TEST_LOGS/stray-processes.step"
fi

echo "== the test command took $((SECONDS - started)) s"
exec bash "$root/scripts/test-summary.sh" "$MIVO_TEST_LOGS"
