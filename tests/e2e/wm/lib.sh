# SPDX-License-Identifier: GPL-3.0-or-later
# The window as the window manager sees it, read from outside with xprop, xwininfo and
# xdotool. Every wait polls for the manager's answer; none sleeps blind.
source "$(dirname "${BASH_SOURCE[0]}")/../app/lib.sh"

TITLE="Vokel- V1.9"
WM=${MIVO_WM:-openbox}

# import: ImageMagick's, but given a window that has gone (a border switch has the toolkit
# make the window anew) it waits for a click that picks one, with the pointer grabbed. Never
# longer than 3 s, and not at all for a window that is no more.
import() {
  local a prev=
  for a; do
    if [ "$prev" = -window ] && [ "$a" != root ]; then xwininfo -id "$a" >/dev/null 2>&1 || return 1; fi
    prev=$a
  done
  timeout 3 import "$@"   # timeout runs the program, not this function
}

# skip REASON: exit 77; the reason is printed last (the exit trap prints it after the
# program's end), since the test summary shows a skipped script's last line.
skip_reason=
skip() { skip_reason=$*; exit 77; }

# poll SECONDS COMMAND...: until COMMAND succeeds (every 50 ms); fails when the time is over.
poll() {
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 20; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  "$@"
}

# never SECONDS COMMAND...: COMMAND fails at every look for that long.
never() {
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 20; i++)); do
    "$@" && return 1
    sleep 0.05
  done
  return 0
}

# start_app DIR [SET_INI_TEXT]: a fresh copy of the program in DIR, with that set.ini (none
# when the text is "-"), started; sets $pid. Leaves the window's id to main_window.
start_app() {
  local dir=$1
  mkdir -p "$dir"
  cp "$MIVO_BIN" "$dir/mivo"
  if [ "${2:-}" != "-" ]; then printf '%s\n' "${2:-[set]}" >"$dir/set.ini"; fi
  (cd "$dir" && exec ./mivo) >"$dir/out.log" 2>&1 &
  pid=$!
}

# main_window: the id of the program's main window (shown or not), found by its title.
main_window() {
  local id
  for id in $(xdotool search --class '^mivo$' 2>/dev/null); do
    if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$TITLE" ] &&
       xprop -id "$id" WM_STATE >/dev/null 2>&1 && xprop -id "$id" WM_STATE | grep -q 'window state'; then
      echo "$id"
      return 0
    fi
  done
  # Not managed yet: the first window of that title.
  for id in $(xdotool search --class '^mivo$' 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$TITLE" ] && { echo "$id"; return 0; }
  done
  return 1
}

# viewable WIN: mapped, and all its ancestors too.
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# shown: the main window is there and on screen; sets $win.
shown() { win=$(main_window) && viewable "$win"; }

# wait_shown [SECONDS]: until the main window is on screen and the manager has framed it.
wait_shown() {
  poll "${1:-15}" framed || fail "the main window was not shown and framed within ${1:-15}s under $WM"
}
framed() { shown && [ -n "$(frame_of "$win")" ]; }

# frame_of WIN: the window's ancestor that is a child of the root (its frame, or itself).
frame_of() {
  local id=$1 root parent
  root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
  while :; do
    parent=$(xwininfo -tree -id "$id" 2>/dev/null | awk '/Parent window id:/ { print $4 }')
    [ -n "$parent" ] || return 1
    [ $((parent)) -eq $((root)) ] && { echo "$id"; return 0; }
    id=$parent
  done
}

# client_rect WIN: "x y w h" of the client area on the screen.
client_rect() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                           /^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print x, y, w, h }'
}

# outer_rect WIN: "x y w h" of the window with its frame: the client area grown by the
# manager's _NET_FRAME_EXTENTS, or the frame window where the manager sets none.
outer_rect() {
  local ext
  ext=$(xprop -id "$1" -notype _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ,)
  if [ -n "$ext" ]; then
    read -r x y w h < <(client_rect "$1")
    read -r l r t b <<<"$ext"
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
  else
    client_rect "$(frame_of "$1")"
  fi
}

