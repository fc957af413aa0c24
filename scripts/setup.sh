#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of the named sections of scripts/packages.txt that are missing,
# under the names of the Debian release it runs on (VERSION_CODENAME of /etc/os-release).
# Usage: setup.sh SECTION...          e.g. setup.sh build run
#        setup.sh --list SECTION...   only print the packages' names for this release
# apt's output goes to a log file (MIVO_SETUP_LOG, else build/setup-apt.log); one line says
# what is installed and where the log is, and a failure shows the log's end. Not as root,
# the installation runs through sudo, or su (root's password, on a terminal) where there is
# no sudo or sudo refuses. When fonts were installed, the system's font cache is brought up
# to date (a font package set up after fontconfig can leave it stale, and every program
# that starts then reads all the fonts again).
# MIVO_PACKAGES and MIVO_OS_RELEASE name other files for the list and /etc/os-release.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
list=${MIVO_PACKAGES:-$here/packages.txt}
list_only=0
[ "${1:-}" != --list ] || { list_only=1; shift; }
[ $# -gt 0 ] || { echo "usage: $0 [--list] SECTION... (the [sections] of $list)" >&2; exit 2; }

release=$(. "${MIVO_OS_RELEASE:-/etc/os-release}" 2>/dev/null && echo "${VERSION_CODENAME:-}")
wanted=()
for section in "$@"; do
  grep -qx "\[$section\]" "$list" || { echo "setup.sh: no section [$section] in $list" >&2; exit 2; }
  # A line: the package's name, then RELEASE:NAME where a release names it otherwise
  # (RELEASE:- where it needs none).
  mapfile -t -O "${#wanted[@]}" wanted < <(awk -v want="[$section]" -v release="$release" '
    /^\[/ { on = ($1 == want); next }
    !on || /^[[:space:]]*(#|$)/ { next }
    {
      name = $1
      for (i = 2; i <= NF && $i !~ /^#/; i++)
        if (index($i, release ":") == 1 && release != "") name = substr($i, length(release) + 2)
      if (name != "-") print name
    }' "$list")
done
if [ "$list_only" = 1 ]; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

install="apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 ${missing[*]}"
# A font package whose postinst runs after fontconfig's trigger (fonts-urw-base35 rewrites
# fonts.dir) leaves the system's font cache older than its folder; fontconfig then rescans
# that folder at every start of every program, and a window manager takes seconds to come
# up. fc-cache -s only redoes the caches that are out of date.
install="$install && if command -v fc-cache >/dev/null; then fc-cache -s; fi"
log=${MIVO_SETUP_LOG:-$here/../build/setup-apt.log}
mkdir -p "$(dirname "$log")"
log=$(cd "$(dirname "$log")" && pwd)/$(basename "$log")
: >"$log"
echo "Installing ${#missing[@]} Debian packages (${missing[*]}); apt's output: $log"

with_su() {
  # su asks for root's password on the terminal; only apt's output goes to the log.
  su root -c "($install) >>'$log' 2>&1"
}
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    sh -c "$install" >>"$log" 2>&1
    return
  fi
  local terminal=0
  [ -t 0 ] && [ -t 2 ] && terminal=1
  if command -v sudo >/dev/null; then
    # sudo -v asks for the user's password where sudo needs one; it fails for a user sudo
    # refuses (not in the sudoers file, or the password given three times wrong).
    if sudo -n true 2>/dev/null || { [ "$terminal" = 1 ] && sudo -v; }; then
      sudo sh -c "$install" >>"$log" 2>&1
      return
    fi
    if [ "$terminal" = 1 ] && command -v su >/dev/null; then
      echo "sudo refused: su asks for root's password instead."
      with_su
      return
    fi
  elif [ "$terminal" = 1 ] && command -v su >/dev/null; then
    echo "There is no sudo: su asks for root's password."
    with_su
    return
  fi
  echo "Installing needs root: sudo is missing or needs a password, and there is no terminal to ask on. Run as root:" >&2
  echo "  su -c '$install'" >&2
  echo "then run this command again." >&2
  return 127
}

rc=0
as_root || rc=$?
if [ "$rc" -ne 0 ]; then
  if [ -s "$log" ]; then
    echo "Installing failed; the end of $log:" >&2
    tail -n 25 "$log" >&2
  fi
  [ "$rc" -eq 127 ] || echo "To install by hand, as root: $install" >&2
  exit 1
fi
