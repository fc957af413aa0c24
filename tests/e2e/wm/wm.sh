#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built program's window under the window manager of the test desktop (MIVO_WM of
# tests/env/with-session.sh), checked from outside. Usage: wm.sh CASE, one of
#   first_start   no set.ini: the window at 0,0 with its frame 473x149, several times in a row
#                 from fresh folders, and the shutdown stores exactly that
#   late_message  F4 held by another program, its message closed 2 s later: the frame still
#                 ends where set.ini says, and the shutdown stores the same
#   states        above, off the taskbar and off the pager after every border and see-through
#                 switch, a minimize and restore, and a show from the tray
#   alt_tab       Alt+Tab never gives the window the focus
#   focus         neither the start nor a restore nor a call takes the focus from another window
#   click         a click on the name calls the next one and leaves the focus with another window
#   minimize      F3 takes the window off the screen; F3 again brings it back at its place
#   floating      a tiling manager floats the window at its stored size; a call and the
#                 manager's resizes leave no old text painted
#   looks         the see-through look and the border keep the outer place and size, also
#                 from a start with both looks on, and a close in a look stores the place
#   huge_size     formwidth=formheight=2147483647: memory near the normal figure, the numbers
#                 written back unchanged
#   zero_size     formwidth=formheight=0, and below 0 without the border: the smallest window
#                 (160x40 with its frame) at the stored place, the numbers written back unchanged
#   maximized     a maximized window stays maximized over a minimize and restore
#   hotkeys       F4 calls a name (drawn alone in the middle), F6 starts the countdown, F3
#                 hides and shows
#   lesson        a focused full-screen slide show: the name stays on the screen over it
#                 through F4, a click, F6, F3 twice, a call that brings the window back
#                 and the look switches, and the slide show keeps the keyboard
#   shell_lesson  the same on the desktop's own shell (MIVO_SHELL of with-session.sh: KWin with
#                 plasmashell, xfwm4 with xfce4-panel, marco with mate-panel, gnome-shell)
#   scaled_place_S  at scale S (1_25 for 1.25; dpi100 for Xft.dpi 100): the stored place and
#                 size are logical pixels, the frame the manager's; a window the user moved
#                 comes back at the next start and stays there at the one after
#   scaled_look_S the see-through look at scale S, with and without the border: what is drawn
#                 and what takes the mouse is the name's text, pixel for pixel
# Exit 77 (skipped, with the reason) where the manager itself cannot do what a case needs, and
# for the cells of known_faults.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
set +o pipefail   # "xprop ... | grep -q" must not fail on xprop's broken pipe

case_name=${1:?a case, see the head of this script}
dir=$(mktemp -d)
pid=
resources=   # the desktop's X resources before a case changed them
cleanup() {
  local rc=$?
  [ "$rc" = 0 ] || [ "$rc" = 77 ] || shot "$case_name-end"
  if [ -n "$resources" ]; then
    if [ "$resources" = - ]; then xrdb -remove; else printf '%s\n' "$resources" | xrdb -load; fi
  fi
  [ -z "$pid" ] || kill -9 "$pid" 2>/dev/null || true
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
  [ -z "$skip_reason" ] || echo "SKIP: $skip_reason"
  exit "$rc"
}
trap cleanup EXIT

