#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two starts at the same moment leave one main window and one refusal; the refused start
# ends with code 0; a killed instance does not block the next start.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
dir=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
new_install "$dir/app"

"$dir/app/mivo" & a=$!
"$dir/app/mivo" & b=$!
wait_for 1 "Vokel- V1.9"
wait_for 1 "提示"
# The refused start waits on its message: answer it.
# xdotool can trip over a window of the starting programs that goes away while it looks
# (BadWindow); a box still there afterwards is closed instead.
box=$(windows_named "提示")
xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>&1 || true
for ((i = 0; i < 20; i++)); do [ -z "$(windows_named "提示")" ] && break; sleep 0.1; done
[ -z "$(windows_named "提示")" ] || wmctrl -i -c "$box" || true
wait_for 0 "提示" 5
sleep 1
if kill -0 "$a" 2>/dev/null && kill -0 "$b" 2>/dev/null; then fail "neither start ended"; fi
if kill -0 "$a" 2>/dev/null; then first=$a refused=$b; else first=$b refused=$a; fi
wait_exit "$refused" || fail "the refused start ended with code $?"
wait_for 1 "Vokel- V1.9"

# Closing the first writes its settings and frees the mark.
wmctrl -c "Vokel- V1.9"
wait_exit "$first" || fail "the first instance ended with code $?"
grep -q '^formwidth=' "$dir/app/set.ini" || fail "the shutdown wrote no settings"

# A start after a kill is not refused.
"$dir/app/mivo" & c=$!
wait_for 1 "Vokel- V1.9"
kill -9 "$c"; wait "$c" 2>/dev/null || true
"$dir/app/mivo" & d=$!
wait_for 1 "Vokel- V1.9"
[ -z "$(windows_named "提示")" ] || fail "a killed instance blocked the next start"
wmctrl -c "Vokel- V1.9"
wait_exit "$d" || fail "exit code $?"
echo "single instance: ok"
