#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window on a laptop's screen with a projector beside it, as RandR monitors of the test
# desktop (run inside tests/env/with-session.sh with MIVO_SESSION_SCREEN=2304x800: the laptop
# LAPTOP 1280x800 at 0,0, the projector PROJ 1024x768 at 1280,0). Usage: screens.sh CASE, one of
#   start_unplugged  set.ini's place is on the projector, which is not there: the window
#                    starts on the laptop's screen, where its title bar's buttons show; set.ini
#                    keeps the place
#   unplug_shown     the projector unplugged while the window is on it: the same
#   unplug_hidden    the same while F3 has hidden the window; F3 shows it on the laptop
#   unplug_seethrough  the same without the border and in the see-through look: most of the
#                    name on the laptop's screen
#   mirror           both screens become one 1024x768 mirror: a window at 1100,600 on the laptop
#                    comes onto it
#   mixed_scales     QT_SCREEN_SCALE_FACTORS="LAPTOP=2;PROJ=1": on the projector the window has
#                    its logical size in the projector's pixels; taken to the laptop, twice that;
#                    stored in the scale of the screen it is on; the see-through look is the
#                    name's text pixel for pixel on both
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
set +o pipefail

case_name=${1:?a case, see the head of this script}
# A cell with a known fault of the program (known_faults, as screens_CASE) is skipped, with the
# fault as reason; MIVO_WM_RUN_KNOWN=1 runs it.
if [ -z "${MIVO_WM_RUN_KNOWN:-}" ]; then
  release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  known=$(awk -v m="$WM" -v r="$release" -v c="screens_$case_name" '
    !/^#/ && ($1 == m || $1 == m "@" r) && $2 == c { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }' "$here/known_faults")
  [ -z "$known" ] || { echo "SKIP: known fault of the program under $WM: $known"; exit 77; }
fi
dir=$(mktemp -d)
pid=
cleanup() {
  local rc=$?
  [ -z "$pid" ] || kill -9 "$pid" 2>/dev/null || true
  rm -rf "$dir"
  exit "$rc"
}
trap cleanup EXIT

# monitor NAME WxH+X+Y [OUTPUT]: a RandR monitor of that name (replaced if there is one); the
# first one takes the desktop's only output, so that it is the only monitor over it.
monitor() {
  local w=${2%%x*} rest=${2#*x}
  local h=${rest%%+*}
  xrandr --setmonitor "$1" "$w/$((w / 4))x$h/$((h / 4))+${rest#*+}" "${3:-none}" >/dev/null ||
    fail "xrandr could not set the monitor $1 $2"
}
two_screens() {
  monitor LAPTOP 1280x800+0+0 screen
  monitor PROJ 1024x768+1280+0
}
unplug() { xrandr --delmonitor PROJ || fail "xrandr could not remove the projector"; }

# set.ini with the window stored on the projector, and any other keys of [set].
on_projector() {
  printf '[set]\nformleft=1500\nformtop=200\nformwidth=473\nformheight=149\n%sdatanameone=1\n[data]\n1=张三丰\n' "${1:-}"
}

# reached WHAT "X Y W H": the window shows there within five seconds, and stays.
reached() {
  wait_at "$2" "$1"
  [ "$(steady_rect "$win")" = "$2" ] || fail "$1: the window did not stay at $2 under $WM ($(outer_rect "$win"))"
}
# reachable WHAT W H: the window comes to rest where a screen of W x H at 0, 0 shows 160
# pixels of its title bar, the whole title bar high (a manager may have moved it there itself).
in_reach() {
  local x y w h cy
  read -r x y w h < <(outer_rect "$win") || return 1
  read -r _ cy _ _ < <(client_rect "$win")
  local title=$((cy - y)) need=$((w < 160 ? w : 160))
  local shown=$(( (x + w < $1 ? x + w : $1) - (x > 0 ? x : 0) ))
  [ "$shown" -ge "$need" ] && [ "$y" -ge 0 ] && [ $((y + title)) -le "$2" ]
}
reachable() {
  poll 5 in_reach "$2" "$3" || fail "$1: the window at $(outer_rect "$win") (client $(client_rect "$win")) is out of reach on $2 x $3 under $WM"
  steady_rect "$win" >/dev/null && in_reach "$2" "$3" || fail "$1: the window did not stay within reach under $WM"
}
# framed_again: the borderless window has a frame now.
framed_again() { [ "$(client_rect "$win")" != "$(outer_rect "$win")" ]; }
# The nearest place on the laptop's screen where the title bar's buttons (160 pixels of it)
# show, and without a border, three quarters of the window.
ON_LAPTOP="1120 200 473 149"
MOSTLY_ON_LAPTOP="925 200 473 149"

case $case_name in
start_unplugged)
  monitor LAPTOP 1280x800+0+0 screen
  start_app "$dir/a" "$(on_projector)"
  wait_shown
  reached "start with the projector gone" "$ON_LAPTOP"
  close_app
  [ "$(stored "$dir/a")" = "1500 200 473 149" ] || fail "stored $(stored "$dir/a") instead of the teacher's place"
  ;;

unplug_shown | unplug_hidden | unplug_seethrough)
  two_screens
  looks=
  [ "$case_name" = unplug_seethrough ] && looks=$'BorderStyleNone=1\nFormTransparent=1\n'
  start_app "$dir/a" "$(on_projector "$looks")"
  wait_shown
  wait_at "1500 200 473 149" "on the projector"
  xdotool key F4
  if [ "$case_name" = unplug_hidden ]; then
    xdotool key F3
    poll 5 hidden "$win" || fail "F3 did not take the window off the screen under $WM"
  fi
  unplug
  if [ "$case_name" = unplug_hidden ]; then
    xdotool key F3
    poll 5 shown || fail "F3 did not bring the window back under $WM"
  fi
  if [ "$case_name" = unplug_seethrough ]; then
    # (marco now and then frames the borderless window again when its monitor goes, so also
    # before this program placed it: then its title bar's buttons are what must show.)
    poll 5 eval 'at "$win" "$MOSTLY_ON_LAPTOP" || { framed_again && at "$win" "$ON_LAPTOP"; }' ||
      fail "the projector unplugged: outer rectangle $(outer_rect "$win") (client $(client_rect "$win")) under $WM"
    if framed_again; then reached "the projector unplugged" "$ON_LAPTOP"; else reached "the projector unplugged" "$MOSTLY_ON_LAPTOP"; fi
    poll 5 eval 'check=$("$MIVO_SHAPE_CHECK" "$win" 800000 00FF00)' || fail "see-through after the unplug: $check"
  elif [ "$WM" = i3 ]; then
    # i3 moves a floating window off an output that goes to the middle of one that stays,
    # now and then before this program has moved it: either place is in reach.
    reachable "the projector unplugged" 1280 800
  else
    reached "the projector unplugged" "$ON_LAPTOP"
  fi
  shot "$case_name"
  close_app
  [ "$(stored "$dir/a")" = "1500 200 473 149" ] || fail "stored $(stored "$dir/a") instead of the teacher's place"
  ;;

