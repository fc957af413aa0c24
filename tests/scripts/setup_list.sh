#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/setup.sh --list: the packages of the sections asked for, under the names of the
# release that /etc/os-release names (RELEASE:NAME on a package's line, RELEASE:- for none).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$here/../../scripts/setup.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

cat >"$dir/packages.txt" <<'LIST'
# a comment
[build]
cmake
libclang-rt-14-dev   trixie:libclang-rt-19-dev
qtwayland5           trixie:qt6-wayland forky:qt7-wayland   # Qt's plugin for Wayland clients
only-old             trixie:-

[test]
# the test desktop
xvfb
LIST

# check RELEASE SECTIONS EXPECTED: the names printed, one per line, joined by spaces.
check() {
  local release=$1 sections=$2 expected=$3 got
  printf 'ID=debian\nVERSION_CODENAME=%s\n' "$release" >"$dir/os-release"
  got=$(MIVO_PACKAGES=$dir/packages.txt MIVO_OS_RELEASE=$dir/os-release bash "$tool" --list $sections | tr '\n' ' ')
  if [ "$got" = "$expected " ]; then echo "ok   $release $sections"
  else echo "FAIL $release $sections: \"$got\", not \"$expected\""; failures=$((failures + 1)); fi
}
check bookworm build "cmake libclang-rt-14-dev qtwayland5 only-old"
check trixie build "cmake libclang-rt-19-dev qt6-wayland"
check forky build "cmake libclang-rt-14-dev qt7-wayland only-old"
check "" "build test" "cmake libclang-rt-14-dev qtwayland5 only-old xvfb"
check trixie test "xvfb"

# A section that is not in the list is an error, not an empty set.
if MIVO_PACKAGES=$dir/packages.txt bash "$tool" --list windows >/dev/null 2>&1; then
  echo "FAIL an unknown section was accepted"; failures=$((failures + 1))
else echo "ok   unknown section"; fi

# Every name of the project's own list is a plain package name for both releases.
for release in bookworm trixie; do
  printf 'VERSION_CODENAME=%s\n' "$release" >"$dir/os-release"
  bad=$(MIVO_OS_RELEASE=$dir/os-release bash "$tool" --list build run package test windows | grep -vE '^[a-z0-9][a-z0-9.+-]+$')
  if [ -z "$bad" ]; then echo "ok   packages.txt for $release"
  else echo "FAIL packages.txt for $release: $bad"; failures=$((failures + 1)); fi
done
[ "$failures" -eq 0 ]