# A cell with a known fault of the program (known_faults) is skipped, with the fault as reason.
if [ -z "${MIVO_WM_RUN_KNOWN:-}" ]; then
  release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  known=$(awk -v m="$WM" -v r="$release" -v c="$case_name" '
    !/^#/ && ($1 == m || $1 == m "@" r) && $2 == c { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }' "$here/known_faults")
  [ -z "$known" ] || skip "known fault of the program under $WM: $known"
fi

STATES=(ABOVE SKIP_TASKBAR SKIP_PAGER)
PLACE="[set]
formleft=200
formtop=150
formwidth=473
formheight=149"

# at_scale SCALE: the program starts at that scale, "dpi100" through the desktop's Xft.dpi (as
# MATE's default 100 gives 1.04), else QT_SCALE_FACTOR (1_5 for 1.5); sets $factor.
at_scale() {
  case $1 in
  dpi*)
    resources=$(xrdb -query)
    [ -n "$resources" ] || resources=-
    echo "Xft.dpi: ${1#dpi}" | xrdb -merge
    factor=$(awk -v d="${1#dpi}" 'BEGIN { print d / 96 }') ;;
  *)
    factor=${1//_/.}
    export QT_SCALE_FACTOR=$factor ;;
  esac
}
# scaled "N..." : each number times $factor, rounded to the nearest pixel.
scaled() { awk -v f="$factor" '{ for (i = 1; i <= NF; i++) printf "%s%d", (i > 1 ? " " : ""), int($i * f + ($i < 0 ? -0.5 : 0.5)); print "" }' <<<"$1"; }
unscaled() { awk -v f="$factor" '{ for (i = 1; i <= NF; i++) printf "%s%d", (i > 1 ? " " : ""), int($i / f + ($i < 0 ? -0.5 : 0.5)); print "" }' <<<"$1"; }
place_ini() {
  read -r l t w h <<<"$1"
  printf '[set]\nformleft=%s\nformtop=%s\nformwidth=%s\nformheight=%s\n%s' "$l" "$t" "$w" "$h" "${2:-}"
}

# start_beside_control: another program's window has the keyboard when the program starts.
start_beside_control() {
  cat >"$dir/app.ini" <<EOF
$PLACE
datanameone=1
[data]
1=DELTA|ECHO
EOF
  control_window mivo_ctl
  focus_control
  start_app "$dir/app" "$(cat "$dir/app.ini")"
  wait_shown
}

case $case_name in
scaled_place_*)
  at_scale "${case_name#scaled_place_}"
  start_app "$dir/a" "$(place_ini "100 100 473 149")"
  wait_shown
  want=$(scaled "100 100 473 149")
  wait_at "$want" "a stored 100 100 473 149 at $factor"
  # The user drags it by the title bar, to a place in the server's pixels that the numbers
  # may not hold (an odd one at 200 %), and where it still fits the screen (IceWM keeps a
  # window on it).
  drag_title_bar "$win" 67 41
  poll 5 eval '[ "$(outer_rect "$win")" != "$want" ]' || fail "the window did not move under $WM"
  moved=$(steady_rect "$win") || fail "the window never came to rest under $WM"
  close_app
  read -r ml mt mw mh <<<"$moved"
  expected=$(unscaled "$ml $mt $mw $mh")
  [ "$(stored "$dir/a")" = "$expected" ] || fail "moved to $moved at $factor, stored $(stored "$dir/a"), expected $expected"
  pid=
  # The next start shows it there, to the nearest pixel the numbers hold, and the one after
  # at the same place.
  again=$(scaled "$expected")
  for run in b c; do
    start_app "$dir/$run" "$(place_ini "$expected")"
    wait_shown
    wait_at "$again" "start $run after the move to $moved"
    close_app
    [ "$(stored "$dir/$run")" = "$expected" ] || fail "start $run stored $(stored "$dir/$run"), expected $expected"
    pid=
  done
  echo "at $factor: stored 100 100 473 149 shown as $want; moved to $moved, stored $expected, shown again as $again"
  ;;

scaled_look_*)
  at_scale "${case_name#scaled_look_}"
  for border in 0 1; do
    start_app "$dir/$border" "$(place_ini "100 100 473 149" "FormTransparent=1
BorderStyleNone=$border
datanameone=1
[data]
1=张三丰")"
    wait_shown
    # Settled where set.ini says, before the picture that F4 is to change.
    wait_at "$(scaled "100 100 473 149")" "see-through at $factor, border $((1 - border))"
    ready=$(window_picture) || fail "the window's picture could not be read under $WM"
    xdotool key F4
    poll 5 picture_changed "$ready" || fail "F4 changed nothing on the window under $WM"
    shot "see-through-$factor-border$((1 - border))"
    # Once the manager has framed the window and the program has drawn the name for its size.
    poll 5 eval 'check=$("$MIVO_SHAPE_CHECK" "$win" 800000 00FF00)' ||
      fail "see-through at $factor (border $((1 - border))): $check"
    echo "see-through at $factor, border $((1 - border)): $check"
    close_app
    pid=
  done
  ;;

