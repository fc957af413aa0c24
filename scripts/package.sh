#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from this tree with dpkg-buildpackage (the debian/ folder), in a
# copy of the tree so that the source folder gets no build files, and puts
# mivo_<version>_<arch>.deb into dist/. Then lintian checks it (any error fails) and
# appstreamcli validates its AppStream file.
# Usage: package.sh [OUT_DIR]       (default: dist/ of the source folder)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/dist}
bash "$root/scripts/setup.sh" build package

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/mivo"
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./dist --exclude=./bench/out \
  --exclude='./obj-*' -cf - . | tar -C "$work/mivo" -xf -
mkdir -p "$out"
log=$out/dpkg-buildpackage.log
echo "== dpkg-buildpackage -b -us -uc (its output: $log)"
if ! (cd "$work/mivo" && dpkg-buildpackage -b -us -uc -j"${MIVO_JOBS:-$(nproc)}") >"$log" 2>&1; then
  echo "dpkg-buildpackage failed; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
rm -f "$out"/mivo_*.deb "$out"/mivo-dbgsym_*.deb "$out"/mivo_*.changes "$out"/mivo_*.buildinfo
mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out/"
changes=$(ls "$out"/mivo_*.changes)

echo "== lintian $(basename "$changes")"
lintian --fail-on error --display-info "$changes"
echo "lintian: no error"
# mivo has no homepage; AppStream 1.0 warns of that (url-homepage-missing, a tag that 0.16
# does not know), which its documented --override turns into a note.
appstream_options=(--no-net)
appstream=$(appstreamcli --version | sed -n 's/^AppStream version: //p')
if [ "${appstream%%.*}" -ge 1 ] 2>/dev/null; then appstream_options+=(--override=url-homepage-missing=info); fi
echo "== appstreamcli $appstream validate ${appstream_options[*]}"
appstreamcli validate "${appstream_options[@]}" "$root"/data/*.metainfo.xml
ls "$out"/mivo_*.deb
