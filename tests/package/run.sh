#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user gets it: built from this tree, installed with
# "apt-get install ./mivo_<version>_<arch>.deb" into a fresh root of this machine's Debian
# release (the bare root of tests/fresh/bare-root.sh, copied for each run), started from PATH
# as a user who is not root, under Xvfb with a window manager. The window appears; closing it
# writes ~/.config/mivo/set.ini with the shutdown's ten keys; nothing under /usr changes;
# "apt-get remove mivo" leaves the user's file.
# Entering the root needs root: a user builds the package, then runs the rest through sudo
# where sudo needs no password; otherwise exit code 77 (skipped) with the reason.
# MIVO_DEB=FILE tests that package instead of building one; the downloaded packages are kept
# in MIVO_PACKAGE_CACHE (default /var/cache/mivo-package-test), the bare roots in
# MIVO_FRESH_CACHE (tests/fresh/bare-root.sh).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_root=$(cd "$here/../.." && pwd)
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || { echo "this machine's /etc/os-release names no Debian release: skipped"; exit 77; }
started=$SECONDS

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null && sudo -n true 2>/dev/null ||
    { echo "the package test needs root to enter a Debian root, and sudo here needs a password (or is missing): run the test command as root, or after sudo -v: skipped"; exit 77; }
  # The package is built as the user; only entering the root takes root.
  if [ -z "${MIVO_DEB:-}" ]; then
    dist=$(mktemp -d)
    trap 'rm -rf "$dist"' EXIT
    echo "== building the package"
    bash "$source_root/scripts/package.sh" "$dist"
    MIVO_DEB=$(ls "$dist"/mivo_*.deb)
  fi
  echo "== entering the root through sudo"
  rc=0
  sudo -n env MIVO_DEB="$MIVO_DEB" MIVO_PACKAGE_CACHE="${MIVO_PACKAGE_CACHE:-}" \
    MIVO_FRESH_CACHE="${MIVO_FRESH_CACHE:-}" bash "$0" || rc=$?
  exit "$rc"
fi

# (As root: a user's PATH leaves out /usr/sbin, where chroot is.)
for tool in mmdebstrap unshare chroot; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: skipped"; exit 77; }
done
cache=${MIVO_PACKAGE_CACHE:-/var/cache/mivo-package-test}
[ -n "$cache" ] || cache=/var/cache/mivo-package-test
mkdir -p "$cache/archives-$release/partial"
work=$(mktemp -d /var/tmp/mivo-package-test.XXXXXX)
keep=0
cleanup() {
  if [ "$keep" = 1 ]; then echo "the root and its logs are kept in $work"; else rm -rf --one-file-system "$work"; fi
}
trap cleanup EXIT

if [ -n "${MIVO_DEB:-}" ]; then
  deb=$MIVO_DEB
else
  echo "== building the package"
  bash "$source_root/scripts/package.sh" "$work/dist"
  deb=$(ls "$work"/dist/mivo_*.deb)
fi

base=$(bash "$source_root/tests/fresh/bare-root.sh" "$release")
echo "== a copy of the root"
mkdir "$work/root"
tar -C "$work/root" -xf "$base"
cp "$deb" "$work/root/root/"
cp "$here/inside.sh" "$work/root/root/inside.sh"
cp /etc/resolv.conf "$work/root/etc/resolv.conf"

# A mount and process namespace of its own: its mounts and processes (Xvfb, the window
# manager, the program) end with it.
rc=0
unshare --mount --pid --fork --kill-child bash -c '
  set -e
  mount --make-rprivate /
  mount -t proc proc "$1/proc"
  mount --rbind /dev "$1/dev"
  mount --bind "$2" "$1/var/cache/apt/archives"
  exec chroot "$1" bash /root/inside.sh "/root/$3"' sh "$work/root" "$cache/archives-$release" "$(basename "$deb")" || rc=$?
if [ "$rc" -ne 0 ]; then
  keep=1
  echo "package test failed (exit code $rc) after $((SECONDS - started)) s" >&2
  exit 1
fi
echo "package test: ok in $((SECONDS - started)) s"
