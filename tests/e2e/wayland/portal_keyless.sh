#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# KWin with the real portal, the call hotkey set to Ctrl+F4, which KWin keeps for switching
# to desktop 4: the desktop binds the shortcut without a key, and the program says so once
# in a message captioned Vokel; the other two keep theirs (F3 acts).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
dir=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
new_install "$dir/app"
sed -i 's/^\[set\]$/[set]\nHotKey_Shift=2/' "$dir/app/set.ini"

start_mivo "$dir/app"
wait_for 1 "Vokel" 10
box=$(windows_named "Vokel")
[ -z "${MIVO_SHOT_DIR:-}" ] || import -window "$box" "$MIVO_SHOT_DIR/keyless.png"
xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>&1 || true
for ((i = 0; i < 20; i++)); do [ -z "$(windows_named "Vokel")" ] && break; sleep 0.1; done
[ -z "$(windows_named "Vokel")" ] || wmctrl -i -c "$box" || true
wait_for 0 "Vokel" 5
sleep 0.5
[ -z "$(windows_named "Vokel")" ] && [ -z "$(windows_named "提示")" ] || fail "a second message"

weston-simple-shm >/dev/null 2>&1 &
sleep 1
wait_state "$win" Normal "after start-up"
"$MIVO_FAKE_KEY" 61 || fail "no key press"
wait_state "$win" Iconic "after F3"
stop_mivo
echo "portal, a shortcut left without a key: ok"