first_start)
  runs=3
  [ "$WM" = kwin ] && runs=6   # KWin got it wrong in about 5 of 13
  for ((run = 1; run <= runs; run++)); do
    start_app "$dir/$run" -
    wait_shown
    wait_at "0 0 473 149" "first start $run"
    close_app
    [ "$(stored "$dir/$run")" = "0 0 473 149" ] || fail "first start $run stored $(stored "$dir/$run") under $WM"
    pid=
  done
  ;;

late_message)
  "$MIVO_KEY_HOLDER" 0xffc1 >"$dir/holder.log" 2>&1 &
  poll 5 grep -q held "$dir/holder.log" || fail "could not take F4: $(cat "$dir/holder.log")"
  start_app "$dir/app" "[set]
formleft=120
formtop=90
formwidth=500
formheight=200"
  poll 15 message_shown || fail "no message about the taken F4 under $WM"
  sleep 2   # the user reads it
  wmctrl -i -c "$msg"
  wait_shown
  wait_at "120 90 500 200" "after the late message"
  close_app
  [ "$(stored "$dir/app")" = "120 90 500 200" ] || fail "stored $(stored "$dir/app") under $WM"
  ;;

states)
  start_app "$dir/app" "$PLACE"
  wait_shown
  wait_states "start" "${STATES[@]}"
  for step in "border off:$N5" "border back:$N5" "see-through on:$N7" "see-through off:$N7" \
              "both on:$N5" "both on:$N7" "both off:$N5" "both off:$N7"; do
    menu_pick "${step#*:}"
    wait_states "${step%%:*}" "${STATES[@]}"
  done
  xdotool key F3
  poll 5 hidden "$win" || fail "F3 did not take the window off the screen under $WM"
  xdotool key F3
  wait_states "restore" "${STATES[@]}"
  menu_pick "$N1"
  poll 5 hidden "$win" || fail "最小化 did not hide the window under $WM"
  tray_click
  wait_states "show from the tray" "${STATES[@]}"
  close_app
  ;;

alt_tab)
  # The manager's switcher must work at all: two plain windows, Alt+Tab goes from one to the
  # other.
  control_window mivo_ctl_a; a=$ctl
  control_window mivo_ctl_b
  focus_control
  alt_tab
  poll 3 eval '[ "$(xdotool getwindowfocus)" = "$a" ]' ||
    skip "$WM switches no windows with Alt+Tab (from $ctl to $a: the focus on $(xdotool getwindowfocus), active $(xdotool getactivewindow))"
  start_app "$dir/app" "$PLACE"
  wait_shown
  for i in 1 2 3; do
    alt_tab
    never 1 focused_on_us || fail "Alt+Tab ($i) focused the window under $WM"
  done
  close_app
  ;;

focus)
  start_beside_control
  never 2 focused_on_us || fail "the start took the focus under $WM"
  xdotool key F3
  poll 5 hidden "$win" || fail "F3 did not take the window off the screen under $WM"
  xdotool key F3
  poll 5 shown || fail "F3 did not bring the window back under $WM"
  never 2 focused_on_us || fail "the restore took the focus under $WM"
  xdotool key F4
  never 2 focused_on_us || fail "a call took the focus under $WM"
  close_app
  ;;

click)
  start_beside_control
  # A click on the name calls the next one and leaves the keyboard where it was.
  picture=$(window_picture)
  poll 5 pointer_on_text || fail "the pointer never came onto the name under $WM"
  xdotool click 1
  poll 5 picture_changed "$picture" || fail "a click on the name called nothing under $WM"
  never 2 focused_on_us || fail "a click on the name took the focus under $WM"
  control_focused || fail "the control window lost the focus under $WM"
  close_app
  ;;

minimize)
  start_app "$dir/app" "$PLACE"
  wait_shown
  wait_at "200 150 473 149" "start"
  xdotool key F3
  poll 5 hidden "$win" || fail "F3 left the window on the screen under $WM ($(xprop -id "$win" WM_STATE | tr '\n' ' '))"
  xdotool key F3
  wait_at "200 150 473 149" "restore"
  close_app
  [ "$(stored "$dir/app")" = "200 150 473 149" ] || fail "stored $(stored "$dir/app") under $WM"
  ;;

