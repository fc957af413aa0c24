#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# hotkey_soak.sh [DURATION]: the built program (a private copy with its own set.ini) on the
# test desktop, F4, F6 and F3 pressed in a random storm for DURATION seconds (600 by
# default) with speaking, the flash, automatic calling, the clock and the display-time
# minimize all on. Every 5 s its resident size is sampled. Fails when the program dies,
# stops answering the hotkeys, reports a sanitizer error, loses a class list, or when its
# resident size keeps growing: after a warm-up, the median of the last quarter of the
# samples more than MIVO_SOAK_GROWTH_KB (4096) above that of the first quarter.
# Needs MIVO_BIN and MIVO_SOURCE, and runs inside tests/env/with-session.sh.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/app/lib.sh"
duration=${1:-600}
limit_kb=${MIVO_SOAK_GROWTH_KB:-4096}
[ "$duration" -ge 10 ] || fail "DURATION must be at least 10 seconds"
dir=$(mktemp -d)
poller=
trap '[ -n "$poller" ] && kill "$poller" 2>/dev/null; kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
new_install "$dir/app"
# The installed classes, with every timed behaviour switched on.
{
  echo "[set]"
  echo "cantts=1"
  echo "ttsname=Chinese (Mandarin, latin as English)"
  echo "mintime=1"
  echo "canautomin=1"
  echo "canrun=1"
  echo "shunxu=1"
  echo "shunxuall=1"
  echo "shunxuallInterval=1500"
  echo "showtime=1"
  sed -n '/^\[set\]/,/^\[/{/^\[/!p}' "$MIVO_SOURCE/data/set.ini"
  sed -n '/^\[dataname\]/,$p' "$MIVO_SOURCE/data/set.ini"
} >"$dir/set.ini"
mv "$dir/set.ini" "$dir/app/set.ini"
lists_before=$(sed -n '/^\[data\]/,/^\[/p' "$dir/app/set.ini")
# A sanitizer build holds freed memory back on purpose: its size says nothing about leaks.
sanitized=0
ldd "$dir/app/mivo" | grep -q 'libasan' && sanitized=1

"$dir/app/mivo" 2>"$dir/stderr.log" & pid=$!
wait_for 1 "Vokel- V1.9"
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }

# Counts how often the window appears or vanishes: the hotkeys and the timers at work.
(
  last=; flips=0
  while kill -0 "$pid" 2>/dev/null; do
    now=$(windows_named "Vokel- V1.9" | wc -l)
    if [ -n "$last" ] && [ "$now" != "$last" ]; then flips=$((flips + 1)); echo "$flips" >"$dir/flips"; fi
    last=$now
    sleep 0.2
  done
) & poller=$!

keys=(F4 F4 F4 F4 F4 F6 F6 F6 F3 F3)
samples=()
pressed=0
end=$((SECONDS + duration))
while [ "$SECONDS" -lt "$end" ]; do
  # Five seconds of presses, 40 to 100 ms apart, then a sample.
  batch=()
  for ((i = 0; i < 70; i++)); do batch+=("${keys[RANDOM % ${#keys[@]}]}"); done
  xdotool key --clearmodifiers --delay $((40 + RANDOM % 60)) "${batch[@]}" || fail "xdotool failed"
  pressed=$((pressed + ${#batch[@]}))
  kill -0 "$pid" 2>/dev/null || fail "the program died after $pressed presses: $(tail -n 20 "$dir/stderr.log")"
  samples+=("$(rss_kb)")
done
kill "$poller" 2>/dev/null
poller=
flips=$(cat "$dir/flips" 2>/dev/null || echo 0)
cpu=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")

# The trend: warm-up (a fifth, at least one sample) dropped, then first and last quarter.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
n=${#samples[@]}
warm=$(( n / 5 > 0 ? n / 5 : 1 ))
rest=("${samples[@]:warm}")
q=$(( ${#rest[@]} / 4 > 0 ? ${#rest[@]} / 4 : 1 ))
first=$(median "${rest[@]:0:q}")
last=$(median "${rest[@]: -q}")
echo "hotkey soak: ${duration}s, $pressed presses, $flips appearances and disappearances seen," \
     "$cpu CPU ticks used; VmRSS kB every 5 s: ${samples[*]}"
echo "hotkey soak: first-quarter median $first kB, last-quarter median $last kB, growth $((last - first)) kB"

# Still answering: it closes on request, writes its settings and keeps every class list.
wmctrl -c "Vokel- V1.9"
wait_exit "$pid" 30 || fail "the program ended with code $? at closing: $(tail -n 40 "$dir/stderr.log")"
if grep -E -q 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$dir/stderr.log"; then
  fail "sanitizer report: $(grep -E -m1 -A30 'ERROR:|runtime error:' "$dir/stderr.log")"
fi
grep -q '^formwidth=' "$dir/app/set.ini" || fail "the shutdown wrote no settings"
[ "$(sed -n '/^\[data\]/,/^\[/p' "$dir/app/set.ini")" = "$lists_before" ] || fail "a class list changed"
[ "$flips" -gt 0 ] || fail "the window never came or went: the hotkeys were not handled"
if [ "$sanitized" = 1 ]; then
  echo "hotkey soak: sanitizer build, resident size not judged"
elif [ $((last - first)) -gt "$limit_kb" ]; then
  fail "resident size grew by $((last - first)) kB (limit $limit_kb kB)"
fi
echo "hotkey soak: ok"
