#!/usr/bin/env bash
# Installs the Debian packages of the named sections of scripts/packages.txt that are missing.
# Usage: setup.sh SECTION...     e.g. setup.sh build run
# apt's output goes to a log file (MIVO_SETUP_LOG, else build/setup-apt.log); one line says
# what is installed and where the log is, and a failure shows the log's end. Not as root,
# the installation runs through sudo, or su when there is no sudo.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
list=$here/packages.txt
[ $# -gt 0 ] || { echo "usage: $0 SECTION... (the [sections] of $list)" >&2; exit 2; }

wanted=()
for section in "$@"; do
  grep -qx "\[$section\]" "$list" || { echo "setup.sh: no section [$section] in $list" >&2; exit 2; }
  mapfile -t -O "${#wanted[@]}" wanted < <(awk -v want="[$section]" '
    /^\[/ { on = ($1 == want); next }
    on && !/^[[:space:]]*(#|$)/ { print $1 }' "$list")
done
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

install="apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 ${missing[*]}"
log=${MIVO_SETUP_LOG:-$here/../build/setup-apt.log}
mkdir -p "$(dirname "$log")"
log=$(cd "$(dirname "$log")" && pwd)/$(basename "$log")
: >"$log"
echo "Installing ${#missing[@]} Debian packages (${missing[*]}); apt's output: $log"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    sh -c "$install" >>"$log" 2>&1
  elif command -v sudo >/dev/null; then
    sudo sh -c "$install" >>"$log" 2>&1
  elif command -v su >/dev/null && [ -t 0 ]; then
    # su asks for root's password on the terminal; only apt's output goes to the log.
    echo "There is no sudo: su asks for root's password."
    su root -c "($install) >>'$log' 2>&1"
  else
    echo "Installing needs root, and there is neither sudo nor a terminal for su. Run as root:" >&2
    echo "  su -c '$install'" >&2
    echo "then run this command again." >&2
    return 127
  fi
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
