#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The lesson of tests/e2e/wm/ in a Wayland session through XWayland (sway, or KWin without the
# shortcut portal, so that the hotkeys are XWayland's key grabs): a focused full-screen slide
# show, F4, a click on the name, F6, F3 twice, a call that brings the window back and the look
# switches; after each the name is on
# the screen, as the compositor draws it (grim, KWin's screenshot service), and the slide show
# keeps the keyboard. Under sway the window floats at its stored size.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../wm/lib.sh"
set +o pipefail
WM=${MIVO_WAYLAND_COMPOSITOR:-kwin}
if [ "$WM" = sway ]; then
  command -v grim >/dev/null || skip "grim is not installed"
  root_shot() { grim -t png "$1" 2>/dev/null; }
else
  root_shot() { "$MIVO_KWIN_SHOT" "$1" 2>/dev/null; }
fi
dir=$(mktemp -d)
pid=
cleanup() {
  local rc=$?
  [ -z "$pid" ] || kill -9 "$pid" 2>/dev/null || true
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
  [ -z "$skip_reason" ] || echo "SKIP: $skip_reason"
  exit "$rc"
}
trap cleanup EXIT
# sway's XWayland does not close a window for _NET_CLOSE_WINDOW: "退出软件" of the menu.
close_app() {
  lesson_menu_pick "$N4"
  wait_exit "$pid" 15 || fail "exit code $? after 退出软件 under $WM"
}
# The commands for a session without the shortcut portal have been named already.
PLACE="[set]
waylandhint=1
formleft=200
formtop=150
formwidth=473
formheight=149"

# Floating at the stored size, not tiled (alone it would fill the screen).
[ "$WM" != sway ] || {
start_app "$dir/float" "$PLACE"
poll 15 shown || fail "the main window was not shown under $WM"
poll 5 eval '[ "$(outer_rect "$win" | cut -d" " -f3-4)" = "473 149" ]' ||
  fail "sway gave the window $(outer_rect "$win"), not the stored 473 x 149"
close_app
stored=$(stored "$dir/float")
[ "${stored#* * }" = "473 149" ] || fail "stored $stored: a size the program did not choose"
pid=
}

lesson
echo "wayland lesson under $WM: ok"
