#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# mivo.exe under Wine, driven from outside on the session's X display: the window at its
# stored place, on top and off the taskbar; a click and F4 calling the names of a set.ini in
# code page 936 and by `mivo.exe --call`; the commands' messages without an instance (error
# output, console, "提示" box); the tray icon; a second start refused; a hotkey
# another program holds; closing writing set.ini in code page 936; speaking switched on
# without a voice; the see-through look, on at the start and off through the pop-up menu;
# 名单设置 and 其它设置 inside a 1280 x 800 screen at 150 %.
# It runs the folder the portable zip is made of (MIVO_WINDOWS_BUILD/zip/mivo, or the folder
# MIVO_WINDOWS_APP), else MIVO_WINDOWS_BUILD's mivo.exe with the Qt it was built against.
# MIVO_WINE_SCREENSHOTS: a folder that gets the screenshots taken on the way.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "skipped: $*"; exit 77; }
source "$here/../../env/lib.sh"
source=${MIVO_SOURCE:?}
build=${MIVO_WINDOWS_BUILD:-$source/build-windows}

command -v wine >/dev/null || skip "Wine is not installed"
for tool in xdotool xprop xwininfo xdpyinfo xsetroot wmctrl iconv import compare convert identify x86_64-w64-mingw32-gcc; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done
work=$(mktemp -d "${TMPDIR:-/tmp}/mivo-wine.XXXXXX")
app=$work/app
mkdir -p "$app"
prefix=$work/prefix
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  [ -n "${MIVO_WINE_SCREENSHOTS:-}" ] && cp "$work"/*.png "$MIVO_WINE_SCREENSHOTS"/ 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM  # the session's choice for the Linux program; Windows has its own
export MIVO_WINEPATH=
[ -z "${MIVO_WINDOWS_APP:-}" ] && [ -f "$build/zip/mivo/mivo.exe" ] && MIVO_WINDOWS_APP=$build/zip/mivo
if [ -n "${MIVO_WINDOWS_APP:-}" ]; then
  [ -f "$MIVO_WINDOWS_APP/mivo.exe" ] || skip "no mivo.exe in $MIVO_WINDOWS_APP"
  cp -r "$MIVO_WINDOWS_APP"/. "$app"
else
  [ -f "$build/mivo.exe" ] || skip "no Windows build: $build/mivo.exe is missing (bash scripts/windows.sh)"
  qt=$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null | head -n 1)
  [ -d "$qt/bin" ] || skip "the Qt of the Windows build is not in $qt"
  cp "$build/mivo.exe" "$app/"
  export MIVO_WINEPATH="$qt/bin" QT_PLUGIN_PATH="Z:${qt//\//\\}\\plugins"
fi
rm -f "$app/set.ini"

run() { bash "$source/tests/env/wine-run.sh" "$prefix" "$@"; }

# A new prefix, with a Chinese font where Windows has its own.
run wineboot --init >/dev/null 2>&1 || fail "wineboot failed"
for font in /usr/share/fonts/truetype/wqy/wqy-microhei.ttc; do
  [ -f "$font" ] && cp "$font" "$prefix/drive_c/windows/Fonts/"
done

# set.ini as a Chinese Windows writes it: code page 936.
ini_936() { iconv -f UTF-8 -t CP936 >"$app/set.ini"; }
ini_utf8() { iconv -f CP936 -t UTF-8 "$app/set.ini"; }
ini_936 <<'INI'
[set]
formleft=300
formtop=200
formwidth=473
formheight=149
shunxu=1
cantts=1
ttsname=Microsoft Simplified Chinese
FormTransparent=0
datanamegs=1
datanameone=0
[dataname]
0=高一(1)班
[data]
0=|张伟|李娜
INI

title="Vokel- V1.9"
# wait_window TITLE [SECONDS]: the id of the visible X window with that title.
wait_window() {
  local i id
  for ((i = 0; i < ${2:-30} * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
gone_window() {
  local i
  for ((i = 0; i < ${2:-15} * 10; i++)); do
    [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}
# answer TITLE: presses Enter in the message box until it has gone.
answer() {
  local i box
  for ((i = 0; i < 20; i++)); do
    box=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -z "$box" ] && return 0
    xdotool windowactivate --sync "$box" >/dev/null 2>&1 && xdotool key Return || true
    sleep 0.5
  done
  return 1
}
# shot ID FILE: the window as it is on the screen.
shot() { sleep 0.5; import -window root -crop "$(xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {printf "%dx%d+%d+%d", w, h, x, y}')" "$2"; }
differ() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" != 0 ]; }
# pixels FILE COLOUR: how many pixels of the picture have exactly that colour.
pixels() {
  convert "$1" -format %c histogram:info:- | awk -v c="$2" 'toupper($3) == c {n += $1} END {print n + 0}'
}

# The commands' messages, with no instance running, each ending with code 1: into the error
# output the caller gave (a file), onto the console of a caller in a terminal, and, started
# with neither (as from a shortcut), in a "提示" box.
code=0
run "$app/mivo.exe" --call 2>"$work/no-instance.err" || code=$?
[ "$code" -eq 1 ] && grep -q '没有正在运行的 mivo，--call 未执行' "$work/no-instance.err" ||
  fail "--call without an instance: code $code, $(cat "$work/no-instance.err")"
exe="Z:${app//\//\\}\\mivo.exe"
if command -v script >/dev/null; then
  script -qc "bash '$source/tests/env/wine-run.sh' '$prefix' cmd /c '$exe' --toggle" /dev/null \
    </dev/null >"$work/console.txt" 2>&1 || true
  grep -q '没有正在运行的 mivo，--toggle 未执行' "$work/console.txt" ||
    fail "--toggle in a console said: $(cat -v "$work/console.txt")"
fi
run start /wait "$exe" --countdown >/dev/null 2>&1 </dev/null & boxed=$!
pids+=("$boxed")
wait_window "提示" 30 >/dev/null || fail "--countdown without a console showed no message"
shot "$(wait_window "提示")" "$work/command-message.png"
answer "提示" || fail "the command's message did not close"
code=0
wait_exit "$boxed" || code=$?
[ "$code" -eq 1 ] || fail "--countdown without a console ended with code $code"

run "$app/mivo.exe" >"$work/first.log" 2>&1 & first=$!
pids+=("$first")

# Speaking is on, but Wine has no SAPI voice: the start says so and switches it off.
wait_window "提示" 60 >/dev/null || fail "no message about the missing voice"
answer "提示" || fail "the message did not close"
ini_utf8 | grep -qx 'cantts=0' || fail "cantts was not switched off: $(ini_utf8 | grep cantts)"

win=$(wait_window "$title") || fail "no main window"
sleep 1
# The stored place is the outer one; the window manager's frame and the title bar put the
# window's X window a few pixels away from it (seen: 296, 200).
eval "$(xwininfo -id "$win" | awk '/Absolute upper-left X:/ {print "x=" $4} /Absolute upper-left Y:/ {print "y=" $4}')"
[ "$x" -ge 284 ] && [ "$x" -le 316 ] && [ "$y" -ge 184 ] && [ "$y" -le 240 ] ||
  fail "the window is at $x,$y, not at its stored place 300,200"
# on_top_off_taskbar ID: the window manager keeps it above the others and off the taskbar.
on_top_off_taskbar() {
  local states state
  states=$(xprop -id "$1" _NET_WM_STATE)
  for state in ABOVE SKIP_TASKBAR SKIP_PAGER; do
    [[ $states == *"_NET_WM_STATE_$state"* ]] || fail "no _NET_WM_STATE_$state: $states"
  done
}
on_top_off_taskbar "$win"
shot "$win" "$work/ready.png"

# The first call by a click on the name, the second by F4 with the window focused; in
# stored order the third comes back to the first name.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
shot "$win" "$work/name1.png"
differ "$work/ready.png" "$work/name1.png" || fail "the click called no name"
import -window root "$work/desktop.png"
xdotool windowactivate --sync "$win" key F4
shot "$win" "$work/name2.png"
differ "$work/name1.png" "$work/name2.png" || fail "F4 did not call the next name"
xdotool key F4
shot "$win" "$work/name3.png"
differ "$work/name1.png" "$work/name3.png" && fail "the third call did not show the first name again"
# `mivo.exe --call` hands a call to the running instance and ends with code 0.
run "$app/mivo.exe" --call >"$work/call.log" 2>&1 || fail "mivo.exe --call ended with code $?"
shot "$win" "$work/name4.png"
differ "$work/name2.png" "$work/name4.png" && fail "--call did not call the next name"

# A second start is refused with the message, ends with code 0 and leaves the first alone.
run "$app/mivo.exe" >"$work/second.log" 2>&1 & second=$!
pids+=("$second")
wait_window "提示" 30 >/dev/null || fail "the second start showed no message"
answer "提示" || fail "the second start's message did not close"
wait_exit "$second" 20 || fail "the refused start ended with code $?"
[ "$(xdotool search --onlyvisible --name "^$title\$" | wc -l)" -eq 1 ] || fail "not one main window"

# The tray icon: Wine's tray window for it is docked in the tray host (trayer's "panel").
# Under Wine 8 the docked icon stays blank and takes no clicks, so its menu cannot be
# reached from here; the close box ends the program instead.
icon=
for panel in $(xdotool search --class '^trayer$'); do
  xwininfo -id "$panel" | grep -q '"panel"' || continue
  icon=$(xwininfo -tree -id "$panel" | awk '/"explorer.exe"/ {print $1; exit}')
done
[ -n "$icon" ] || fail "no tray icon docked in the tray host"
wmctrl -c "$title"
wait_exit "$first" 20 || fail "closing ended the program with code $?"

# Closing wrote set.ini in code page 936: the names are still there, the place stored.
grep -q "$(printf '张伟|李娜' | iconv -t CP936)" "$app/set.ini" || fail "set.ini lost its code page 936 names"
iconv -f UTF-8 -t UTF-8 "$app/set.ini" >/dev/null 2>&1 && fail "set.ini was rewritten in UTF-8"
ini_utf8 | grep -qx 'formleft=300' || fail "formleft: $(ini_utf8 | grep formleft)"
ini_utf8 | grep -qx 'formtop=200' || fail "formtop: $(ini_utf8 | grep formtop)"

# The see-through look: no pixel of the window colour (clMaroon) reaches the screen, the
# desktop behind the window does, and the name's text.
# Without a border too: the toolkit restyles a frameless window at every repaint.
ini_utf8 | sed 's/^FormTransparent=0$/FormTransparent=1/; s/^BorderStyleNone=0$/BorderStyleNone=1/' >"$work/next.ini"
ini_936 <"$work/next.ini"
xsetroot -solid '#3366AA'
# Another program holds F4: the start says that the roll-call hotkey is taken.
x86_64-w64-mingw32-gcc -O2 -o "$work/hold_hotkey.exe" "$here/hold_hotkey.c"
run "$work/hold_hotkey.exe" >"$work/hold.log" 2>&1 & holder=$!
pids+=("$holder")
for ((i = 0; i < 300; i++)); do grep -q 'holding F4' "$work/hold.log" && break; sleep 0.1; done
grep -q 'holding F4' "$work/hold.log" || fail "the helper could not hold F4: $(cat "$work/hold.log")"
run "$app/mivo.exe" >"$work/third.log" 2>&1 & third=$!
pids+=("$third")
wait_window "Vokel" 60 >/dev/null || fail "no message that F4 is taken"
answer "Vokel" || fail "the message that F4 is taken did not close"
kill "$holder"
win=$(wait_window "$title" 60) || fail "no main window with the see-through look"
# The frameless window's style is set anew at every repaint: it stays a tool window.
sleep 1
on_top_off_taskbar "$win"
shot "$win" "$work/see-through.png"
import -window root "$work/desktop-see-through.png"
[ "$(pixels "$work/see-through.png" '#800000')" -eq 0 ] || fail "the window colour shows in the see-through look"
# The desktop behind the window shows through most of it.
[ "$(pixels "$work/see-through.png" '#3366AA')" -gt "$((WIDTH * HEIGHT / 2))" ] ||
  fail "the desktop does not show through the see-through look"
[ "$(pixels "$work/see-through.png" '#00FF00')" -gt 50 ] || fail "no lime text in the see-through look"
# "窗口透明" of the pop-up menu (its seventh entry) switches the look off: the name gets its
# black background back and nothing of the desktop shows through. The menu opens on the
# text, where the window takes clicks.
lime=$(convert "$work/see-through.png" txt:- | awk -F'[,: ]+' '/#00FF00/ && !p {print $1, $2; p = 1}')
eval "$(xwininfo -id "$win" | awk '/Absolute upper-left X:/ {print "wx=" $4} /Absolute upper-left Y:/ {print "wy=" $4}')"
[ -n "$lime" ] || fail "no pixel of the name's text to click"
xdotool mousemove --sync $((wx + ${lime% *})) $((wy + ${lime#* })) click 3
sleep 1
xdotool key Down Down Down Down Down Down Down Return
shot "$win" "$work/see-through-off.png"
[ "$(pixels "$work/see-through-off.png" '#3366AA')" -eq 0 ] || fail "the desktop still shows through after 窗口透明"
[ "$(pixels "$work/see-through-off.png" '#000000')" -gt "$((WIDTH * HEIGHT / 2))" ] ||
  fail "the name's background did not come back after 窗口透明"
# "退出软件", the menu's last entry, ends the program with the shutdown.
xdotool mousemove --sync $((wx + 20)) $((wy + 20)) click 3
sleep 1
xdotool key Up Return
wait_exit "$third" 20 || fail "退出软件 ended the program with code $?"
ini_utf8 | grep -qx 'FormTransparent=0' || fail "the look switched off was not stored"
ini_utf8 | grep -qx 'BorderStyleNone=1' || fail "the borderless look was not stored"

# A laptop of 1280 x 800 at 150 %: 名单设置 at its fixed size would be 822 pixels high. It
# and 其它设置 open inside the screen, their frames too, where every control of theirs is
# reachable.
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
# F4 free again: the program that held it ends (the kill above ends only its starter).
run taskkill /f /im hold_hotkey.exe >/dev/null 2>&1 || true
run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 ||
  fail "the scale of 150 % was not set"
ini_utf8 | sed 's/^FormTransparent=1$/FormTransparent=0/; s/^BorderStyleNone=1$/BorderStyleNone=0/' >"$work/next.ini"
ini_936 <"$work/next.ini"
run "$app/mivo.exe" >"$work/scaled.log" 2>&1 & scaled=$!
pids+=("$scaled")
win=$(wait_window "$title" 60) || fail "no main window at 150 %"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
# The stored 473 pixels wide, at 150 %: the scale took.
[ "$WIDTH" -gt 650 ] || fail "the window is $WIDTH pixels wide at 150 %, not about 710"
# frame_of ID: the window's rectangle with the manager's frame, "X Y W H".
frame_of() {
  local x y w h l r t b
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X:/ {print "x=" $4} /Absolute upper-left Y:/ {print "y=" $4}
    /Width:/ {print "w=" $2} /Height:/ {print "h=" $2}')"
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/^.*= *//p' | tr -d ','; echo 0 0 0 0)
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
on_screen() {
  local x y w h
  read -r x y w h <<<"$(frame_of "$1")"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ]
}
# dark_rows FILE: "ROW SHARE" for each row of the picture with dark pixels (text, a memo's
# border), SHARE of 255 of its width dark.
dark_rows() {
  convert "$1" -colorspace Gray -threshold 50% -negate -scale '1x!' -depth 8 txt:- |
    awk -F'[,:() ]+' 'NR > 1 && $4 > 0 {print $2, $4}'
}
# open_from_menu DOWNS TITLE [MEMO]: the pop-up menu's entry DOWNS down opens the dialog TITLE,
# which comes to lie inside the screen (the manager places it first), with its lowest controls
# drawn whole above its bottom edge (and, with MEMO, below the memo's lower border: the
# dialog's widest dark line); then it is closed.
open_from_menu() {
  local downs=$1 name=$2 memo=${3:-} dialog= i try height last memo_bottom
  # A menu asked for while the window was still being shown does not open: asked again.
  for ((try = 0; try < 3; try++)); do
    xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    sleep 1
    for ((i = 0; i < downs; i++)); do xdotool key Down; done
    xdotool key Return
    dialog=$(wait_window "$name" 10) && break
    xdotool key Escape
  done
  [ -n "$dialog" ] || { import -window root "$work/scaled-no-dialog.png"; fail "no $name at 150 %"; }
  for ((i = 0; i < 100; i++)); do on_screen "$dialog" && break; sleep 0.1; done
  shot "$dialog" "$work/scaled-$downs.png"
  on_screen "$dialog" || fail "$name at 150 % is at $(frame_of "$dialog") (x, y, width, height), outside the screen of ${screen_w} x ${screen_h}"
  height=$(identify -format %h "$work/scaled-$downs.png")
  last=$(dark_rows "$work/scaled-$downs.png" | awk 'END {print $1}')
  [ "$last" -lt $((height - 6)) ] ||
    fail "the lowest controls of $name at 150 % are cut at its bottom edge (drawn down to row $last of $height)"
  if [ -n "$memo" ]; then
    memo_bottom=$(dark_rows "$work/scaled-$downs.png" | awk '$2 > 200 {row = $1} END {print row + 0}')
    [ "$last" -gt $((memo_bottom + 10)) ] ||
      fail "no controls below the memo of $name at 150 % (its border at row $memo_bottom, the lowest drawn $last)"
  fi
  wmctrl -c "$name"
  gone_window "$name" || fail "$name did not close"
}
open_from_menu 3 "名单设置" memo
open_from_menu 4 "其它设置"
wmctrl -c "$title"
wait_exit "$scaled" 20 || fail "closing at 150 % ended the program with code $?"
echo "mivo.exe under Wine: ok"
