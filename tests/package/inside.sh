#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside the fresh Debian root as its root user (tests/package/run.sh): installs the
# package and checks it as a plain user would meet it.
# Usage: inside.sh PACKAGE.deb
set -euo pipefail
deb=$1
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
log=/root/apt.log
title="Vokel- V1.9"
user=pupil
home=/home/$user
ini=$home/.config/mivo/set.ini
keys="formwidth formheight formleft formtop labelfontsize labelfontname labelfontcolor backcolor BorderStyleNone FormTransparent"
step() { echo "-- $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
apt() {
  apt-get -y -q -o DPkg::Lock::Timeout=600 "$@" >>"$log" 2>&1 ||
    { echo "apt-get $* failed; the end of $log:" >&2; tail -n 30 "$log" >&2; exit 1; }
}
as_user() { runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH=/usr/local/bin:/usr/bin:/bin DISPLAY=:7 LANG=C.UTF-8 "$@"; }

step "the test's own tools: Xvfb, a window manager, xdotool, wmctrl and useradd (apt's output: $log)"
apt update
apt install --no-install-recommends xvfb xauth openbox xdotool wmctrl passwd
useradd --create-home "$user"

step "apt-get install ./$(basename "$deb")"
(cd "$(dirname "$deb")" && apt install "./$(basename "$deb")")
[ "$(command -v mivo)" = /usr/bin/mivo ] || fail "mivo is not on PATH as /usr/bin/mivo"
for p in speech-dispatcher speech-dispatcher-espeak-ng espeak-ng sound-theme-freedesktop libcanberra-pulse; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || fail "$p (recommended) is not installed"
done
usr() { find /usr -xdev -printf '%p %M %U %s %T@\n' | sort; }
before=$(usr)

step "mivo from PATH as $user, under Xvfb"
Xvfb :7 -screen 0 1280x800x24 -nolisten tcp >/root/xvfb.log 2>&1 &
for ((i = 0; i < 100; i++)); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=:7
as_user openbox >/root/openbox.log 2>&1 &
for ((i = 0; i < 100; i++)); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
as_user mivo >/root/mivo.log 2>&1 &
pid=$!
shown=""
for ((i = 0; i < 300; i++)); do
  shown=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) && [ -n "$shown" ] && break
  kill -0 "$pid" 2>/dev/null || fail "mivo ended before its window appeared: $(tail -n 5 /root/mivo.log)"
  sleep 0.1
done
[ -n "$shown" ] || fail "no window \"$title\" within 30 s"
echo "the window is there: $(xdotool getwindowgeometry "$shown" | tr '\n' ' ')"
[ -f "$ini" ] || fail "no $ini after the first start"
[ "$(stat -c %U "$ini")" = "$user" ] || fail "$ini belongs to $(stat -c %U "$ini")"
cmp -s "$ini" /usr/share/mivo/set.ini || fail "$ini is not the installed default"

step "closing the window"
wmctrl -c "$title"
for ((i = 0; i < 150; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "mivo did not end after its window was closed"
wait "$pid" || fail "mivo ended with code $?"
for key in $keys; do
  n=$(grep -ac "^$key=" "$ini" || true)
  [ "$n" -eq 1 ] || fail "$key is in $ini $n times"
done
echo "$ini holds the ten keys: $(grep -aE "^($(tr ' ' '|' <<<"$keys"))=" "$ini" | tr '\r\n' '  ')"
[ "$(usr)" = "$before" ] || fail "files under /usr changed: $(diff <(echo "$before") <(usr) | head -n 20)"
echo "nothing under /usr changed"

step "apt-get remove mivo"
saved=$(md5sum <"$ini")
apt remove mivo
[ ! -e /usr/bin/mivo ] || fail "/usr/bin/mivo is still there"
[ -f "$ini" ] && [ "$(md5sum <"$ini")" = "$saved" ] || fail "the user's $ini did not stay as it was"
echo "the user's set.ini stays"
