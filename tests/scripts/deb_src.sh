#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/deb-src.sh on the layouts a Debian machine comes with: the installer's one-line
# sources.list, a cloud image's or Debian 13's deb822 debian.sources, both at once, entries
# that already have their sources, other vendors' repositories, disabled stanzas.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$here/../../scripts/deb-src.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

# check NAME CODENAME FILE INPUT EXPECTED: FILE (under a fresh apt folder) holds INPUT; after
# the tool it must hold EXPECTED, and the tool must name the file exactly when it changed it.
check() {
  local name=$1 codename=$2 file=$3 input=$4 expected=$5 etc out
  etc=$dir/$name
  mkdir -p "$etc/sources.list.d"
  printf '%s\n' "$input" >"$etc/$file"
  chmod 640 "$etc/$file"
  out=$(bash "$tool" "$codename" "$etc")
  if [ "$(cat "$etc/$file")" != "$expected" ]; then
    echo "FAIL $name: the file became"; cat "$etc/$file"; echo "-- expected"; echo "$expected"
    failures=$((failures + 1))
  elif [ "$input" != "$expected" ] && [ "$out" != "deb-src added in $etc/$file" ]; then
    echo "FAIL $name: the change was not reported (\"$out\")"; failures=$((failures + 1))
  elif [ "$input" = "$expected" ] && [ -n "$out" ]; then
    echo "FAIL $name: an unchanged file was reported (\"$out\")"; failures=$((failures + 1))
  elif [ "$(stat -c %a "$etc/$file")" != 640 ]; then
    echo "FAIL $name: the file's mode changed"; failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
  # A second run finds nothing more to do.
  out=$(bash "$tool" "$codename" "$etc")
  [ -z "$out" ] || { echo "FAIL $name: a second run changed it again (\"$out\")"; failures=$((failures + 1)); }
}

check installer bookworm sources.list \
"deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian-security/ bookworm-security main
deb http://deb.debian.org/debian bookworm-updates main" \
"deb http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian-security/ bookworm-security main
deb-src http://deb.debian.org/debian-security/ bookworm-security main
deb http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian bookworm-updates main"

check options_kept_and_existing_sources_left bookworm sources.list \
"# deb cdrom:[Debian GNU/Linux 12]/ bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://ftp.de.debian.org/debian/ bookworm main non-free-firmware
deb http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian/ bookworm-updates main
#deb-src http://deb.debian.org/debian bookworm main" \
"# deb cdrom:[Debian GNU/Linux 12]/ bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://ftp.de.debian.org/debian/ bookworm main non-free-firmware
deb-src [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://ftp.de.debian.org/debian/ bookworm main non-free-firmware
deb http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian/ bookworm-updates main
#deb-src http://deb.debian.org/debian bookworm main"

check other_vendors_and_releases_untouched trixie sources.list.d/vendor.list \
"deb https://packages.cloud.google.com/apt cloud-sdk-bookworm main
deb https://deb.nodesource.com/node_20.x nodistro main
deb http://deb.debian.org/debian bookworm main" \
"deb https://packages.cloud.google.com/apt cloud-sdk-bookworm main
deb https://deb.nodesource.com/node_20.x nodistro main
deb http://deb.debian.org/debian bookworm main"

check deb822 trixie sources.list.d/debian.sources \
"Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie trixie-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: trixie-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" \
"Types: deb deb-src
URIs: http://deb.debian.org/debian
Suites: trixie trixie-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
URIs: http://deb.debian.org/debian-security
Suites: trixie-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"

check deb822_done_disabled_and_foreign bookworm sources.list.d/debian.sources \
"Types: deb deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main

Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Enabled: no

types: deb
uris: https://deb.nodesource.com/node_20.x
suites: nodistro" \
"Types: deb deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main

Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Enabled: no

types: deb
uris: https://deb.nodesource.com/node_20.x
suites: nodistro"

check deb822_lower_case_and_signed_key trixie sources.list.d/debian.sources \
"types: deb
uris: http://deb.debian.org/debian
suites: trixie
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGQ
 -----END PGP PUBLIC KEY BLOCK-----" \
"types: deb deb-src
uris: http://deb.debian.org/debian
suites: trixie
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGQ
 -----END PGP PUBLIC KEY BLOCK-----"

# Both layouts at once: each file gets what it lacks.
etc=$dir/both
mkdir -p "$etc/sources.list.d"
echo "deb http://deb.debian.org/debian trixie main" >"$etc/sources.list"
printf 'Types: deb\nURIs: http://deb.debian.org/debian-security\nSuites: trixie-security\nComponents: main\n' \
  >"$etc/sources.list.d/security.sources"
out=$(bash "$tool" trixie "$etc")
if grep -qx 'deb-src http://deb.debian.org/debian trixie main' "$etc/sources.list" &&
   grep -qx 'Types: deb deb-src' "$etc/sources.list.d/security.sources" && [ "$(wc -l <<<"$out")" = 2 ]; then
  echo "ok   both_layouts"
else
  echo "FAIL both_layouts: $out"; failures=$((failures + 1))
fi

# No sources at all (an empty apt folder): nothing to do, no error.
mkdir -p "$dir/empty"
if out=$(bash "$tool" trixie "$dir/empty") && [ -z "$out" ]; then echo "ok   empty"
else echo "FAIL empty: \"$out\""; failures=$((failures + 1)); fi

[ "$failures" -eq 0 ]
