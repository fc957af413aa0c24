# SPDX-License-Identifier: GPL-3.0-or-later
# Shared pieces of the Wayland scripts, on top of the X11 ones (the window runs through
# XWayland, where xdotool and xprop see it).
source "$MIVO_SOURCE/tests/e2e/app/lib.sh"

# A test listed in known_faults for this Debian release and compositor is skipped, with the
# fault as its reason; MIVO_WAYLAND_RUN_KNOWN=1 runs it anyway.
if [ -z "${MIVO_WAYLAND_RUN_KNOWN:-}" ]; then
  known=$(awk -v r="$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")" \
              -v c="${MIVO_WAYLAND_COMPOSITOR:-kwin}" -v t="$(basename "$0" .sh)" '
    !/^#/ && $1 == r && $2 == c && $3 == t { $1 = $2 = $3 = ""; sub(/^ +/, ""); print; exit }' \
    "$(dirname "${BASH_SOURCE[0]}")/known_faults")
  if [ -n "$known" ]; then
    echo "SKIP: known fault under ${MIVO_WAYLAND_COMPOSITOR:-kwin}: $known"
    exit 77
  fi
fi

# ICCCM state of a window: Normal or Iconic.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
# wait_state WINDOW STATE WHAT: until the window is in STATE, at most 5 s.
wait_state() {
  local id=$1 want=$2 what=${3:-} i
  for ((i = 0; i < 50; i++)); do [ "$(wm_state "$id")" = "$want" ] && return 0; sleep 0.1; done
  fail "${what:+$what: }window state '$(wm_state "$id")', expected $want"
}

# start_mivo DIR: the program in the background; its pid in $app, its window in $win.
start_mivo() {
  "$1/mivo" >"$1/out.log" 2>&1 &
  app=$!
  wait_for 1 "Vokel- V1.9"
  win=$(windows_named "Vokel- V1.9")
}

# A close the window manager gets before it manages the window is lost: ask again until
# the program has ended.
stop_mivo() {
  local i
  for ((i = 0; i < 30; i++)); do
    kill -0 "$app" 2>/dev/null || break
    ((i % 10 == 0)) && { wmctrl -i -c "$win" 2>/dev/null || true; }
    sleep 0.1
  done
  wait_exit "$app" || fail "the program ended with code $?"
}

# shot NAME: the program's window as an image in the scratch folder.
shot() { import -window "$win" "$MIVO_SESSION_DIR/$1.png"; }
# changed A B: the two shots differ in more than a few pixels.
changed() {
  local n
  n=$(compare -metric AE "$MIVO_SESSION_DIR/$1.png" "$MIVO_SESSION_DIR/$2.png" null: 2>&1 || true)
  [ "${n%%.*}" -gt 100 ] 2>/dev/null
}
# wait_change BEFORE AFTER WHAT: until the window no longer looks as in shot BEFORE.
wait_change() {
  local i
  for ((i = 0; i < 30; i++)); do
    shot "$2"
    changed "$1" "$2" && return 0
    sleep 0.1
  done
  fail "$3: the window did not change"
}
