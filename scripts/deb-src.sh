#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Adds deb-src entries for the Debian release's own suites where apt's sources have none, in
# both layouts apt reads: one-line entries (sources.list, sources.list.d/*.list; a
# "deb-src" line goes right after its "deb" line, with the same options, address and suite)
# and deb822 stanzas (sources.list.d/*.sources; "deb-src" is added to the stanza's Types).
# Only entries of the suites CODENAME, CODENAME-updates and CODENAME-security are touched:
# another vendor's repository may serve no sources. Disabled and commented entries stay as
# they are. Prints each file it changed; exit code 0 also when nothing needed a change.
# Usage: deb-src.sh CODENAME [APT_ETC]      (APT_ETC: /etc/apt unless given)
set -euo pipefail
codename=${1:?usage: deb-src.sh CODENAME [APT_ETC]}
etc=${2:-/etc/apt}

# Prints the file's new text; exit code 1 when nothing changed.
one_line() {
  awk -v codename="$codename" '
    function ours(suite) {
      return suite == codename || suite == codename "-updates" || suite == codename "-security"
    }
    # The fields of an entry without its options: type, address, suite.
    function parse(line, f,    rest) {
      rest = line
      sub(/^[[:space:]]+/, "", rest)
      f["type"] = rest; sub(/[[:space:]].*/, "", f["type"])
      sub(/^[^[:space:]]+[[:space:]]+/, "", rest)
      f["options"] = ""
      if (rest ~ /^\[/) {
        f["options"] = substr(rest, 1, index(rest, "]"))
        rest = substr(rest, index(rest, "]") + 1)
        sub(/^[[:space:]]+/, "", rest)
      }
      split(rest, w, /[[:space:]]+/)
      f["uri"] = w[1]; f["suite"] = w[2]
      sub(/\/$/, "", f["uri"])
    }
    { lines[NR] = $0 }
    $0 ~ /^[[:space:]]*deb-src[[:space:]]/ { parse($0, f); have[f["uri"] " " f["suite"]] = 1 }
    END {
      changed = 0
      for (i = 1; i <= NR; i++) {
        print lines[i]
        if (lines[i] !~ /^[[:space:]]*deb[[:space:]]/) continue
        parse(lines[i], f)
        key = f["uri"] " " f["suite"]
        if (!ours(f["suite"]) || (key in have)) continue
        line = lines[i]
        sub(/deb/, "deb-src", line)
        print line
        have[key] = 1
        changed = 1
      }
      exit changed ? 0 : 1
    }' "$1"
}

deb822() {
  awk -v codename="$codename" '
    function ours(suites,    n, s, i) {
      n = split(suites, s, /[[:space:]]+/)
      for (i = 1; i <= n; i++)
        if (s[i] == codename || s[i] == codename "-updates" || s[i] == codename "-security") return 1
      return 0
    }
    function flush(    i, t) {
      if (types && !disabled && ours(suites) && lines[types] !~ /[[:space:]]deb-src([[:space:]]|$)/ &&
          lines[types] ~ /[[:space:]]deb([[:space:]]|$)/) {
        t = lines[types]
        sub(/[[:space:]]*$/, "", t)
        lines[types] = t " deb-src"
        changed = 1
      }
      for (i = 1; i <= n; i++) print lines[i]
      n = 0; types = 0; suites = ""; disabled = 0
    }
    /^[[:space:]]*$/ { flush(); print; next }
    {
      lines[++n] = $0
      field = tolower($0)
      if (field ~ /^types:/) types = n
      else if (field ~ /^suites:/) { suites = $0; sub(/^[^:]*:[[:space:]]*/, "", suites) }
      else if (field ~ /^enabled:[[:space:]]*no/) disabled = 1
    }
    END { flush(); exit changed ? 0 : 1 }' "$1"
}

shopt -s nullglob
for file in "$etc/sources.list" "$etc"/sources.list.d/*.list "$etc"/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  case $file in *.sources) edit=deb822 ;; *) edit=one_line ;; esac
  if new=$("$edit" "$file"); then
    # Written in place: the file keeps its owner and mode.
    printf '%s\n' "$new" >"$file"
    echo "deb-src added in $file"
  fi
done
