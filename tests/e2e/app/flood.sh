#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Floods of 2,000 connections against mivo started with `ulimit -n 1024`: from another local
# account (a throwaway one; the test runs as root), first as the folders are and then with
# them opened to it, and from the teacher's own account, each flood held open at once.
# During each the program holds at most its cap of connections, the window still takes
# --toggle, the show/hide hotkey and a right click (a new window: the pop-up menu); after
# each it answers the teacher's `call` within 100 ms and holds no more descriptors than
# before; it closes with its save. Prints the program's CPU during each flood, the answer
# time after it and its descriptors before, at most during, and after.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
against_a_stranger
floods=2000
cap=64     # SingleInstance::kMaxConnections
slack=4    # sockets the toolkit may open meanwhile

(ulimit -n 1024 && exec "$dir/app/mivo") &
app=$!
wait_for 1 "Vokel- V1.9"
id=$(windows_named "Vokel- V1.9")
folder=$XDG_RUNTIME_DIR/mivo
socket=$folder/display$DISPLAY.socket
[ -S "$socket" ] || fail "no socket at $socket"
[ "$(awk '/^Max open files/ { print $4 }' "/proc/$app/limits")" = 1024 ] || fail "the limit did not hold"

# Sockets are what a flood could leave behind; the toolkit's threads come and go with
# eventfds of their own, which all_fds counts too.
# (A descriptor closed while find or ls reads the folder is not an error: it is not counted.)
fds() { { find "/proc/$app/fd" -lname 'socket:*' 2>/dev/null || true; } | wc -l; }
all_fds() { { ls "/proc/$app/fd" 2>/dev/null || true; } | wc -l; }
# CPU time of all the program's threads, in ns (the scheduler's own count).
ticks() { cat /proc/"$app"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { printf "%.0f", ns }'; }
now() { date +%s.%N; }
hz=1000000000
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
wait_state() {
  local want=$1 i
  for ((i = 0; i < 100; i++)); do [ "$(wm_state "$id")" = "$want" ] && return 0; sleep 0.1; done
  fail "window state $(wm_state "$id"), expected $want"
}
visible() { xdotool search --onlyvisible --class '^mivo$' 2>/dev/null | wc -l; }
wait_visible() {
  local want=$1 i
  for ((i = 0; i < 100; i++)); do [ "$(visible)" "$2" "$want" ] && return 0; sleep 0.1; done
  fail "visible windows: $(visible), expected $2 $want"
}
note_fds() { local n; n=$(fds); [ "$n" -le "$most" ] || most=$n; }

# The window while a flood is held: --toggle both ways, the show/hide hotkey F3 both ways,
# and the pop-up menu opened by a right click and closed with Escape.
window_works() {
  "$dir/app/mivo" --toggle || fail "--toggle during the $1 flood ended with code $?"
  wait_state Iconic
  "$dir/app/mivo" --toggle || fail "the second --toggle during the $1 flood ended with code $?"
  wait_state Normal
  window_works_without_commands
}
window_works_without_commands() {
  note_fds
  xdotool key F3
  wait_state Iconic
  xdotool key F3
  wait_state Normal
  local shown try i
  shown=$(visible)
  # A click that comes while the window manager is still bringing the window back can go
  # unseen; a person would click again.
  for try in 1 2 3; do
    xdotool mousemove --window "$id" 60 40 click 3
    for ((i = 0; i < 20; i++)); do [ "$(visible)" -gt "$shown" ] && break 2; sleep 0.1; done
  done
  wait_visible "$shown" -gt
  xdotool key Escape
  wait_visible "$shown" -eq
  note_fds
}

# flood NAME RUNNER...: the flood of RUNNER (the peer, as one account or the other), held
# while `during` runs, then let go, after which `released` runs; its figures, and checks
# after it.
flood() {
  local name=$1 fifo=$pub/go-$1 log=$pub/flood-$1.log t0 c0 tr cr t1 c1 tc said ms
  shift
  mkfifo "$fifo"
  t0=$(now)
  c0=$(ticks)
  "$@" "$peer" flood "$socket" "$floods" <"$fifo" >"$log" 2>&1 &
  pids+=($!)
  exec 7>"$fifo"
  wait_line "$log" ready 60
  tr=$(now)
  cr=$(ticks)
  note_fds
  during
  note_fds
  exec 7>&-
  wait_line "$log" closed-by-peer 30
  t1=$(now)
  c1=$(ticks)
  released
  said=$("$peer" send "$socket" call)
  ms=$(sed -n 's/^ms //p' <<<"$said")
  [ "$(head -1 <<<"$said")" = "answer ok" ] || fail "after the $name flood: $said"
  awk -v ms="$ms" 'BEGIN { exit !(ms < 100) }' || fail "after the $name flood the answer took $ms ms"
  tc=$(now)
  "$dir/app/mivo" --call || fail "--call after the $name flood ended with code $?"
  tc=$(awk -v a="$tc" -v b="$(now)" 'BEGIN { printf "%.0f", 1000 * (b - a) }')
  local i after
  for ((i = 0; i < 50; i++)); do after=$(fds); [ "$after" -le "$before" ] && break; sleep 0.1; done
  [ "$after" -le "$before" ] || fail "after the $name flood $after descriptors, $before before"
  [ "$most" -le $((before + cap + slack)) ] || fail "during the $name flood $most descriptors, $before before"
  cpu() { awk -v a="$1" -v b="$2" -v t0="$3" -v t1="$4" -v hz="$hz" 'BEGIN { printf "%.0f %% of a core over %.2f s", 100 * (b - a) / hz / (t1 - t0), t1 - t0 }'; }
  printf 'flood %s: %s; %s; CPU while connecting %s, in all %s; call answered %s ms after it (mivo --call %s ms); sockets %d before, at most %d during, %d after; all descriptors %d before, %d after\n' \
    "$name" "$(head -1 "$log")" "$(tail -1 "$log")" "$(cpu "$c0" "$cr" "$t0" "$tr")" "$(cpu "$c0" "$c1" "$t0" "$t1")" \
    "$ms" "$tc" "$before" "$most" "$after" "$all_before" "$(all_fds)"
  most=$before
}

# Once before the floods, so that what the toolkit opens for a menu is counted before.
most=0
window_works warm-up
"$dir/app/mivo" --call || fail "--call ended with code $?"
before=$(fds)
all_before=$(all_fds)
most=$before

# The other account, with the folders as they are: not one connection.
during() { window_works stranger; }
released() { :; }
flood stranger-closed as_stranger
grep -q "^connected 0 refused $floods EACCES" "$pub/flood-stranger-closed.log" ||
  fail "the other account reached the socket: $(cat "$pub/flood-stranger-closed.log")"

# The other account with every folder on the way opened to it: each connection is closed
# unanswered at once.
# (Every folder on the way that the other account cannot pass, whatever desktop this is.)
p=$folder
while [ "$p" != / ]; do
  mode=$(stat -c %a "$p")
  if (( (8#$mode & 1) == 0 )); then
    opened+=("$p:$mode")
    chmod o+x "$p"
  fi
  p=$(dirname "$p")
done
chmod 666 "$socket"
# While the folders are open to the other account, the teacher's commands would not use
# them: the window is checked with the hotkey and the menu alone.
during() { window_works_without_commands; }
# The teacher's commands after it find the folders private again.
released() {
  for p in "${opened[@]}"; do chmod "${p##*:}" "${p%:*}"; done
  opened=()
}
flood stranger-opened as_stranger
grep -q "^connected $floods refused 0" "$pub/flood-stranger-opened.log" ||
  fail "the other account's flood: $(head -1 "$pub/flood-stranger-opened.log")"
grep -q "^closed-by-peer $floods" "$pub/flood-stranger-opened.log" ||
  fail "connections of the other account left open: $(tail -1 "$pub/flood-stranger-opened.log")"

# The teacher's own account: the window works while the connections are held.
during() { window_works own; }
released() { :; }
flood own env
grep -q "^connected $floods refused 0" "$pub/flood-own.log" ||
  fail "the own flood: $(head -1 "$pub/flood-own.log")"

wmctrl -c "Vokel- V1.9"
wait_exit "$app" || fail "the instance ended with code $?"
grep -q '^formwidth=' "$dir/app/set.ini" || fail "the shutdown wrote no settings"
echo "flood: ok"
