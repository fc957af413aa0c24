#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and running need when it is missing, builds mivo and starts
# build/mivo with the set.ini beside it. Without a desktop to show the window on, it stops
# after the build and says so (exit code 1).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh" build run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target mivo

# The window goes to an X display (under Wayland through XWayland, which sets DISPLAY too).
no_desktop() {
  echo "mivo is built ($root/build/mivo), but $1, so its window cannot be shown." >&2
  echo "Start it from a terminal of your desktop session (or over ssh -X): bash scripts/run.sh" >&2
  exit 1
}
if [ -z "${DISPLAY:-}" ]; then
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    no_desktop "this Wayland session has no XWayland (DISPLAY is not set)"
  fi
  no_desktop "there is no desktop here (DISPLAY is not set)"
fi
# A display of this machine (":0", ":1.0") is a socket in /tmp/.X11-unix; a remote one
# (ssh -X, "localhost:10.0") is left to the program.
case $DISPLAY in
  :*)
    number=${DISPLAY#:}
    number=${number%%.*}
    [ -S "/tmp/.X11-unix/X$number" ] || no_desktop "the display $DISPLAY does not exist (no /tmp/.X11-unix/X$number)"
    ;;
esac
exec "$root/build/mivo"
