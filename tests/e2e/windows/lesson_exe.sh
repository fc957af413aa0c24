#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# mivo.exe under Wine on the session's X display, from outside. Usage: lesson_exe.sh CASE
#   lesson      a focused full-screen Windows slide show (slides.c): the name stays on the
#               screen over it through F4, a click, F6, F3 twice and a call that brings
#               the window back, and the slide show keeps the keyboard (the lesson of tests/e2e/wm/, without its look switches)
#   move_close  the window moved by the user, then closed: set.ini has the new place
# Runs what mivo_exe.sh runs (the zip's folder, else MIVO_WINDOWS_BUILD's mivo.exe); skipped
# where that build or Wine is missing.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../wm/lib.sh"
set +o pipefail
case_name=${1:?a case: lesson or move_close}
source=${MIVO_SOURCE:?}
build=${MIVO_WINDOWS_BUILD:-$source/build-windows}

command -v wine >/dev/null || skip "Wine is not installed"
command -v x86_64-w64-mingw32-gcc >/dev/null || skip "x86_64-w64-mingw32-gcc is not installed"
dir=$(mktemp -d "${TMPDIR:-/tmp}/mivo-wine.XXXXXX")
prefix=$dir/prefix
pid=
cleanup() {
  local rc=$?
  [ "$rc" = 0 ] || shot "windows-$case_name-end"
  kill $(jobs -p) 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
  [ -z "$skip_reason" ] || echo "SKIP: $skip_reason"
  exit "$rc"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM
export MIVO_WINEPATH=
app=$dir/app
mkdir -p "$app"
if [ -f "$build/zip/mivo/mivo.exe" ]; then
  cp -r "$build/zip/mivo"/. "$app"
elif [ -f "$build/mivo.exe" ]; then
  qt=$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null | head -n 1)
  [ -d "$qt/bin" ] || skip "the Qt of the Windows build is not in $qt"
  cp "$build/mivo.exe" "$app/"
  export MIVO_WINEPATH="$qt/bin" QT_PLUGIN_PATH="Z:${qt//\//\\}\\plugins"
else
  skip "no Windows build: $build/mivo.exe is missing (bash scripts/windows.sh)"
fi
run() { bash "$source/tests/env/wine-run.sh" "$prefix" "$@"; }
run --prepare || fail "the Wine prefix could not be made"
for font in /usr/share/fonts/truetype/wqy/wqy-microhei.ttc; do
  [ -f "$font" ] && cp "$font" "$prefix/drive_c/windows/Fonts/"
done

# The window as Wine's X11 driver gives it to the manager: its title, WM_CLASS "mivo.exe".
TITLE="Vokel- V1.9"
main_window() { xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -n 1 | grep .; }
visible_count() { xdotool search --onlyvisible --class '^mivo\.exe$' 2>/dev/null | wc -l; }
close_app() {
  wmctrl -i -c "$win"
  wait_exit "$pid" 20 || fail "exit code $? after closing under $WM"
}
# The place and size keys of set.ini, in code page 936 as a Chinese Windows writes it.
start_exe() {
  printf '%s\n' "$1" | iconv -f UTF-8 -t CP936 >"$app/set.ini"
  run "$app/mivo.exe" >"$dir/mivo.log" 2>&1 &
  pid=$!
}
lesson_app_start() {
  start_exe "$PLACE
shunxu=1
datanamegs=1
datanameone=0
[dataname]
0=test
[data]
0=|ALPHA|BRAVO|CHARLIE|DELTA"
}
# The program's icon in the tray host: Wine's window for it, docked in trayer's panel.
tray_docked() {
  local panel
  for panel in $(xdotool search --class '^trayer$' 2>/dev/null); do
    xwininfo -tree -id "$panel" 2>/dev/null | grep -q '"explorer.exe"' && return 0
  done
  return 1
}
PLACE="[set]
formleft=200
formtop=150
formwidth=473
formheight=149"

case $case_name in
lesson)
  x86_64-w64-mingw32-gcc -O2 -o "$dir/slides.exe" "$here/slides.c" -lgdi32 || fail "slides.c did not build"
  SLIDES_CMD=(run "$dir/slides.exe")
  # Wine's tray takes the keyboard from the foreground window once, when the program's icon
  # docks into the tray host (its own __winex11_tray_icon window; Windows does not): the slide
  # show starts once that has happened.
  LESSON_APP_FIRST=1
  lesson_app_ready() { poll 30 tray_docked || fail "the tray icon never docked"; sleep 1; }
  # Under Wine the look switches are left out: Wine hands the keyboard to the twin when the
  # main window is hidden for the switch (it activates windows of the no-activate style too),
  # and from then on gives the twin to the window manager, which stacks it under the slide show.
  LESSON_LOOKS=0
  lesson
  ;;
move_close)
  start_exe "[set]
formleft=320
formtop=240
formwidth=473
formheight=149"
  poll 60 eval 'win=$(main_window)' || fail "no main window"
  poll 10 eval '[ "$(outer_rect "$win")" = "320 240 473 149" ]' || true
  read -r x y w h < <(outer_rect "$win")
  # Dragged by its title bar, as a user moves it.
  xdotool mousemove --sync $((x + 100)) $((y + 8)) mousedown 1
  for step in 1 2 3 4 5 6 7 8; do xdotool mousemove --sync $((x + 100 + step * 20)) $((y + 8 + step * 14)); done
  xdotool mouseup 1
  poll 5 eval '[ "$(outer_rect "$win" | cut -d" " -f1-2)" != "$x $y" ]' || fail "the window did not move: $(outer_rect "$win")"
  sleep 1
  read -r mx my _ < <(outer_rect "$win")
  close_app
  stored=$(iconv -f CP936 -t UTF-8 "$app/set.ini" | sed -n 's/^form\(left\|top\)=//p' | tr -d '\r' | tr '\n' ' ')
  # Wine's own idea of the outer place may differ from the manager's frame by its edges.
  read -r sl st <<<"$stored"
  [ $((sl - mx)) -le 8 ] && [ $((mx - sl)) -le 8 ] && [ $((st - my)) -le 30 ] && [ $((my - st)) -le 30 ] ||
    fail "moved to $mx,$my, stored $sl,$st"
  [ "$sl $st" != "320 240" ] || fail "the place read at start was stored again"
  echo "moved to $mx,$my; stored $sl,$st"
  ;;
*) fail "unknown case $case_name" ;;
esac
echo "windows $case_name: ok"
