#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command inside a Debian 13 (trixie) root that has the packages of the [build] and
# [windows] sections of scripts/packages.txt: the Windows build of a Debian 12 machine is made
# there, so that its Qt for Windows is Debian 13's qt6-base (6.8, a long-term release) built
# with Debian 13's own Qt tools and cross compiler, as on a Debian 13 machine.
# The root is made once from the bare root of tests/fresh/bare-root.sh (mmdebstrap, cached
# per date of the mirror's package lists), with the packages installed, and kept beside the
# Qt copies in the cache folder as root-trixie-<key> (the key: the bare root and the package
# lists of the two sections); an older one goes when a newer is made. In the root this tree
# and the cache folder are at their own paths, so what the command builds is here, and Qt's
# copy is cached as any other.
# Usage: windows-root.sh COMMAND [ARG...]      (needs root, or sudo without a password)
#        windows-root.sh --ready               only make the root
# MIVO_QT_CACHE: the cache folder (default ~/.cache/mivo). MIVO_ROOT_RELEASE: another release.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tree=$(cd "$here/.." && pwd)
release=${MIVO_ROOT_RELEASE:-trixie}
cache=${MIVO_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mivo}
say() { echo "== $*" >&2; }
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARG...] | --ready" >&2; exit 2; }

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null && sudo -n true 2>/dev/null ||
    { echo "windows-root.sh: the Debian $release root needs root, or sudo without a password" >&2; exit 1; }
  exec sudo -n env MIVO_QT_CACHE="$cache" MIVO_ROOT_RELEASE="$release" MIVO_JOBS="${MIVO_JOBS:-}" \
    SUDO_OWNER="$(id -u):$(id -g)" bash "$0" "$@"
fi
for tool in mmdebstrap unshare chroot; do
  command -v "$tool" >/dev/null || { echo "windows-root.sh: $tool is missing (scripts/packages.txt, [windows])" >&2; exit 1; }
done
mkdir -p "$cache"

# enter ROOT COMMAND...: COMMAND in ROOT, in a mount and process namespace of its own, with
# this tree and the cache at their own paths.
enter() {
  local root=$1
  shift
  unshare --mount --pid --fork --kill-child bash -c '
    set -e
    root=$1 tree=$2 cache=$3
    shift 3
    mount --make-rprivate /
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount --rbind /sys "$root/sys"
    mount -t tmpfs -o mode=755 tmpfs "$root/run"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mkdir -p "$root$tree" "$root$cache"
    mount --bind "$tree" "$root$tree"
    mount --bind "$cache" "$root$cache"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
      MIVO_QT_CACHE="$cache" MIVO_JOBS="${MIVO_JOBS:-}" MIVO_IN_WINDOWS_ROOT=1 "$@"' \
    sh "$root" "$tree" "$cache" "$@"
}

# The root, made once for its bare root and its package lists.
bare=$(bash "$tree/tests/fresh/bare-root.sh" "$release")
packages=$(MIVO_OS_RELEASE=<(echo "VERSION_CODENAME=$release") bash "$tree/scripts/setup.sh" --list build windows)
key=$(printf '%s\n' "$(basename "$bare")" "$packages" | sha256sum | cut -c1-10)
root=$cache/root-$release-$key
exec 9>"$cache/root-$release.lock"
flock 9
if [ ! -f "$root/.complete" ]; then
  say "a Debian $release root for the Windows build: $root"
  rm -rf --one-file-system "$root.part"
  mkdir -p "$root.part"
  tar -C "$root.part" -xf "$bare"
  t0=$SECONDS
  # setup.sh of the tree itself installs the two sections, as on a Debian 13 machine.
  if ! enter "$root.part" bash "$tree/scripts/setup.sh" build windows >"$cache/root-$release.log" 2>&1; then
    tail -n 30 "$cache/root-$release.log" >&2
    echo "windows-root.sh: installing the packages into the root failed (its log: $cache/root-$release.log)" >&2
    exit 1
  fi
  enter "$root.part" apt-get clean
  touch "$root.part/.complete"
  for old in "$cache"/root-"$release"-*; do
    [ "$old" = "$root.part" ] || [ ! -d "$old" ] || rm -rf --one-file-system "$old"
  done
  mv "$root.part" "$root"
  say "the root made in $((SECONDS - t0)) s: $(du -sm "$root" | cut -f1) MB"
fi
flock -u 9
[ "$1" != --ready ] || exit 0
rc=0
enter "$root" "$@" || rc=$?
# What was made in the tree belongs to whoever ran this through sudo.
if [ -n "${SUDO_OWNER:-}" ]; then
  for made in "$tree/build-windows" "$tree/dist" "$tree/build" "$cache"/qt-* "$cache"/src "$cache"/*.log; do
    [ ! -e "$made" ] || chown -R "$SUDO_OWNER" "$made"
  done
fi
exit "$rc"
