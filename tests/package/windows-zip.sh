#!/usr/bin/env bash
# The portable Windows zip on its own: unpacked into an empty folder, mivo.exe starts under
# Wine with nothing but the zip's files (no WINEPATH to the build's DLLs), and set.ini in it
# is the default in code page 936. `mivo.exe --call` with no mivo running ends with code 1
# and its message; a DLL missing from the zip ends it with Wine's code 53 instead.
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

for f in mivo.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll set.ini mivo.ico \
         libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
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

# set.ini: not UTF-8, and in GB18030 exactly the default of data/set.ini.
if iconv -f UTF-8 -t UTF-8 "$app/set.ini" >/dev/null 2>&1 && LC_ALL=C grep -q $'[\x80-\xff]' "$app/set.ini"; then
  fail "set.ini is UTF-8, not code page 936"
fi
cmp -s <(iconv -f GB18030 -t UTF-8 "$app/set.ini") "$root/data/set.ini" || fail "set.ini is not the default"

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
