#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Weston's XWayland window manager sets no _NET_FRAME_EXTENTS and frames the window in a
# window with an alpha channel whose edges are mostly an invisible shadow: from a start with
# the shipped set.ini the client area is the whole stored size, 473 x 149, not that size less
# the shadow.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
dir=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
new_install "$dir/app"
# The hint about the commands of a desktop without the shortcut portal is not this test's.
sed -i 's/^\[set\]$/[set]\nwaylandhint=1/' "$dir/app/set.ini"

start_mivo "$dir/app"
size() { xwininfo -id "$win" | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w "x" h }'; }
framed() { xwininfo -id "$win" -children | grep -q 'Parent window id:' &&
           ! xwininfo -id "$win" -children | grep -q 'Parent window id: .*(the root window)'; }
for ((i = 0; i < 50; i++)); do framed && [ "$(size)" = 473x149 ] && break; sleep 0.1; done
framed || fail "Weston did not frame the window"
# And it holds once the manager has answered: looked at for a second.
for ((i = 0; i < 20; i++)); do
  [ "$(size)" = 473x149 ] || fail "client area $(size) under Weston, expected 473x149"
  sleep 0.05
done
# The frame as Weston draws it, for a look by hand.
[ -z "${MIVO_SHOT_DIR:-}" ] || import -window "$(xwininfo -id "$win" -children | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')" "$MIVO_SHOT_DIR/weston.png"
# Weston's window manager has no close request of another client (_NET_CLOSE_WINDOW).
kill "$app"
wait "$app" 2>/dev/null || true
echo "weston frame: ok"