# steady_rect WIN: the outer rectangle once it has stayed the same for ten looks in a row
# (half a second), within five seconds.
steady_rect() {
  local last= now same=0 i
  for ((i = 0; i < 100 && same < 10; i++)); do
    now=$(outer_rect "$1") || return 1
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
    last=$now
    sleep 0.05
  done
  [ "$same" -ge 10 ] && echo "$last"
}

# drag_title_bar WIN DX DY: the left button pressed on the middle of the window's title bar
# and the pointer moved by DX, DY in ten steps, as a person drags a window.
drag_title_bar() {
  local ox oy ow cy i
  read -r ox oy ow _ < <(outer_rect "$1")
  read -r _ cy _ _ < <(client_rect "$1")
  local px=$((ox + ow / 2)) py=$((oy + (cy - oy) / 2))
  # A moment between pointing, pressing and moving, as a hand takes (mutter misses a press
  # that comes with the motion to it).
  xdotool mousemove "$px" "$py"
  sleep 0.1
  xdotool mousedown 1
  sleep 0.1
  for i in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((px + $2 * i / 10)) $((py + $3 * i / 10))
    sleep 0.03
  done
  xdotool mouseup 1
}

# at WIN "X Y W H": the outer rectangle is that.
at() { [ "$(outer_rect "$1")" = "$2" ]; }

# wait_at "X Y W H" WHAT: until the main window is on screen with that outer rectangle.
wait_at() {
  poll 5 shown_at "$1" ||
    fail "$2: outer rectangle $(outer_rect "$win" 2>/dev/null) (client $(client_rect "$win" 2>/dev/null)), expected $1 under $WM"
}
shown_at() { shown && at "$win" "$1"; }

