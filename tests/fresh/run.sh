#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A new machine, as a teacher or a developer gets it, and the README followed there as a new
# user would follow it. A bare Debian root (mmdebstrap --variant=apt with git, sudo and
# ca-certificates, nothing else), kept as a tarball keyed by the release and the date of
# the mirror's package lists, is copied for each run; in the copy a user with sudo clones the
# commit under test, runs scripts/setup.sh of every section (through sudo, as run.sh and
# test.sh do), scripts/run.sh without a display, and builds; then a slice that reaches every
# toolchain: the tests that need no display, one window test in the private desktop of
# tests/env/with-session.sh, the Debian package (lintian, appstreamcli), the Windows build
# with its zip started under Wine, and su offered where sudo refuses. A package missing from
# scripts/packages.txt, a cache a package leaves stale, or a script that needs what only a
# developer's machine has fails here. What the slice leaves out (known_faults; the Windows
# build where Qt for Windows would have to be built on fewer than 6 cores) is named, and
# written as skipped steps into MIVO_TEST_LOGS where that is set.
#
# Usage: run.sh RELEASE [--full]     RELEASE: bookworm (12) or trixie (13)
#   --full   the whole test command (scripts/test.sh) in the root instead of the slice; its
#            logs are copied to build/fresh-RELEASE/test-logs of this tree
#
# Needs root, or sudo without a password (then it runs itself through sudo); exit code 77
# (skipped) with the reason otherwise. The work runs at a low CPU and I/O priority, so that
# tests beside it keep their pace.
# MIVO_FRESH_CACHE   the tarballs, the downloaded packages and Qt for Windows of each release
#                    (default /var/cache/mivo-fresh)
# MIVO_FRESH_JOBS    build jobs in the root (default: a third of the cores, at least 2)
# MIVO_FRESH_KEEP=1  keep the root afterwards (it is kept anyway when the run fails)
# MIVO_FRESH_QT_SEED a Qt for Windows cache of this machine (scripts/windows.sh) whose copies
#                    the root may take where they fit it (same release, compiler and options)
# MIVO_FRESH_QT_READY a file that appears once this machine's Qt for Windows is built: the
#                    root's Windows build waits for it
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_root=$(cd "$here/../.." && pwd)
started=$SECONDS
say() { printf '[%4d s] %s\n' "$((SECONDS - started))" "$*"; }

release=${1:-}
mode=${2:-slice}
case $release in
  12|bookworm) release=bookworm number=12 ;;
  13|trixie) release=trixie number=13 ;;
  *) echo "usage: $0 bookworm|trixie [--full]" >&2; exit 2 ;;
esac
case $mode in slice|--full) ;; *) echo "usage: $0 bookworm|trixie [--full]" >&2; exit 2 ;; esac

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    exec sudo -n env MIVO_FRESH_CACHE="${MIVO_FRESH_CACHE:-}" MIVO_FRESH_JOBS="${MIVO_FRESH_JOBS:-}" \
      MIVO_TEST_LOGS="${MIVO_TEST_LOGS:-}" \
      MIVO_FRESH_KEEP="${MIVO_FRESH_KEEP:-}" MIVO_FRESH_QT_SEED="${MIVO_FRESH_QT_SEED:-}" \
      MIVO_FRESH_QT_READY="${MIVO_FRESH_QT_READY:-}" \
      bash "$0" "$@"
  fi
  echo "making and entering a Debian root needs root, or sudo without a password (sudo -n refused): skipped"
  exit 77
fi
for tool in mmdebstrap unshare chroot git; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/packages.txt, [package]): skipped"; exit 77; }
done

# The tree may belong to the user who ran this through sudo.
export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0='*'
cache=${MIVO_FRESH_CACHE:-/var/cache/mivo-fresh}
[ -n "$cache" ] || cache=/var/cache/mivo-fresh
export MIVO_FRESH_CACHE=$cache
jobs=${MIVO_FRESH_JOBS:-}
[ -n "$jobs" ] || jobs=$(( $(nproc) / 3 ))
[ "$jobs" -ge 2 ] || jobs=2
commit=$(git -C "$source_root" rev-parse HEAD)
mkdir -p "$cache/$release/archives/partial" "$cache/$release/qt"

say "Debian $number ($release), commit ${commit:0:10}"
messages=$(mktemp)
rc=0
base_tar=$(bash "$here/bare-root.sh" "$release" 2>"$messages") || rc=$?
while IFS= read -r line; do say "$line"; done <"$messages"
rm -f "$messages"
[ "$rc" -eq 0 ] || { say "fresh Debian $number ($release): FAILED, no bare root"; exit 1; }

