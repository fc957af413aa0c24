#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program of the Windows build under Wine, in a Wine prefix of its own that is
# made on first use (the build's, not ~/.wine), with Wine's debug output off and a Simplified
# Chinese locale, so that the ANSI code page is 936 as on a Chinese Windows. The mingw runtime
# DLLs are found through WINEPATH; MIVO_WINEPATH adds folders (Windows or Linux paths).
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARG...]
#        wine-run.sh PREFIX --prepare       only make the prefix (it takes some seconds)
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 PREFIX PROGRAM.exe [ARG...] | PREFIX --prepare" >&2; exit 2; }
export WINEPREFIX=$1
shift
# Wine's debug output off, but for the loader's errors: a program whose DLL is not found
# ends with code 53 (c0000135) before it prints anything, and only this line names the DLL.
export WINEARCH=win64 WINEDEBUG=-all,err+module
# No .NET or HTML engine: installing them would ask, and nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
unset LANGUAGE

winpath() { case $1 in /*) printf 'Z:%s' "${1//\//\\}" ;; *) printf '%s' "$1" ;; esac; }
dirs=()
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  found=$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll" 2>/dev/null || true)
  [ -f "$found" ] || found=$(ls /usr/x86_64-w64-mingw32/lib/"$dll" 2>/dev/null || true)
  # Left out, the program would end without a word of its own.
  [ -f "$found" ] || { echo "wine-run: the cross compiler's $dll is not found (scripts/packages.txt, [windows])" >&2; exit 1; }
  dirs+=("$(winpath "$(dirname "$(readlink -f "$found")")")")
done
IFS=';' read -r -a extra <<<"${MIVO_WINEPATH:-}"
for d in "${extra[@]}"; do [ -n "$d" ] && dirs+=("$(winpath "$d")"); done
WINEPATH=$(IFS=';'; printf '%s' "${dirs[*]}")
export WINEPATH

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Tests run in parallel: one of them makes the prefix, the others wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 </dev/null
    wineserver --wait
  fi
  flock -u 9
  exec 9>&-
fi
[ "$1" != --prepare ] || exit 0
# The server a program starts goes as soon as the last program of the prefix has ended; one
# that starts just then meets a server shutting down and ends at once, with no output of its
# own or with "wine client error: ... recvmsg" (tests run one after another, a few in
# parallel, and on a loaded machine the gaps between them grow). The server started here
# stays 5 s after the last program: the tests of a run share it, and it goes after them.
# (When it is already running this does nothing.)
wineserver -p5 2>/dev/null || true
exec wine "$@"
