#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A Wayland desktop that is not KDE's (mutter 43, GNOME's compositor) on a machine with
# KDE's portal backend installed: the portal hands global shortcuts to that backend, which
# cannot bind them there. The program then takes the X11 key grabs and names its commands
# once ("提示"); it shows no "被占用" message, and F4 calls a name.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
dir=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
new_install "$dir/app"

"$dir/app/mivo" >"$dir/out.log" 2>&1 &
app=$!
# The portal's answer comes after the first frame, and the 提示 with it.
for ((i = 0; i < 150; i++)); do
  [ -n "$(windows_named "Vokel")" ] && fail "a message captioned Vokel before the 提示"
  [ -n "$(windows_named "提示")" ] && break
  sleep 0.1
done
box=$(windows_named "提示")
[ -n "$box" ] || fail "no 提示 within 15 s"
xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>&1 || true
for ((i = 0; i < 20; i++)); do [ -z "$(windows_named "提示")" ] && break; sleep 0.1; done
[ -z "$(windows_named "提示")" ] || wmctrl -i -c "$box" || true
wait_for 0 "提示" 5
wait_for 1 "Vokel- V1.9"
win=$(windows_named "Vokel- V1.9")
grep -q '^waylandhint=1' "$dir/app/set.ini" || fail "set.ini does not remember the 提示"

# The X11 grab: F4 calls a name ("ready" gives way to it).
sleep 0.5
[ -z "$(windows_named "Vokel")" ] || fail "a message captioned Vokel after the 提示"
shot ready
xdotool key F4
wait_change ready called "after F4"
stop_mivo
echo "KDE's portal backend under another desktop: ok"
