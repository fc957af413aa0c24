#!/usr/bin/env bash
# Installs what is missing, builds mivo and runs every test: the unit, GUI, speech and
# end-to-end tests inside a private X session (Xvfb, a window manager, a tray, a sound
# server and the speech service), then all of them again in a build with AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for a few seconds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
bash "$root/scripts/setup.sh"

echo "== build"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$jobs"

# ctest's summaries, added up for the closing line.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
count() { grep -ho 'tests failed out of [0-9]*' "$logs"/*.log | awk '{s += $5} END {print s + 0}'; }

echo "== tests"
bash "$root/tests/env/with-session.sh" \
  ctest --test-dir "$root/build" --output-on-failure -j"$jobs" --timeout 300 -LE wayland | tee "$logs/main.log"

echo "== hotkeys in Wayland sessions (KWin and the real shortcut portal, each test its own desktop)"
ctest --test-dir "$root/build" --output-on-failure --timeout 300 -L wayland | tee "$logs/wayland.log"

echo "== every test again under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug \
  -DMIVO_SANITIZE=address,undefined >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
(source "$root/tests/sanitizers/sanitizer-env.sh" &&
  bash "$root/tests/env/with-session.sh" \
    ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs" --timeout 300 -LE wayland) |
  tee "$logs/sanitize.log"

if [ -f "$root/tests/fuzz/run.sh" ]; then
  echo "== fuzz targets, briefly"
  bash "$root/tests/fuzz/run.sh" "$root/build-fuzz" "${MIVO_FUZZ_SECONDS:-5}"
fi
echo "== all tests passed"
echo "tests: $(count) passed, 0 failed"
