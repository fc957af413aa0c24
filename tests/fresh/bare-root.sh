#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bare Debian root of a release (mmdebstrap --variant=apt with git, sudo and
# ca-certificates), made once per date of the mirror's package lists and kept as a tarball
# in MIVO_FRESH_CACHE (default /var/cache/mivo-fresh); an older one of the release goes when
# a newer is made. Prints the tarball's path; what it does goes to stderr. Needs root.
# The mirror is the one this machine's apt uses (its first Debian entry), else Debian's own.
# Usage: bare-root.sh RELEASE
set -euo pipefail
release=${1:?usage: bare-root.sh RELEASE}
cache=${MIVO_FRESH_CACHE:-/var/cache/mivo-fresh}
[ -n "$cache" ] || cache=/var/cache/mivo-fresh
mkdir -p "$cache"
say() { echo "$*" >&2; }

mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
  awk '/^[[:space:]]*deb[[:space:]]/ { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }
       tolower($1) == "uris:" { print $2; exit }' | grep -v security | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}
mirror=${mirror%/}
security=http://deb.debian.org/debian-security

# The date of the newest package lists of the release's suites, as the mirror says now.
lists_date=
for suite in "$release" "$release-updates" "$release-security"; do
  base=$mirror
  [ "$suite" != "$release-security" ] || base=$security
  file=$(mktemp)
  if /usr/lib/apt/apt-helper download-file "$base/dists/$suite/InRelease" "$file" >/dev/null 2>&1; then
    d=$(sed -n 's/^Date: //p' "$file" | head -n 1)
    d=$(date -u -d "$d" +%Y%m%d 2>/dev/null || true)
    [ -z "$d" ] || [ "$d" \< "$lists_date" ] || lists_date=$d
  fi
  rm -f "$file"
done
[ -n "$lists_date" ] || { say "bare-root.sh: the mirror $mirror gave no package lists of $release"; exit 1; }

tarball=$cache/$release-apt-$lists_date.tar
# One at a time per release: two runs that start together make it once.
exec 9>"$cache/$release.lock"
flock 9
if [ -f "$tarball" ]; then
  say "the bare root of Debian $release of the package lists of $lists_date, cached ($tarball)"
else
  say "a bare root of Debian $release from $mirror (mmdebstrap --variant=apt, package lists of $lists_date)"
  log=$cache/$release-mmdebstrap.log
  if ! mmdebstrap --variant=apt --include=git,sudo,ca-certificates --format=tar "$release" "$tarball.part" \
       "deb $mirror $release main" "deb $mirror $release-updates main" \
       "deb $security $release-security main" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    say "bare-root.sh: mmdebstrap failed (its log: $log)"
    rm -f "$tarball.part"
    exit 1
  fi
  mv "$tarball.part" "$tarball"
  find "$cache" -maxdepth 1 -name "$release-apt-*.tar" ! -name "$(basename "$tarball")" -delete
  say "the bare root made: $(du -m "$tarball" | cut -f1) MB"
fi
echo "$tarball"