floating)
  [ "$WM" = i3 ] || skip "$WM does not tile windows"
  start_app "$dir/app" "[set]
formleft=300
formtop=200
formwidth=600
formheight=180
datanameone=1
[data]
1=DELTA"
  wait_shown
  poll 5 i3_floating "$win" || fail "i3 tiles the window: $(outer_rect "$win")"
  poll 5 eval 'at "$win" "300 200 600 180"' || fail "i3 floats the window at $(outer_rect "$win"), not 300 200 600 180"
  xdotool key F4
  wait_at "300 200 600 180" "a call"
  poll 5 text_centred || fail "after F4 the text is not alone in the middle: box $(text_box) in $(client_rect "$win") under $WM"
  # Resized by the manager, larger and then smaller: the text is drawn again in the middle
  # and nothing of the old picture is left.
  for size in "800 300" "400 120"; do
    before=$(client_rect "$win")
    i3-msg "[id=$win] resize set ${size% *} px ${size#* } px" >/dev/null
    poll 5 eval '[ "$(client_rect "$win")" != "$before" ]' || fail "i3 did not resize the window to $size"
    poll 5 text_centred || fail "after i3's resize to $size the text is not alone in the middle: box $(text_box) in $(client_rect "$win")"
  done
  close_app
  ;;

looks)
  start_app "$dir/a" "$PLACE"
  wait_shown
  wait_at "200 150 473 149" "start"
  for step in "see-through on:$N7" "see-through off:$N7" "border off:$N5" "border back:$N5" \
              "see-through on:$N7"; do
    menu_pick "${step#*:}"
    wait_at "200 150 473 149" "${step%%:*}"
  done
  shot see-through
  close_app
  [ "$(stored "$dir/a")" = "200 150 473 149" ] || fail "a close in the see-through look stored $(stored "$dir/a") under $WM"
  pid=
  # The same window started with both looks on, then both switched off.
  start_app "$dir/b" "$PLACE
BorderStyleNone=1
FormTransparent=1"
  wait_shown
  wait_at "200 150 473 149" "start with both looks"
  menu_pick "$N7"
  wait_at "200 150 473 149" "see-through off"
  menu_pick "$N5"
  wait_at "200 150 473 149" "border back"
  close_app
  [ "$(stored "$dir/b")" = "200 150 473 149" ] || fail "stored $(stored "$dir/b") under $WM"
  ;;

huge_size)
  rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }
  start_app "$dir/normal" "$PLACE"
  wait_shown
  normal=$(rss)
  close_app
  pid=
  # Watched every 100 ms for 5 s and stopped at 1 GB (before, it grew by some 300 MB a
  # second). No limit on the address space: with one, the big allocation fails and hides the
  # growth.
  mkdir -p "$dir/huge"
  cp "$MIVO_BIN" "$dir/huge/mivo"
  printf '[set]\nformleft=10\nformtop=10\nformwidth=2147483647\nformheight=2147483647\n' >"$dir/huge/set.ini"
  (cd "$dir/huge" && exec ./mivo) >"$dir/huge/out.log" 2>&1 &
  pid=$!
  huge=0
  for ((i = 0; i < 50; i++)); do
    now=$(rss) || fail "the program ended with the huge size ($(tail -n 3 "$dir/huge/out.log"))"
    [ "${now:-0}" -gt "$huge" ] && huge=$now
    [ "$huge" -le 1000000 ] || fail "RSS ${huge} kB after $((i / 10)).$((i % 10)) s with the huge size, ${normal} kB normally"
    sleep 0.1
  done
  framed || fail "no window with the huge size under $WM ($(tail -n 3 "$dir/huge/out.log"))"
  echo "VmRSS: normal size ${normal} kB, huge size ${huge} kB"
  [ "$huge" -le $((normal + 40000)) ] || fail "RSS ${huge} kB with the huge size, ${normal} kB normally"
  close_app
  [ "$(stored "$dir/huge")" = "10 10 2147483647 2147483647" ] ||
    fail "stored $(stored "$dir/huge") instead of the numbers read"
  ;;

