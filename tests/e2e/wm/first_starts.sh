#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the built program N times (default 20), each time from a fresh folder without
# set.ini, under the test desktop's window manager, and prints for each start the outer
# rectangle the window came up with and the place and size the shutdown stored. Not a CTest
# test: a record of many first starts, for the table in tests/README.md.
#   MIVO_WM=kwin MIVO_BIN=build/mivo MIVO_SOURCE=$PWD \
#     bash tests/env/with-session.sh bash tests/e2e/wm/first_starts.sh 20
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
set +o pipefail
n=${1:-20}
dir=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
right=0
for ((run = 1; run <= n; run++)); do
  start_app "$dir/$run" -
  wait_shown
  # What the window settles at: the same rectangle for half a second.
  last= same=0
  for ((i = 0; i < 100 && same < 10; i++)); do
    now=$(outer_rect "$win")
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last=$now; fi
    sleep 0.05
  done
  close_app
  kept=$(stored "$dir/$run")
  [ "$last" = "0 0 473 149" ] && [ "$kept" = "0 0 473 149" ] && right=$((right + 1))
  printf 'start %2d under %s: outer %s, stored %s\n' "$run" "$WM" "$last" "$kept"
  pid=
done
echo "$right of $n first starts came up and were stored as 0 0 473 149"
[ "$right" -eq "$n" ]
