#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A Wayland session whose desktop has no global-shortcuts portal (KWin without it, or
# mutter 43): the X11 key grabs work as before for X11 windows, the program names its
# commands once ("提示", remembered in set.ini), and the commands work.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
dir=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
new_install "$dir/app"

"$dir/app/mivo" >"$dir/out.log" 2>&1 &
app=$!
wait_for 1 "提示"
box=$(windows_named "提示")
xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>&1 || true
for ((i = 0; i < 20; i++)); do [ -z "$(windows_named "提示")" ] && break; sleep 0.1; done
[ -z "$(windows_named "提示")" ] || wmctrl -i -c "$box" || true
wait_for 0 "提示" 5
wait_for 1 "Vokel- V1.9"
win=$(windows_named "Vokel- V1.9")
grep -q '^waylandhint=1' "$dir/app/set.ini" || fail "set.ini does not remember the message"

# The X11 grab, with an X11 window focused: F4 calls a name ("ready" gives way to it), and
# the commands act.
sleep 0.5
shot ready
xdotool key F4
wait_change ready called "after F4"
"$dir/app/mivo" --countdown || fail "--countdown ended with code $?"
wait_change called countdown "after --countdown"
"$dir/app/mivo" --call || fail "--call ended with code $?"
wait_change countdown called2 "after --call"
stop_mivo

# Once told, never again.
start_mivo "$dir/app"
sleep 1
[ -z "$(windows_named "提示")" ] || fail "the commands were named a second time"
stop_mivo
echo "no portal: ok"