zero_size)
  # The smallest window: 160 x 40 with its frame. KWin gives no client area smaller than the
  # frame's own borders take (KWin 5.27: a frame 41 high, 160 x 82; KWin 6.3: 37, 160 x 74).
  start_app "$dir/a" "[set]
formleft=50
formtop=50
formwidth=0
formheight=0"
  wait_shown
  smallest="50 50 160 40"
  if [ "$WM" = kwin ]; then
    read -r l r t b < <(xprop -id "$win" -notype _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ,)
    cw=$((160 - l - r)) ch=$((40 - t - b))
    [ "$cw" -ge $((l + r)) ] || cw=$((l + r))
    [ "$ch" -ge $((t + b)) ] || ch=$((t + b))
    smallest="50 50 $((cw + l + r)) $((ch + t + b))"
  fi
  wait_at "$smallest" "a stored 0x0"
  shot smallest
  close_app
  [ "$(stored "$dir/a")" = "50 50 0 0" ] || fail "a stored 0x0 came back as $(stored "$dir/a") under $WM"
  pid=
  # Below 0, without the border: the same outer size, all of it client area.
  start_app "$dir/b" "[set]
formleft=50
formtop=50
formwidth=-5
formheight=-1
BorderStyleNone=1"
  wait_shown
  wait_at "50 50 160 40" "a stored -5x-1 without the border"
  close_app
  [ "$(stored "$dir/b")" = "50 50 -5 -1" ] || fail "a stored -5x-1 came back as $(stored "$dir/b") under $WM"
  ;;

maximized)
  start_app "$dir/app" "$PLACE"
  wait_shown
  xprop -root _NET_SUPPORTED | grep -q _NET_WM_STATE_MAXIMIZED_HORZ || skip "$WM does not maximize through _NET_WM_STATE"
  wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
  poll 5 has_states "$win" MAXIMIZED_VERT MAXIMIZED_HORZ || skip "$WM refused to maximize the window"
  read -r _ _ mw mh < <(outer_rect "$win")
  xdotool key F3
  poll 5 hidden "$win" || fail "F3 left the window on the screen under $WM"
  xdotool key F3
  poll 5 shown || fail "F3 did not bring the window back under $WM"
  poll 5 has_states "$win" MAXIMIZED_VERT MAXIMIZED_HORZ ||
    fail "the restore dropped the maximized state: $(states "$win" | tr '\n' ' ') at $(outer_rect "$win") under $WM"
  read -r _ _ w h < <(outer_rect "$win")
  [ "$w $h" = "$mw $mh" ] || fail "maximized ${mw}x${mh}, after the restore ${w}x${h} under $WM"
  close_app
  ;;

hotkeys)
  start_app "$dir/app" "$PLACE
datanameone=1
[data]
1=DELTA"
  wait_shown
  poll 5 window_picture >/dev/null || fail "the window's picture could not be read under $WM"
  ready=$(window_picture) || fail "the window's picture could not be read under $WM"
  xdotool key F4
  poll 5 picture_changed "$ready" || fail "F4 changed nothing on the window under $WM"
  poll 5 text_centred || fail "after F4 the text is not alone in the middle: box $(text_box) in $(client_rect "$win") under $WM"
  called=$(window_picture) || fail "the window's picture could not be read after F4 under $WM"
  xdotool key F6
  poll 5 picture_changed "$called" || fail "F6 changed nothing on the window under $WM"
  xdotool key F3
  poll 5 hidden "$win" || fail "F3 did not take the window off the screen under $WM"
  xdotool key F3
  poll 5 shown || fail "F3 did not bring the window back under $WM"
  close_app
  ;;

lesson)
  lesson
  ;;

shell_lesson)
  [ -n "${MIVO_SHELL:-}" ] || skip "the lesson on a full desktop shell runs with MIVO_SHELL=1 of with-session.sh"
  lesson
  ;;

*)
  fail "unknown case $case_name"
  ;;
esac
echo "wm $case_name under $WM: ok"