mirror)
  two_screens
  start_app "$dir/a" "[set]
formleft=1100
formtop=600
formwidth=473
formheight=149"
  wait_shown
  # Where the manager puts it (marco moves a window across two screens onto the one it covers
  # most, i3 keeps it where it was on its output).
  steady_rect "$win" >/dev/null || fail "the window never came to rest under $WM"
  # The laptop's screen mirrored on the projector: one screen of the projector's size.
  unplug
  xrandr --delmonitor LAPTOP || fail "xrandr could not remove the laptop's monitor"
  monitor LAPTOP 1024x768+0+0 screen
  reachable "mirrored at 1024x768" 1024 768
  close_app
  [ "$(stored "$dir/a")" = "1100 600 473 149" ] || fail "stored $(stored "$dir/a") instead of the teacher's place"
  ;;

mixed_scales)
  two_screens
  export QT_SCREEN_SCALE_FACTORS="LAPTOP=2;PROJ=1"
  start_app "$dir/a" "[set]
formleft=1300
formtop=100
formwidth=473
formheight=149
FormTransparent=1
datanameone=1
[data]
1=张三丰"
  wait_shown
  reached "on the projector at 100 %" "1300 100 473 149"
  xdotool key F4
  poll 5 eval 'check=$("$MIVO_SHAPE_CHECK" "$win" 800000 00FF00)' || fail "see-through on the projector: $check"
  # Taken to the laptop at 200 %: the client moved to 101,120 puts the frame at 100,100.
  read -r cx cy _ _ < <(client_rect "$win")
  read -r ox oy _ _ < <(outer_rect "$win")
  xdotool windowmove "$win" $((100 + cx - ox)) $((100 + cy - oy))
  reached "on the laptop at 200 %" "100 100 946 298"
  poll 5 eval 'check=$("$MIVO_SHAPE_CHECK" "$win" 800000 00FF00)' || fail "see-through on the laptop: $check"
  close_app
  [ "$(stored "$dir/a")" = "50 50 473 149" ] || fail "stored $(stored "$dir/a"), expected 50 50 473 149"
  ;;

*)
  fail "unknown case $case_name"
  ;;
esac
echo "screens $case_name under $WM: ok"
