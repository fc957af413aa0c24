#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program as teachers get it, under Wine on the session's X display: the zip opened
# in Explorer (mivo.exe started from a copy in the temporary folder), and the per-user
# installer: a silent install, mivo started through its Start-menu entry writing the default
# set.ini in code page 936 with CRLF, an update over a changed set.ini (silent, then through
# the installer's pages) keeping it byte for byte, and the uninstaller removing the program,
# its shortcuts, its uninstall entry and the Run value of "开机时启动此软件" and keeping set.ini.
# Needs dist/mivo-<version>-windows-x86_64-setup.exe and build-windows/zip/mivo
# (scripts/windows.sh); skipped where they or Wine are missing.
# MIVO_WINE_SCREENSHOTS: a folder that gets the screenshots taken on the way.
set -euo pipefail
skip() { echo "skipped: $*"; exit 77; }
source "$(dirname "$0")/../../env/lib.sh"
source=${MIVO_SOURCE:?}
build=${MIVO_WINDOWS_BUILD:-$source/build-windows}

command -v wine >/dev/null || skip "Wine is not installed"
for tool in xdotool xwininfo wmctrl iconv import compare convert strings; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done
version=$(sed -n 's/^project(mivo VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
setup=$source/dist/mivo-$version-windows-x86_64-setup.exe
[ -f "$setup" ] || skip "no installer: $setup is missing (bash scripts/windows.sh)"
[ -f "$build/zip/mivo/mivo.exe" ] || skip "no zip folder: $build/zip/mivo (bash scripts/windows.sh)"

work=$(mktemp -d "${TMPDIR:-/tmp}/mivo-install.XXXXXX")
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
unset QT_QPA_PLATFORM
export MIVO_WINEPATH=
# No menu entries or .desktop files of the installed shortcuts outside the prefix.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
run() { bash "$source/tests/env/wine-run.sh" "$prefix" "$@"; }
# wait_done: every program of the prefix has ended (the uninstaller runs as a copy of itself).
wait_done() { WINEPREFIX=$prefix timeout "${1:-120}" wineserver -w; }

run wineboot --init >/dev/null 2>&1 || fail "wineboot failed"
wait_done
for font in /usr/share/fonts/truetype/wqy/wqy-microhei.ttc; do
  [ -f "$font" ] && cp "$font" "$prefix/drive_c/windows/Fonts/"
done
user=$(run cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
profile=$prefix/drive_c/users/$user
[ -d "$profile" ] || fail "no profile folder $profile"
dir=$profile/AppData/Local/Programs/mivo
dir_win="C:\\users\\$user\\AppData\\Local\\Programs\\mivo"
start_menu=$profile/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\mivo'
title="Vokel- V$version"

wait_window() {
  local i id
  for ((i = 0; i < ${2:-30} * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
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
shot() { sleep 0.5; import -window root "$work/$1.png"; }
# page_image FILE: the installer's window as it is on the screen.
page_image() {
  local geometry
  geometry=$(xwininfo -id "$page" | awk '/Width:/ {w=$2} /Height:/ {h=$2} /Absolute upper-left X:/ {x=$4}
                                        /Absolute upper-left Y:/ {y=$4} END {printf "%dx%d+%d+%d", w, h, x, y}')
  import -window root -crop "$geometry" +repage "$1"
}
# step NAME KEY...: presses the keys in the installer's window and waits until another page
# shows (a tenth of the window changed; a moved focus changes far less).
step() {
  local name=$1 i changed
  shift
  page_image "$work/before.png"
  xdotool windowactivate --sync "$page" >/dev/null 2>&1 || true
  xdotool key "$@"
  for ((i = 0; i < 200; i++)); do
    sleep 0.1
    page_image "$work/after.png"
    changed=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)
    [ "${changed%%.*}" -gt $((WIDTH_H / 10)) ] 2>/dev/null && { cp "$work/after.png" "$work/installer-$name.png"; return 0; }
  done
  fail "the installer did not leave its page on $* (before $name)"
}
# reg_value KEY NAME: the value's data as reg query shows it, empty when there is none.
reg_value() {
  run reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^  */, ""); print }'
}
# The default set.ini as the program writes it on Windows: code page 936, CRLF.
sed 's/$/\r/' "$source/data/set.ini" | iconv -f UTF-8 -t GB18030 >"$work/default.ini"

# ---- The zip opened in Explorer: mivo.exe copied into the temporary folder with its DLLs.
# Started through the C: drive, as Explorer does (Wine 8's %TEMP% is C:\users\<user>\Temp).
temp_win=$(run cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')
temp_unix=$prefix/drive_c/$(printf '%s' "${temp_win#?:\\}" | tr '\\' /)
copy="Temp1_mivo-$version-windows-x86_64.zip"
mkdir -p "$temp_unix/$copy"
cp -r "$build/zip/mivo" "$temp_unix/$copy/"
run "$temp_win\\$copy\\mivo\\mivo.exe" >"$work/temp.log" 2>&1 & from_temp=$!
pids+=("$from_temp")
wait_window "^提示\$" 60 >/dev/null || fail "no message for a start from the temporary folder"
shot temp-copy-message
answer "提示" || fail "the message did not close"
win=$(wait_window "^$title\$" 60) || fail "no main window after the message"
wmctrl -c "$title"
wait_exit "$from_temp" || fail "closing ended the program with code $?"
wait_done

# ---- A silent install into the user's programs folder.
code=0
run "$setup" /S >"$work/setup.log" 2>&1 || code=$?
wait_done
[ "$code" -eq 0 ] || fail "the silent install ended with code $code"
for f in mivo.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll uninstall.exe; do
  [ -f "$dir/$f" ] || fail "the install has no $f"
done
[ ! -e "$dir/set.ini" ] || fail "the installer brought a set.ini"
cmp -s "$dir/mivo.exe" "$build/zip/mivo/mivo.exe" || fail "the installed mivo.exe is not the zip's"
lnk="$start_menu/mivo.lnk"
[ -f "$lnk" ] || fail "no Start-menu entry: $(ls -R "$profile/AppData/Roaming/Microsoft/Windows/Start Menu" 2>&1)"
[ -f "$profile/Desktop/mivo.lnk" ] || fail "no desktop shortcut"
target=$( { strings "$lnk"; strings -el "$lnk"; } | grep -iF "$dir_win\\mivo.exe" || true)
[ -n "$target" ] || fail "the Start-menu entry does not name $dir_win\\mivo.exe: $(strings "$lnk" | head -n 20)"
[ "$(reg_value "$uninstall_key" DisplayName)" = mivo ] || fail "no uninstall entry: $(run reg query "$uninstall_key" 2>&1)"
[ "$(reg_value "$uninstall_key" DisplayVersion)" = "$version" ] || fail "the uninstall entry's version"
[[ "$(reg_value "$uninstall_key" UninstallString)" == "\"$dir_win\\uninstall.exe\"" ]] ||
  fail "the uninstall entry's command: $(reg_value "$uninstall_key" UninstallString)"

# ---- mivo started through the Start-menu entry writes the default set.ini.
run start "C:\\users\\$user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\mivo.lnk" \
  >"$work/start.log" 2>&1 || fail "starting the Start-menu entry failed: $(cat "$work/start.log")"
win=$(wait_window "^$title\$" 60) || fail "the Start-menu entry started no mivo"
shot started-from-start-menu
[ -f "$dir/set.ini" ] || fail "the first start wrote no set.ini"
cmp -s "$dir/set.ini" "$work/default.ini" ||
  fail "the new set.ini is not the default in code page 936 with CRLF: $(od -c "$dir/set.ini" | head -n 5)"
# Started with the system (the program writes this value when the box is ticked), beside
# another program's value.
run reg add "$run_key" /v mivo /d "\"$dir_win\\mivo.exe\"" /f >/dev/null 2>&1
run reg add "$run_key" /v other /d 'C:\other.exe' /f >/dev/null 2>&1
[ -n "$(reg_value "$run_key" mivo)" ] || fail "the Run value could not be written"
# An update while mivo runs is refused: the running program cannot be replaced.
code=0
run "$setup" /S >"$work/setup-running.log" 2>&1 || code=$?
[ "$code" -ne 0 ] && [ -f "$dir/mivo.exe" ] || fail "the install over a running mivo ended with code $code"
wmctrl -c "$title"
wait_done || fail "mivo did not end"

# ---- An update over a changed set.ini keeps it byte for byte: silently, then through the pages.
printf '[set]\r\ndatanameone=0\r\n[data]\r\n0=|%s\r\n' "$(printf '张伟|李娜' | iconv -t CP936)" >"$dir/set.ini"
cp "$dir/set.ini" "$work/teacher.ini"
code=0
run "$setup" /S >"$work/update.log" 2>&1 || code=$?
wait_done
[ "$code" -eq 0 ] || fail "the silent update ended with code $code"
cmp -s "$dir/set.ini" "$work/teacher.ini" || fail "the silent update changed set.ini"

run "$setup" >"$work/pages.log" 2>&1 & pages=$!
pids+=("$pages")
# The pages are in Chinese: the window's title is "mivo 安装".
page=$(wait_window "^mivo 安装\$" 60) || fail "no installer window titled in Chinese: $(wmctrl -l)"
eval "$(xwininfo -id "$page" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print "WIDTH_H=" w * h}')"
# The first page drawn: two pictures in a row alike.
page_image "$work/before.png"
for ((i = 0; i < 100; i++)); do
  sleep 0.1
  page_image "$work/installer-welcome.png"
  [ "$(compare -metric AE "$work/before.png" "$work/installer-welcome.png" null: 2>&1 || true)" = 0 ] && break
  cp "$work/installer-welcome.png" "$work/before.png"
done
# Welcome ("下一步(N)"); components (the list has the focus: two tabs to "下一步"); the folder
# ("安装(I)"), then the files are copied and the finish page shows its picture on the left
# again ("完成(F)", with "运行 mivo" ticked).
step components alt+n
step folder Tab Tab Return
step files alt+i
picture() { convert "$1" -format '%[pixel:p{60,200}]' info:; }
for ((i = 0; i < 600; i++)); do
  page_image "$work/after.png"
  [ "$(picture "$work/after.png")" = "$(picture "$work/installer-welcome.png")" ] && break
  sleep 0.1
done
[ "$i" -lt 600 ] || fail "the installer's finish page did not show"
cp "$work/after.png" "$work/installer-finish.png"
xdotool windowactivate --sync "$page" >/dev/null 2>&1 || true
xdotool key alt+f
wait_exit "$pages" 60 || fail "the installer's pages ended with code $?"
cmp -s "$dir/set.ini" "$work/teacher.ini" || fail "the update through the pages changed set.ini"
# The finish page started mivo.
win=$(wait_window "^$title\$" 60) || fail "the finish page started no mivo"
wmctrl -c "$title"
wait_done || fail "mivo did not end"

# ---- The uninstaller removes the program and the Run value, and keeps set.ini.
code=0
run "$dir/uninstall.exe" /S >"$work/uninstall.log" 2>&1 || code=$?
wait_done
[ "$code" -eq 0 ] || fail "the uninstaller ended with code $code"
left=$(cd "$dir" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./set.ini " ] || fail "the uninstaller left: $left"
[ -f "$lnk" ] && fail "the Start-menu entry is still there"
[ -f "$profile/Desktop/mivo.lnk" ] && fail "the desktop shortcut is still there"
[ -z "$(reg_value "$run_key" mivo)" ] || fail "the Run value is still there"
[ -n "$(reg_value "$run_key" other)" ] || fail "another program's Run value went too"
run reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry is still there"
echo "installed, updated and uninstalled under Wine: ok"
