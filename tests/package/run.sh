#!/usr/bin/env bash
# The Debian package as a user gets it: built from this tree, installed with
# "apt-get install ./mivo_<version>_<arch>.deb" into a fresh Debian 12 root (made once with
# mmdebstrap --variant=apt and kept, then copied for each run), started from PATH as a
# user who is not root, under Xvfb with a window manager. The window appears; closing it
# writes ~/.config/mivo/set.ini with the shutdown's ten keys; nothing under /usr changes;
# "apt-get remove mivo" leaves the user's file.
# Needs root (the copy is entered with chroot); exit code 77 (skipped) without it.
# MIVO_DEB=FILE tests that package instead of building one; the root and the downloaded
# packages are kept in MIVO_PACKAGE_CACHE (default /var/cache/mivo-package-test).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_root=$(cd "$here/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "needs root to enter the Debian root: skipped"; exit 77; }
for tool in mmdebstrap unshare chroot; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: skipped"; exit 77; }
done
cache=${MIVO_PACKAGE_CACHE:-/var/cache/mivo-package-test}
mkdir -p "$cache/archives/partial"
work=$(mktemp -d /var/tmp/mivo-package-test.XXXXXX)
keep=0
cleanup() {
  if [ "$keep" = 1 ]; then echo "the root and its logs are kept in $work"; else rm -rf --one-file-system "$work"; fi
}
trap cleanup EXIT
started=$SECONDS

if [ -n "${MIVO_DEB:-}" ]; then
  deb=$MIVO_DEB
else
  echo "== building the package"
  bash "$source_root/scripts/package.sh" "$work/dist"
  deb=$(ls "$work"/dist/mivo_*.deb)
fi

base=$cache/bookworm-apt.tar
if [ ! -f "$base" ]; then
  echo "== a fresh Debian 12 root (mmdebstrap --variant=apt), kept in $base"
  mmdebstrap --variant=apt --format=tar --quiet bookworm "$base.part" \
    "deb http://deb.debian.org/debian bookworm main" \
    "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main"
  mv "$base.part" "$base"
fi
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
  exec chroot "$1" bash /root/inside.sh "/root/$3"' sh "$work/root" "$cache/archives" "$(basename "$deb")" || rc=$?
if [ "$rc" -ne 0 ]; then
  keep=1
  echo "package test failed (exit code $rc) after $((SECONDS - started)) s" >&2
  exit 1
fi
echo "package test: ok in $((SECONDS - started)) s"