work=$(mktemp -d "/var/tmp/mivo-fresh-$release.XXXXXX")
rc=0
cleanup() {
  if [ "$rc" -ne 0 ] || [ -n "${MIVO_FRESH_KEEP:-}" ]; then
    echo "the root and its logs are kept in $work/root (remove it with: rm -rf --one-file-system $work)"
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
root=$work/root
mkdir "$root"
tar -C "$root" -xf "$base_tar"
say "a copy of the root in $root"

# What a machine installed by Debian's installer has beside the bare root: its host name in
# /etc/hosts, the folders that the booted system's tmpfiles make. Debian 13 roots get their
# sources in deb822 form (as Debian's cloud images and a sources list modernized by apt),
# Debian 12 keeps the installer's sources.list.
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "$(hostname)" >"$root/etc/hosts"
install -d -m 1777 "$root/tmp/.X11-unix" "$root/tmp/.ICE-unix"
if [ "$release" = trixie ]; then
  awk '$1 == "deb" { print "Types: deb\nURIs: " $2 "\nSuites: " $3 "\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n" }' \
    "$root/etc/apt/sources.list" >"$root/etc/apt/sources.list.d/debian.sources"
  rm "$root/etc/apt/sources.list"
fi

# The commit under test, as a bundle the user clones.
git -C "$source_root" bundle create -q "$root/mivo.bundle" HEAD
[ -z "$(git -C "$source_root" status --porcelain --untracked-files=no)" ] ||
  say "note: the tree has changes that are not committed; the root gets commit ${commit:0:10} without them"
cp "$here/inside.sh" "$here/su-offered.sh" "$here/known_faults" "$root/root/"

# Qt for Windows: the root's own copy, kept for the next run. A copy of this machine's that
# was built for the same release, compiler and options is taken over (windows.sh checks the
# key, and builds anew where it does not fit): the root sees this machine's cache, and, where
# MIVO_FRESH_QT_READY names the file that its build writes at its end, waits for that first.
host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
seed=
# (On an older release this machine's Qt for Windows is built in a Debian 13 root,
# scripts/windows-root.sh: its copies fit the Debian 13 root.)
windows_release=$host_release
[ "$host_release" = trixie ] || [ "${MIVO_WINDOWS_ROOT:-1}" = 0 ] || windows_release=trixie
if [ "$windows_release" = "$release" ] && [ -n "${MIVO_FRESH_QT_SEED:-}" ]; then
  mkdir -p "$MIVO_FRESH_QT_SEED"   # (its build may not have begun yet)
  seed=$MIVO_FRESH_QT_SEED
fi
ready=${MIVO_FRESH_QT_READY:-}
[ -n "$seed" ] || ready=
[ -z "$ready" ] || mkdir -p "$(dirname "$ready")"

out=$source_root/build/fresh-$release
rm -rf "$out"
mkdir -p "$out"
say "into the root: the user, the set-up, the build and the $([ "$mode" = --full ] && echo "whole test command" || echo "slice"), $jobs jobs"
# A mount and process namespace of its own: its mounts and processes end with it.
nice -n 15 ionice -c 2 -n 7 unshare --mount --pid --fork --kill-child bash -c '
  set -e
  root=$1
  mount --make-rprivate /
  # The root a mount of its own, as / is on a real machine (a namespace made in it, the
  # package test'"'"'s, can then make its mounts private).
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount --rbind /sys "$root/sys"
  mount -t tmpfs -o mode=755 tmpfs "$root/run"
  mount --bind "$2/archives" "$root/var/cache/apt/archives"
  # (Qt refuses to build under a path with a symbolic link in it: a mount, not a link.)
  mkdir -p "$root/home/teacher/.cache/mivo" "$root/root/out"
  mount --bind "$2/qt" "$root/home/teacher/.cache/mivo"
  mount --bind "$3" "$root/root/out"
  if [ -n "$7" ]; then
    mkdir -p "$root/root/qt-seed"
    mount --bind "$7" "$root/root/qt-seed" && mount -o remount,bind,ro "$root/root/qt-seed"
  fi
  if [ -n "$8" ]; then
    mkdir -p "$root/root/qt-ready"
    mount --bind "$(dirname "$8")" "$root/root/qt-ready" && mount -o remount,bind,ro "$root/root/qt-ready"
  fi
  exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    bash /root/inside.sh "$4" "$5" "$6" "$9" "${8:+/root/qt-ready/$(basename "$8")}"' \
  sh "$root" "$cache/$release" "$out" "$release" "$mode" "$jobs" "$seed" "$ready" "$((SECONDS - started))" || rc=$?
[ -z "${SUDO_UID:-}" ] || chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$out"
# What the slice left out counts as skipped in the test command's closing line.
if [ -n "${MIVO_TEST_LOGS:-}" ] && [ -s "$out/left-out.txt" ]; then
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    echo "skipped fresh-$release: $line" >"$MIVO_TEST_LOGS/fresh-$release-left-out-$n.step"
  done <"$out/left-out.txt"
fi
if [ "$rc" -ne 0 ]; then
  say "fresh Debian $number ($release): FAILED (exit code $rc) after $((SECONDS - started)) s; logs in $out"
  exit 1
fi
say "fresh Debian $number ($release): passed in $((SECONDS - started)) s"
