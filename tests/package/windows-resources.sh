#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The resources of the built mivo.exe and of the installer, read back with the cross windres:
# the version (the project's, from CMakeLists.txt) with the product name, the one application
# manifest (Windows 10 and 11, per-monitor DPI awareness version 2, asInvoker, the system's
# ANSI code page left alone) and the icon with its large size; the installer for 64-bit
# Windows with the same version.
# Usage: windows-resources.sh MIVO.EXE SETUP.EXE
set -euo pipefail
exe=$1 setup=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
windres=x86_64-w64-mingw32-windres objdump=x86_64-w64-mingw32-objdump
command -v $windres >/dev/null || { echo "skipped: $windres is not installed"; exit 77; }
[ -f "$exe" ] || fail "no $exe (bash scripts/windows.sh)"

version=$(sed -n 's/^project(mivo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
IFS=. read -r major minor patch tweak <<<"$version"
commas="$major, $minor, ${patch:-0}, ${tweak:-0}"
rc=$($windres -i "$exe" -O rc)

# versions RC: the version resource's fields, one "KEY=VALUE" a line.
versions() {
  sed -n 's/^ *\(FILEVERSION\|PRODUCTVERSION\) \(.*\)$/\1=\2/p; s/^ *VALUE "\([A-Za-z]*\)", L\{0,1\}"\(.*\)"$/\1=\2/p' <<<"$1"
}
fields=$(versions "$rc")
for want in "FILEVERSION=$commas" "PRODUCTVERSION=$commas" "ProductName=mivo" "ProductVersion=$version" \
            "FileVersion=$major.$minor.${patch:-0}.${tweak:-0}" "OriginalFilename=mivo.exe" "InternalName=mivo"; do
  grep -qxF "$want" <<<"$fields" || fail "mivo.exe's version resource lacks $want: $fields"
done
grep -q 'VALUE "Translation", 0x804, 1200' <<<"$rc" || fail "the version resource is not marked Chinese (PRC), Unicode"

# The manifest: exactly one, as resource 1 (the one the loader reads for an executable).
[ "$(grep -c 'RT_MANIFEST' <<<"$rc")" -eq 1 ] || fail "not one manifest: $(grep 'RT_MANIFEST' <<<"$rc")"
grep -q '^1 24 /\* RT_MANIFEST' <<<"$rc" || fail "the manifest is not resource 1"
manifest=$(awk '/RT_MANIFEST/ {m = 1; next} m && /^END/ {exit} m' <<<"$rc" | sed -n 's/^ *"\(.*\)"$/\1/p' |
           sed 's/""/"/g; s/\\n$//')
for want in '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' \
            '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
            '>PerMonitorV2</dpiAwareness>' '>true/pm</dpiAware>' \
            "<assemblyIdentity type=\"win32\" name=\"mivo\" version=\"$major.$minor.${patch:-0}.${tweak:-0}\""; do
  grep -qF "$want" <<<"$manifest" || fail "the manifest lacks $want"
done
grep -q activeCodePage <<<"$manifest" && fail "the manifest changes the ANSI code page"

# The icon: one group, with the 256-pixel image (its width byte is 0).
grep -q 'RT_GROUP_ICON' <<<"$rc" || fail "mivo.exe has no icon"
grep -q '"\\000\\000\\000\\000", 1, 32' <<<"$rc" || fail "mivo.exe's icon has no 256-pixel image"
grep -q 'Subsystem.*(Windows GUI)' <<<"$($objdump -p "$exe")" || fail "mivo.exe is no window program"

# The installer: 64-bit, with the same version.
[ -f "$setup" ] || fail "no installer $setup (bash scripts/windows.sh)"
grep -q 'file format pei-x86-64' <<<"$($objdump -f "$setup")" || fail "the installer is not a 64-bit program"
setup_fields=$(versions "$($windres -i "$setup" -O rc)")
for want in "PRODUCTVERSION=$commas" "ProductName=mivo" "ProductVersion=$version"; do
  grep -qxF "$want" <<<"$setup_fields" || fail "the installer's version resource lacks $want: $setup_fields"
done
echo "mivo.exe $version: version resource, manifest and icon; the installer 64-bit: ok"
