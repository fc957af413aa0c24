#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets into BUILD_DIR and runs each for SECONDS (default 5).
# Each area under tests/fuzz/ has a target fuzz_<area> that builds its fuzz_<area>_<name>
# programs; seeds are in tests/fuzz/<area>/corpus/<name>/. Inputs found on the way go to
# BUILD_DIR/fuzz-corpus/, crashes to BUILD_DIR/fuzz-artifacts/.
set -euo pipefail

build=${1:?usage: tests/fuzz/run.sh BUILD_DIR [SECONDS]}
seconds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMIVO_CORE_ONLY=ON -DMIVO_FUZZ=ON -DMIVO_SANITIZE=address,undefined >/dev/null

areas=()
for dir in "$here"/*/; do
  [[ -f "$dir/CMakeLists.txt" ]] && areas+=("$(basename "$dir")")
done
targets=()
for area in "${areas[@]}"; do targets+=("fuzz_$area"); done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

status=0
for area in "${areas[@]}"; do
  for program in "$build/tests/fuzz/$area"/fuzz_"$area"_*; do
    [[ -x "$program" && -f "$program" ]] || continue
    target=$(basename "$program")
    name=${target#fuzz_"$area"_}
    work="$build/fuzz-corpus/$target"
    mkdir -p "$work" "$build/fuzz-artifacts"
    log="$build/fuzz-logs/$target.log"
    mkdir -p "$build/fuzz-logs"
    if "$program" -seed=1 -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-artifacts/$target-" \
        "$work" "$here/$area/corpus/$name" >"$log" 2>&1; then
      echo "$target: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log")"
    else
      tail -40 "$log" >&2
      echo "!! $target failed (log: $log)" >&2
      status=1
    fi
  done
done
exit $status
