#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Another local account on the same display against the teacher's mivo (the test runs as
# the teacher, root; a throwaway account is made for the other one). It takes the channel's
# names first: the old abstract name, and the teacher's folder in a shared temporary folder
# with a socket that answers "ok" and the lock held. The teacher's start still works and is
# the only instance, the teacher's commands reach it and not the squatter, and a second
# start of the teacher's is refused. The other account's commands are refused: it cannot
# reach the socket, and where the folder is opened to it, it is closed without an answer
# and nothing happens.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
against_a_stranger
cp "$MIVO_BIN" "$pub/mivo"
shared=$pub/tmp  # a temporary folder as /tmp is: everyone's, sticky
mkdir "$shared"
chmod 1777 "$shared"
uid=$(id -u)
key=display$DISPLAY

# The teacher's runtime folder is closed to the other account.
as_stranger mkdir "$XDG_RUNTIME_DIR/mivo-taken" 2>/dev/null && fail "the other account wrote into the runtime folder"

# The squatter, before the teacher starts: a teacher without a runtime folder would use
# $shared/mivo-$uid.
as_stranger mkdir -m 700 "$shared/mivo-$uid"
as_stranger "$peer" serve "$shared/mivo-$uid/$key.socket" >"$pub/squat.log" 2>&1 &
pids+=($!)
as_stranger "$peer" lock "$shared/mivo-$uid/$key.lock" >"$pub/lock.log" 2>&1 &
pids+=($!)
as_stranger "$peer" serve "@mivo-$uid-$DISPLAY" >"$pub/abstract.log" 2>&1 &
pids+=($!)
wait_line "$pub/squat.log" ready
wait_line "$pub/lock.log" ready
wait_line "$pub/abstract.log" ready

teacher() { env -u XDG_RUNTIME_DIR TMPDIR="$shared" "$@"; }
teacher "$dir/app/mivo" &
app=$!
wait_for 1 "Vokel- V1.9"
[ -z "$(windows_named "提示")" ] || fail "the teacher's start was refused"
own=$shared/mivo-$uid.1
[ -S "$own/$key.socket" ] || fail "no socket in $own: $(ls -la "$shared" "$own" 2>&1)"
[ "$(stat -c '%a %u' "$own")" = "700 $uid" ] || fail "$own is $(stat -c '%a %u' "$own")"

wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
wait_state() {
  local id=$1 want=$2 i
  for ((i = 0; i < 50; i++)); do [ "$(wm_state "$id")" = "$want" ] && return 0; sleep 0.1; done
  fail "window state $(wm_state "$id"), expected $want"
}
id=$(windows_named "Vokel- V1.9")
wait_state "$id" Normal
teacher "$dir/app/mivo" --toggle || fail "the teacher's --toggle ended with code $?"
wait_state "$id" Iconic
grep -q '^got' "$pub/squat.log" "$pub/abstract.log" && fail "the teacher talked to the squatter"

# A second start of the teacher's finds the first.
teacher "$dir/app/mivo" & again=$!
wait_for 1 "提示"
box=$(windows_named "提示")
xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>&1 || true
for ((i = 0; i < 20; i++)); do [ -z "$(windows_named "提示")" ] && break; sleep 0.1; done
[ -z "$(windows_named "提示")" ] || wmctrl -i -c "$box" || true
wait_exit "$again" || fail "the refused start ended with code $?"
kill -0 "$app" || fail "the first instance is gone"

# The other account's commands: its own mivo finds no instance of its own, its connection to
# the teacher's socket is refused; with the folder opened it is closed unanswered.
code=0
as_stranger env TMPDIR="$shared" "$pub/mivo" --toggle 2>"$pub/err" || code=$?
[ "$code" -eq 1 ] && grep -q '没有正在运行的 mivo' "$pub/err" ||
  fail "the other account's --toggle: code $code, $(cat "$pub/err")"
said=$(as_stranger "$peer" send "$own/$key.socket" toggle)
[ "$(head -1 <<<"$said")" = "refused EACCES" ] || fail "the other account's connection: $said"
chmod 711 "$own"
chmod 666 "$own/$key.socket"
said=$(as_stranger "$peer" send "$own/$key.socket" toggle)
chmod 700 "$own"
[ "$(head -1 <<<"$said")" = "closed" ] || fail "the other account's command through an open folder: $said"
# Had the other account's toggle run, this one would minimize the window again.
teacher "$dir/app/mivo" --toggle || fail "the teacher's second --toggle ended with code $?"
wait_state "$id" Normal

wmctrl -c "Vokel- V1.9"
wait_exit "$app" || fail "the instance ended with code $?"
grep -q '^formwidth=' "$dir/app/set.ini" || fail "the shutdown wrote no settings"
grep -q '^got' "$pub/squat.log" "$pub/abstract.log" && fail "the teacher talked to the squatter"
echo "other account: ok"
