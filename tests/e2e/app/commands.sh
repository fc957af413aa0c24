#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `mivo --call`, `--toggle`, `--countdown` from outside: with no instance each ends with
# code 1, says why and shows no window; with one running, --toggle minimizes its window and
# brings it back, and the commands open nothing of their own.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
dir=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
new_install "$dir/app"
before=$(md5sum <"$dir/app/set.ini")

for option in --call --toggle --countdown; do
  code=0
  "$dir/app/mivo" "$option" 2>"$dir/err" || code=$?
  [ "$code" -eq 1 ] || fail "$option without an instance ended with code $code"
  grep -q -- "没有正在运行的 mivo，$option" "$dir/err" || fail "$option said: $(cat "$dir/err")"
done
[ -z "$(windows_named "提示")" ] && [ -z "$(windows_named "Vokel- V1.9")" ] ||
  fail "a command without an instance opened a window"
[ "$(md5sum <"$dir/app/set.ini")" = "$before" ] || fail "a command changed set.ini"

# ICCCM state of a window: 1 normal, 3 iconic.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
wait_state() {
  local id=$1 want=$2 i
  for ((i = 0; i < 50; i++)); do [ "$(wm_state "$id")" = "$want" ] && return 0; sleep 0.1; done
  fail "window state $(wm_state "$id"), expected $want"
}

"$dir/app/mivo" & app=$!
wait_for 1 "Vokel- V1.9"
id=$(windows_named "Vokel- V1.9")
wait_state "$id" Normal
"$dir/app/mivo" --toggle || fail "--toggle ended with code $?"
wait_state "$id" Iconic
"$dir/app/mivo" --toggle || fail "the second --toggle ended with code $?"
wait_state "$id" Normal
"$dir/app/mivo" --countdown || fail "--countdown ended with code $?"
"$dir/app/mivo" --call || fail "--call ended with code $?"
sleep 0.3
[ -z "$(windows_named "提示")" ] || fail "a command opened a message"
[ "$(xdotool search --class '^mivo$' 2>/dev/null | wc -l)" -ge 1 ] || fail "the instance is gone"
kill -0 "$app" || fail "the instance ended"

wmctrl -c "Vokel- V1.9"
wait_exit "$app" || fail "the instance ended with code $?"
echo "commands: ok"
