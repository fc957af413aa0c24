#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a client of a real session manager (session_manager.c):
#   checkpoint        a save without shutdown; afterwards "退出软件" still ends the program
#                     and the shutdown writes set.ini
#   cancelled_logout  a save with shutdown, then the log-out is cancelled; closing the
#                     window still ends the program and writes set.ini
#   logoff            a save with shutdown, then Die: the program ends without the shutdown,
#                     set.ini stays as it was
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../app/lib.sh"
kind=${1:?checkpoint, cancelled_logout or logoff}
dir=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
new_install "$dir/app"
# Without the shutdown's keys, so that a shutdown shows in the file.
printf '[set]\nformleft=30\nformtop=40\n' >"$dir/app/set.ini"
cp "$dir/app/set.ini" "$dir/before.ini"

coproc SM { exec "$MIVO_SESSION_MANAGER"; }
sm_in=${SM[1]} sm_out=${SM[0]}

# expect PREFIX [SECONDS]: reads the manager's lines until one starts with PREFIX.
expect() {
  local line
  while IFS= read -r -t "${2:-15}" line <&"$sm_out"; do
    echo "manager: $line" >&2
    [[ $line == "$1"* ]] && { reply=$line; return 0; }
  done
  fail "the session manager never said '$1'"
}

expect "SESSION_MANAGER="
SESSION_MANAGER=${reply#SESSION_MANAGER=} "$dir/app/mivo" &
pid=$!
expect "registered"
wait_for 1 "Vokel- V1.9"
win=$(windows_named "Vokel- V1.9")

# quit_from_menu: the pop-up menu's last entry, "退出软件".
quit_from_menu() {
  xdotool mousemove --window "$win" 100 60 click 3
  sleep 0.5
  xdotool key Up Return
}

case $kind in
checkpoint)
  echo checkpoint >&"$sm_in"
  expect "save-done 1"
  sleep 0.5
  quit_from_menu
  wait_exit "$pid" || fail "exit code $?"
  grep -q '^labelfontsize=' "$dir/app/set.ini" || fail "the shutdown wrote nothing: $(cat "$dir/app/set.ini")"
  ;;
cancelled_logout)
  echo logout >&"$sm_in"
  expect "save-done 1"
  echo cancel >&"$sm_in"
  sleep 0.5
  wmctrl -c "Vokel- V1.9"
  wait_exit "$pid" || fail "exit code $?"
  grep -q '^labelfontsize=' "$dir/app/set.ini" || fail "the shutdown wrote nothing: $(cat "$dir/app/set.ini")"
  ;;
logoff)
  echo logout >&"$sm_in"
  expect "save-done 1"
  echo die >&"$sm_in"
  wait_exit "$pid" || fail "exit code $?"
  cmp -s "$dir/before.ini" "$dir/app/set.ini" || fail "the log-off wrote set.ini: $(cat "$dir/app/set.ini")"
  ;;
*)
  fail "unknown case $kind"
  ;;
esac
echo "session $kind: ok"
