#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The hotkeys through the desktop's real global-shortcuts portal (KWin, xdg-desktop-portal
# with its KDE backend): start-up binds the three shortcuts with their triggers from
# set.ini; keys pressed while a Wayland window has the focus reach the program; a restart
# gets its keys back; a refused or failed binding shows no message here.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
dir=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
new_install "$dir/app"

accel() {
  dbus-send --session --print-reply --dest=org.kde.kglobalaccel "/component/$1" \
    "org.kde.kglobalaccel.Component.$2" "${@:3}" 2>/dev/null
}
# The keys KWin bound for one shortcut, as Qt key codes (F3 16777266, F4 16777267, F6 16777269).
bound_keys() {
  accel mivo allShortcutInfos | awk -v id="$1" '
    /struct \{/ { n = 0; name = "" }
    /string "/ { n++; if (n == 1) { gsub(/.*string "|"$/, ""); name = $0 } }
    /int32/ && name == id { print $2; exit }'
}

start_mivo "$dir/app"
for ((i = 0; i < 50; i++)); do
  [ "$(accel mivo shortcutNames | grep -c 'string "\(call\|toggle\|countdown\)"')" -eq 3 ] && break
  sleep 0.1
done
[ "$(bound_keys call)" = 16777267 ] || fail "call is bound to '$(bound_keys call)', not F4"
[ "$(bound_keys toggle)" = 16777266 ] || fail "toggle is bound to '$(bound_keys toggle)', not F3"
[ "$(bound_keys countdown)" = 16777269 ] || fail "countdown is bound to '$(bound_keys countdown)', not F6"
sleep 0.5
[ -z "$(windows_named "Vokel")" ] && [ -z "$(windows_named "提示")" ] ||
  fail "start-up showed a message in a desktop with the portal"

# A Wayland window takes the focus; F3 and F4 are pressed on the compositor's keyboard.
weston-simple-shm >/dev/null 2>&1 &
sleep 1
wait_state "$win" Normal "after start-up"
"$MIVO_FAKE_KEY" 61 || fail "no key press"
wait_state "$win" Iconic "after F3"
# A restore that follows an iconify at once can be lost between the program and KWin (a
# matter of the window's state handling, not of the keys): let the iconify settle.
sleep 0.5
"$MIVO_FAKE_KEY" 62   # F4 calls a name, which brings the window back
wait_state "$win" Normal "after F4"
kill -0 "$app" || fail "the program ended"

# The shortcut as the desktop's own settings trigger it.
accel mivo invokeShortcut string:toggle >/dev/null || fail "invokeShortcut failed"
wait_state "$win" Iconic "after invokeShortcut toggle"
sleep 0.5
"$dir/app/mivo" --toggle || fail "--toggle ended with code $?"
wait_state "$win" Normal "after --toggle"

# The desktop keeps the shortcuts under the program's fixed session token: the next start
# gets the same keys.
stop_mivo
start_mivo "$dir/app"
sleep 1
"$MIVO_FAKE_KEY" 61
wait_state "$win" Iconic "after F3 in the second start"
stop_mivo
grep -q '^waylandhint=' "$dir/app/set.ini" && fail "the commands were named although the portal is there"
echo "portal hotkeys: ok"
