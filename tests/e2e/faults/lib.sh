# SPDX-License-Identifier: GPL-3.0-or-later
# Pieces shared by the fault scripts: the program started from its own folder, its windows,
# its error box, and the file compared without the shutdown's keys.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../app/lib.sh"

main_title="Vokel- V1.9"

# Every call to the X server is bounded, so that a stuck one fails the test with a message
# instead of running into the test's timeout; each step is told, so a failure shows where.
xq() { timeout 10 "$@" || { local rc=$?; [ "$rc" -eq 124 ] && fail "no answer within 10 s: $*"; return "$rc"; }; }
step() { echo "-- $*"; }

# needs TOOL...: skipped (exit code 77), with the reason, when one of them is missing.
needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "needs $tool, which is missing: skipped"; exit 77; }
  done
}

windows_named() {
  local id
  for id in $(xq xdotool search --onlyvisible --class '^mivo$' 2>/dev/null); do
    [ "$(xq xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id"
  done
  return 0
}
shutdown_keys="formwidth|formheight|formleft|formtop|labelfontsize|labelfontname|labelfontcolor|backcolor|BorderStyleNone|FormTransparent"

# start APPDIR: runs APPDIR/mivo in the background; its pid in $pid, its output in APPDIR/../output.log.
start() {
  "$1/mivo" >"$1/../output.log" 2>&1 &
  pid=$!
}

alive() { kill -0 "$pid" 2>/dev/null || fail "the program is gone ($(tail -n 3 "$dir/output.log" 2>/dev/null))"; }

# The program's own output must hold no sanitizer report and no crash.
no_crash_report() {
  if grep -aE 'AddressSanitizer|LeakSanitizer|runtime error:|Segmentation fault|Aborted' "$dir/output.log"; then
    fail "the program reported a crash"
  fi
}

# client_geometry ID: "x y width height" of the window's client area on the screen.
client_geometry() {
  xq xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                           /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}

# expect_geometry X Y W H: the main window's outer place and size were X, Y, W, H; its client
# area lies inside, by the frame of the window manager.
expect_geometry() {
  local id x y w h
  id=$(windows_named "$main_title")
  read -r x y w h < <(client_geometry "$id")
  if ((x < $1 || x > $1 + 8 || y < $2 || y > $2 + 40 || w > $3 || w < $3 - 16 || h > $4 || h < $4 - 40)); then
    fail "window at $x,$y size ${w}x$h; expected inside $1,$2 ${3}x$4"
  fi
}

close_main() { xq wmctrl -i -c "$(windows_named "$main_title")"; }

# The modal error report, captioned with the application title.
dismiss_error() {
  local box
  box=$(windows_named "Vokel")
  xq xdotool windowactivate --sync "$box" key --clearmodifiers Return || xq wmctrl -i -c "$box"
  wait_for 0 "Vokel" 5
}

# without_shutdown_keys FILE: the file less the lines the shutdown writes.
without_shutdown_keys() { perl -ne "print unless /^($shutdown_keys)=/" "$1"; }

# Each of the ten keys is in FILE exactly once.
each_shutdown_key_once() {
  local key n
  for key in ${shutdown_keys//|/ }; do
    n=$(grep -ac "^$key=" "$1" || true)
    [ "$n" -eq 1 ] || fail "$key is written $n times"
  done
}