# states WIN: the window's _NET_WM_STATE atoms, one a line.
states() { xprop -id "$1" -notype _NET_WM_STATE 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ' | tr , '\n'; }
has_states() {
  local id=$1 s
  shift
  for s; do states "$id" | grep -qx "_NET_WM_STATE_$s" || return 1; done
}

# wait_states WHAT STATE...: until the shown main window has every one of them.
wait_states() {
  local what=$1
  shift
  poll 5 shown_with "$@" || fail "$what: _NET_WM_STATE is '$(states "$win" | tr '\n' ' ')', missing some of $* under $WM"
}
shown_with() { shown && has_states "$win" "$@"; }

# hidden WIN: off the screen: unmapped, withdrawn or iconic.
hidden() { ! viewable "$1"; }

# focused_on_us: the input focus or the manager's active window belongs to the program.
focused_on_us() {
  local id
  for id in $(xdotool getwindowfocus 2>/dev/null) $(xdotool getactivewindow 2>/dev/null); do
    xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"mivo"' && return 0
  done
  return 1
}

# control_window NAME: a plain window of another program (xmessage) that takes the focus when
# clicked; waits until it is shown and framed; sets $ctl and $ctl_pid.
control_window() {
  xmessage -name "$1" -geometry 300x80+700+400 "$1" >/dev/null 2>&1 &
  ctl_pid=$!
  poll 10 control_shown "$1" || fail "the control window $1 was not shown under $WM"
}
control_shown() { ctl=$(xdotool search --classname "^$1\$" 2>/dev/null | head -n 1) && [ -n "$ctl" ] && viewable "$ctl"; }

# alt_tab: Alt+Tab as a person presses it, Alt held for a moment after the Tab. (xdotool's
# "key alt+Tab" lets go of Alt within a millisecond; mutter, which starts its switcher on the
# Tab and ends it on Alt's release, now and then misses that release and switches nothing.)
alt_tab() {
  xdotool keydown alt key Tab
  sleep 0.3
  xdotool keyup alt
}

# focus_control: gives the control window the focus, as a click on it would, and waits until
# the manager too counts it as the active window (its switcher goes by that: mutter's Alt+Tab
# sent before then stays on the window clicked).
focus_control() {
  xdotool mousemove --window "$ctl" 150 20 click 1
  poll 5 control_focused || fail "the control window never got the focus under $WM"
  if xprop -root _NET_SUPPORTED | grep -q _NET_ACTIVE_WINDOW; then
    poll 5 control_active || fail "the manager never made the control window active under $WM"
  fi
}
control_active() { [ "$(($(xprop -root -notype _NET_ACTIVE_WINDOW | sed -n 's/.*# *//p' | cut -d, -f1)))" = "$((ctl))" ]; }
control_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$ctl" ]; }

# menu_pick N: the N-th entry of the window's pop-up menu (separators not counted), chosen
# with the keyboard after a right click on the middle of the big label.
menu_pick() {
  local n=$1 before i
  before=$(visible_count)
  # The click must land inside the window's frame (Fluxbox reports a window of its own over the
  # client, and passes the click on), not on what a look being switched still lets through.
  # A press in the middle of the manager's answer to the last switch can go unseen (mutter);
  # a person would click again.
  local try
  for try in 1 2 3; do
    poll 5 pointer_on_text || fail "the pointer never got onto the window's text under $WM ($(
      xdotool getmouselocation --shell | tr '\n' ' ')for window $win at $(client_rect "$win"), frame $(frame_of "$win"))"
    xdotool click 3
    poll 2 menu_open "$before" && break
    [ "$try" -lt 3 ] || fail "the pop-up menu did not open under $WM (pointer $(xdotool getmouselocation), windows: $(
      for id in $(xdotool search --onlyvisible --class '^mivo$'); do echo -n "$id $(client_rect "$id"); "; done))"
  done
  for ((i = 0; i < n; i++)); do xdotool key Down; done
  xdotool key Return
  poll 5 menu_closed "$before" || fail "the pop-up menu did not close under $WM"
}
# text_point: "x y" in the main window of a pixel of the big label's text (lime, as set.ini
# leaves it) nearest the middle: in the see-through look the rest lets the mouse through.
text_point() {
  read -r _ _ w h < <(client_rect "$win")
  import -window "$win" -depth 8 txt:- 2>/dev/null | awk -F'[,: ]+' -v cx=$((w / 2)) -v cy=$((h / 2)) '
    /#00FF00/ { d = ($1 - cx) ^ 2 + ($2 - cy) ^ 2; if (best == "" || d < best) { best = d; p = $1 " " $2 } }
    END { if (p == "") print cx, cy; else print p }'
}
pointer_on_text() {
  local px py
  read -r px py < <(text_point)
  xdotool mousemove --window "$win" "$px" "$py"
  local at
  at=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
  [ -n "$at" ] && [ "$(($(frame_of "$at")))" = "$(($(frame_of "$win")))" ]
}
visible_count() { xdotool search --onlyvisible --class '^mivo$' 2>/dev/null | wc -l; }
menu_open() { [ "$(visible_count)" -gt "$1" ]; }
menu_closed() { [ "$(visible_count)" -le "$1" ]; }

# Pop-up menu entries by place.
N11=1 N9=2 N3=3 N6=4 N1=5 N5=6 N7=7 N12=8 N8=9 N4=10

