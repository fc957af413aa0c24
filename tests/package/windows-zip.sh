#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The portable Windows zip on its own: unpacked into an empty folder, mivo.exe starts under
# Wine with nothing but the zip's files (no WINEPATH to the build's DLLs). The zip brings no
# set.ini (mivo.exe writes the default at its first start), so unpacked over an old folder,
# as Explorer's "替换目标中的文件" does, it keeps the teacher's set.ini byte for byte; its
# 使用说明.txt is for Notepad (UTF-8 with a byte-order mark, CRLF) and its name is marked as
# UTF-8 in the zip. `mivo.exe --call` with no mivo running ends with code 1 and its message; a
# DLL missing from the zip ends it with Wine's code 53 instead.
# Usage: windows-zip.sh ZIP WINEPREFIX
set -euo pipefail
zip=$1 prefix=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
[ -f "$zip" ] || { echo "no zip at $zip (made by scripts/windows.sh)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
app=$work/mivo
source "$root/tests/env/lib.sh"

for f in mivo.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll libstdc++-6.dll \
         libgcc_s_seh-1.dll libwinpthread-1.dll 使用说明.txt; do
  [ -f "$app/$f" ] || fail "the zip has no $f"
done
# The licences: mivo's, Qt's, the compiler runtime's, and every file the list names.
for f in licenses/README.txt licenses/mivo.txt licenses/qt/LGPL-3.0-only.txt \
         licenses/gcc-runtime.txt licenses/mingw-w64.txt; do
  [ -s "$app/$f" ] || fail "the zip has no $f"
done
cmp -s <(tr -d '\r' <"$app/licenses/mivo.txt") "$root/LICENSE" || fail "licenses/mivo.txt is not LICENSE"
for f in $(grep -o '[A-Za-z0-9/_.-]*\.txt' "$app/licenses/README.txt" | sort -u); do
  [ -s "$app/licenses/$f" ] || fail "licenses/README.txt names $f, which the zip lacks"
done
# The system's look (the style plugin's name changed with Qt 6.7) and the toolkit's own texts
# in Chinese.
ls "$app"/styles/*.dll >/dev/null 2>&1 || fail "the zip has no style plugin in styles/"
[ -f "$app/translations/qtbase_zh_CN.qm" ] || fail "the zip has no translations/qtbase_zh_CN.qm"
[ ! -e "$app/set.ini" ] || fail "the zip brings a set.ini, which would replace the teacher's"

# The notes: a byte-order mark, CRLF line ends, no bare LF.
[ "$(head -c 3 "$app/使用说明.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "使用说明.txt has no byte-order mark"
[ "$(tr -cd '\n' <"$app/使用说明.txt" | wc -c)" -eq "$(grep -c $'\r$' "$app/使用说明.txt")" ] ||
  fail "使用说明.txt has line ends other than CRLF"
# Its name is marked as UTF-8 (bit 11 of the local header's flags), else Explorer shows the
# bytes in the code page.
offset=$(unzip -Z -v "$zip" 'mivo/使用说明.txt' | awk '/offset of local header/ {print $NF; exit}')
flags=$(od -An -tu2 -j $((offset + 6)) -N2 "$zip" | tr -d ' ')
[ $((flags & 0x800)) -ne 0 ] || fail "the name 使用说明.txt is not marked as UTF-8 in the zip (flags $flags)"

# Unpacked over an old folder (its set.ini in code page 936, changed by the teacher): the
# program's files are replaced, set.ini is not.
old=$work/old/mivo
mkdir -p "$old"
printf '[set]\r\ndatanameone=0\r\n[data]\r\n0=|%s\r\n' "$(printf '张伟|李娜' | iconv -t CP936)" >"$old/set.ini"
cp "$old/set.ini" "$work/teacher.ini"
printf 'old' >"$old/mivo.exe"
unzip -qo "$zip" -d "$work/old"
cmp -s "$old/set.ini" "$work/teacher.ini" || fail "unpacking over the old folder changed set.ini"
cmp -s "$old/mivo.exe" "$app/mivo.exe" || fail "unpacking over the old folder did not replace mivo.exe"

# A prefix of the test's own: a mivo.exe that another test runs would take the --call.
bash "$root/tests/env/wine-run.sh" "$prefix" --prepare
set +e
out=$(cd "$app" && WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=zh_CN.UTF-8 \
      LC_ALL=zh_CN.UTF-8 WINEPATH= timeout 120 wine ./mivo.exe --call 2>&1)
rc=$?
set -e
echo "mivo.exe --call: exit code $rc, \"$out\""
[ "$rc" -eq 1 ] || fail "mivo.exe from the zip ended with code $rc (53: a DLL it needs is missing)"
case $out in *--call*) ;; *) fail "no message from mivo.exe --call" ;; esac
echo "the zip's mivo.exe starts on its own files"