# tray_click: a left click on the program's tray icon (its small visible window).
tray_click() {
  local id
  poll 5 tray_icon || fail "no tray icon of the program under $WM"
  xdotool mousemove --window "$tray" 4 4 click 1
}
tray_icon() {
  local id
  for id in $(xdotool search --onlyvisible --class '^mivo$' 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$TITLE" ] && continue
    read -r _ _ w h < <(client_rect "$id")
    [ "$w" -le 64 ] && [ "$h" -le 64 ] && { tray=$id; return 0; }
  done
  return 1
}

# close_app: closes the main window as the manager's close box does; waits for the exit.
close_app() {
  wmctrl -i -c "$win"
  wait_exit "$pid" 15 || fail "exit code $? after closing under $WM"
}

# stored DIR: the place and size the shutdown wrote, "left top width height".
stored() {
  local k out=
  for k in formleft formtop formwidth formheight; do
    out+="$(sed -n "s/^$k=//p" "$1/set.ini" | tr -d '\r') "
  done
  echo "${out% }"
}

# shot NAME: a picture of the whole screen into $MIVO_WM_SHOTS, when that is set.
shot() {
  [ -n "${MIVO_WM_SHOTS:-}" ] || return 0
  mkdir -p "$MIVO_WM_SHOTS"
  import -window root "$MIVO_WM_SHOTS/$WM-$1.png" 2>/dev/null || true
}

# window_picture: a digest of what the main window shows; fails when nothing could be read.
window_picture() {
  local p
  p=$(import -window "$win" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1)
  [ "$p" != d41d8cd98f00b204e9800998ecf8427e ] && echo "$p"   # not the digest of nothing
}
# picture_changed FROM: the main window shows something other than FROM.
picture_changed() { local p; p=$(window_picture) && [ "$p" != "$1" ]; }

# i3_floating WIN: i3 holds the window as a floating one.
i3_floating() {
  i3-msg -t get_tree | python3 -c '
import json, sys
def walk(n, floating):
    if n.get("window") == int(sys.argv[1]):
        sys.exit(0 if floating else 1)
    for c in n.get("nodes", []):
        walk(c, floating)
    for c in n.get("floating_nodes", []):
        walk(c, True)
walk(json.load(sys.stdin), False)
sys.exit(1)' "$(($1))"
}

# message_shown: one of the program's message boxes (captioned with the application title)
# is on the screen; sets $msg.
message_shown() {
  local id
  for id in $(xdotool search --onlyvisible --class '^mivo$' 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "Vokel" ] && { msg=$id; return 0; }
  done
  return 1
}

# text_box: "w h x y" of the box around the big label's lime text in the main window.
text_box() {
  import -window "$win" -depth 8 png:- 2>/dev/null |
    convert png:- -fill black +opaque '#00FF00' -format '%@\n' info: 2>/dev/null | tr 'x+' '  '
}

# text_centred: the lime text sits in the middle of the window (within a tenth of its size)
# and nothing of an older text is left beside it.
text_centred() {
  local bw bh bx by
  read -r _ _ w h < <(client_rect "$win")
  read -r bw bh bx by < <(text_box) || return 1
  [ -n "$by" ] || return 1
  local dx=$((2 * bx + bw - w)) dy=$((2 * by + bh - h))
  [ "${dx#-}" -le $((w / 5)) ] && [ "${dy#-}" -le $((h / 5)) ]
}

# ---- the lesson: a focused full-screen slide show (slide_show.cpp) with the window over it

# slides_start: the slide show (SLIDES_CMD, else MIVO_SLIDE_SHOW), full screen and focused;
# sets $slides (its X window: the one it names, else the one titled "slides") and $slides_log.
slides_start() {
  slides_log=$dir/slides.log
  # (exec: the background job is the slide show itself, which a case's cleanup then ends;
  # a shell around it would end alone and leave the full-screen window to the next case.)
  if [ -n "${SLIDES_CMD:-}" ]; then "${SLIDES_CMD[@]}"; else exec "$MIVO_SLIDE_SHOW"; fi >"$slides_log" 2>&1 &
  poll 30 grep -q '^mapped' "$slides_log" || fail "the slide show never came up under $WM: $(cat "$slides_log")"
  slides=$(sed -n 's/^mapped 0x/0x/p' "$slides_log")
  [ -n "$slides" ] || poll 10 eval 'slides=$(xdotool search --onlyvisible --name "^slides\$" | head -n 1) && [ -n "$slides" ]' ||
    fail "no window of the slide show"
  poll 10 slides_full_screen || fail "the slide show is not full screen under $WM: $(client_rect "$slides")"
  # A manager that prevents focus stealing (GNOME's shell) gives it the keyboard as the user
  # does, by activating it.
  poll 3 slides_have_keyboard || xdotool windowactivate "$slides" 2>/dev/null || true
  poll 10 slides_have_keyboard || fail "the slide show never got the keyboard under $WM (focus $(xdotool getwindowfocus))"
}
slides_full_screen() {
  read -r _ _ w h < <(client_rect "$slides")
  read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
  [ "$w $h" = "$sw $sh" ]
}
# The input focus, and the manager's active window where it keeps one, is the slide show.
slides_have_keyboard() {
  [ "$(($(xdotool getwindowfocus 2>/dev/null || echo 0)))" = "$((slides))" ] || return 1
  xprop -root _NET_SUPPORTED | grep -q _NET_ACTIVE_WINDOW || return 0
  [ "$(($(xprop -root -notype _NET_ACTIVE_WINDOW | sed -n 's/.*# *//p' | cut -d, -f1)))" = "$((slides))" ]
}
# keyboard_kept WHAT: the slide show has the keyboard, keeps it for a second, and a key typed
# now reaches it.
keyboard_kept() {
  poll 3 slides_have_keyboard ||
    fail "$1: the slide show lost the keyboard under $WM (focus $(xdotool getwindowfocus) \"$(xdotool getwindowfocus getwindowname 2>/dev/null)\", active $(xprop -root -notype _NET_ACTIVE_WINDOW | sed -n 's/.*# *//p'); the window $win)"
  never 1 eval '! slides_have_keyboard' ||
    fail "$1: the slide show lost the keyboard within a second under $WM (focus $(xdotool getwindowfocus) \"$(xdotool getwindowfocus getwindowname 2>/dev/null)\"; the window $win)"
  local keys
  keys=$(keys_received)
  xdotool key x
  poll 3 eval '[ "$(keys_received)" -gt "$keys" ]' || fail "$1: a key typed did not reach the slide show under $WM"
}
keys_received() { grep -c '^key' "$slides_log" || true; }
# root_shot FILE: a picture of the whole screen (a Wayland desktop's script puts the
# compositor's own in its place: XWayland's root holds no picture).
root_shot() { import -window root -depth 8 png:"$1" 2>/dev/null; }
# screen_lime: the name's lime on the screen inside the main window's client area, as a
# picture of its own: "COUNT BOX DIGEST" (BOX "w h x y" on the root); COUNT 0 when no pixel
# there is lime. (The manager's title bar may show the program's icon, which has lime too.)
screen_lime() {
  local cx cy cw ch
  read -r cx cy cw ch < <(client_rect "$win") || return 1
  root_shot "$dir/root.png" || return 1
  convert "$dir/root.png" -crop "${cw}x${ch}+${cx}+${cy}" +repage \
    -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' "$dir/lime.png" 2>/dev/null || return 1
  local count box digest
  count=$(convert "$dir/lime.png" -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null) || return 1
  read -r bw bh bx by <<<"$(convert "$dir/lime.png" -format '%@' info: 2>/dev/null | tr 'x+' '  ')"
  digest=$(convert "$dir/lime.png" gray:- 2>/dev/null | md5sum | cut -d' ' -f1)
  echo "$count $bw $bh $((bx + cx)) $((by + cy)) $digest"
}
# name_seen: the name's lime is on the screen, in the window's client area; sets $seen (the
# digest of the lime picture) and $lime_at ("x y" of a lime pixel on the root).
name_seen() {
  local count bw bh bx by digest
  read -r count bw bh bx by digest < <(screen_lime) || return 1
  [ "${count:-0}" -gt 20 ] || return 1
  seen=$digest
  local cx cy
  read -r cx cy _ < <(client_rect "$win")
  lime_at=$(convert "$dir/lime.png" txt:- 2>/dev/null |
    awk -F'[,: ]+' -v x="$cx" -v y="$cy" '/#FFFFFF/ { print $1 + x, $2 + y; exit }')
  [ -n "$lime_at" ]
}
# name_changed FROM: the name is seen, and it is another picture than FROM.
name_changed() { name_seen && [ "$seen" != "$1" ]; }
no_name_seen() { local count; read -r count _ < <(screen_lime) && [ "${count:-1}" -eq 0 ]; }
# wait_name_seen WHAT [FROM]: until the name is on the screen (another picture than FROM).
wait_name_seen() {
  if [ -n "${2:-}" ]; then
    poll 5 name_changed "$2" || fail "$1: the name's picture did not change on the screen under $WM ($(screen_lime | cut -d' ' -f1-5) in $(client_rect "$win"))"
  else
    poll 5 name_seen || fail "$1: the name is not on the screen under $WM (lime $(screen_lime | cut -d' ' -f1-5), window at $(client_rect "$win"))"
  fi
}
# managed WIN: the manager holds the window (i3 sets no WM_STATE on a window it keeps off the
# screen behind a full-screen one).
managed() {
  xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state" && return 0
  [ "$WM" = i3 ] && i3_floating "$1"
}
# lesson_menu_pick N: the N-th entry of the pop-up menu, from a right click on the name as it
# is on the screen.
lesson_menu_pick() {
  local n=$1 before i try
  before=$(visible_count)
  for try in 1 2 3; do
    poll 5 name_seen || fail "no name on the screen to right-click under $WM"
    xdotool mousemove --sync ${lime_at% *} ${lime_at#* } click 3
    poll 2 menu_open "$before" && break
    [ "$try" -lt 3 ] || fail "the pop-up menu did not open from the name on the screen under $WM"
  done
  # The menu grabs the keyboard a moment after it is mapped; a key sent before would go to
  # the slide show.
  poll 3 "$MIVO_SLIDE_SHOW" --keyboard-grabbed || fail "the pop-up menu never took the keyboard under $WM"
  # The menu opens under the pointer: an entry the pointer comes to rest on would be chosen
  # in between the keys. The pointer goes off it first.
  xdotool mousemove --sync 2 2
  for ((i = 0; i < n; i++)); do xdotool key Down; done
  xdotool key Return
  poll 5 menu_closed "$before" || fail "the pop-up menu did not close under $WM"
}

# lesson: the window over the focused slide show through F4, a click on the name, F6, F3
# twice, F3 and a call that brings the window back, and the border and see-through
# switches; after each the name is on the screen (and changed where it should) and the
# slide show still has the keyboard.
lesson_app_start() {
  start_app "$dir/app" "$PLACE
shunxu=1
datanameone=1
[data]
1=ALPHA|BRAVO|CHARLIE|DELTA"
}
# With LESSON_APP_FIRST set the program starts first, and the slide show after it; with
# LESSON_LOOKS=0 the look switches are left out.
lesson() {
  [ -n "${LESSON_APP_FIRST:-}" ] || slides_start
  lesson_app_start
  # i3 keeps the windows that float over a full-screen one off the screen.
  poll 60 eval 'win=$(main_window)' || fail "the main window was not made under $WM"
  poll 15 managed "$win" || fail "the manager never took the main window under $WM"
  [ -z "${LESSON_APP_FIRST:-}" ] || { lesson_app_ready; slides_start; }
  wait_name_seen "start"
  keyboard_kept "start"
  local before=$seen
  xdotool key F4
  wait_name_seen "F4" "$before"
  keyboard_kept "F4"
  # The click before the countdown, whose label takes the mouse while it is shown: the next
  # name, which then stays as it is.
  before=$seen
  xdotool mousemove --sync ${lime_at% *} ${lime_at#* } click 1
  wait_name_seen "a click on the name" "$before"
  local called=$seen
  never 1 name_changed "$called" || fail "a click on the name: the picture goes on changing under $WM"
  keyboard_kept "a click on the name"
  before=$seen
  xdotool key F6
  wait_name_seen "F6" "$before"
  keyboard_kept "F6"
  xdotool key F3
  poll 5 no_name_seen || fail "F3 left the name on the screen under $WM"
  keyboard_kept "F3"
  xdotool key F3
  wait_name_seen "F3 again"
  keyboard_kept "F3 again"
  # A call brings the minimized window back, with the next name.
  before=$seen
  xdotool key F3
  poll 5 no_name_seen || fail "F3 (the second time) left the name on the screen under $WM"
  xdotool key F4
  wait_name_seen "a call while minimized" "$before"
  keyboard_kept "a call while minimized"
  local step
  [ "${LESSON_LOOKS:-1}" = 1 ] || { close_app; return 0; }
  for step in "border off:$N5" "border back:$N5" "see-through on:$N7" "see-through off:$N7"; do
    lesson_menu_pick "${step#*:}"
    wait_name_seen "${step%%:*}"
    keyboard_kept "${step%%:*}"
  done
  shot lesson
  close_app
}
