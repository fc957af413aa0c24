#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs CMD [ARGS...] inside a private Wayland desktop with the global-shortcuts portal:
#   a session bus of its own, KWin (`kwin_wayland --virtual --xwayland`: no GPU, no seat),
#   xdg-desktop-portal with its KDE backend, and kglobalaccel inside KWin.
# Everything lives in a fresh temporary folder (also HOME and XDG_RUNTIME_DIR); everything
# started here is stopped when CMD ends; the exit code is CMD's. Exit code 77 (and the word
# SKIPPED) when this machine cannot run the desktop.
#
# With MIVO_WAYLAND_NO_PORTAL set there is no portal. MIVO_WAYLAND_COMPOSITOR=mutter: GNOME's
# compositor in place of KWin, without a portal; MIVO_WAYLAND_COMPOSITOR=weston: Weston's
# headless backend with its XWayland, without a portal; MIVO_WAYLAND_COMPOSITOR=sway: sway
# on wlroots' headless backend with its XWayland, without a portal. MIVO_WAYLAND_KDE_PORTAL set with
# another compositor than KWin: the portal with its KDE backend all the same, as on a machine
# that has KDE's packages (the backend then has no global shortcuts to offer). MIVO_WAYLAND_LOGS
# set: the desktop's logs are shown when CMD fails.
#
# Exported to CMD: WAYLAND_DISPLAY, DISPLAY (KWin's XWayland), DBUS_SESSION_BUS_ADDRESS,
# XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=KDE, HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME,
# XDG_DATA_HOME, XDG_CACHE_HOME and MIVO_SESSION_DIR (scratch space, removed afterwards).
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 CMD [ARGS...]" >&2
    exit 2
fi

# The compositors give their XWayland the lowest free display number, and programs in other
# containers that share this machine's network name their abstract sockets after the same low
# numbers, among them another desktop's mivo with its single-instance mark. Where it may, the
# desktop runs in a network namespace of its own, whose abstract sockets are its own.
if [ -z "${MIVO_WAYLAND_OWN_NET:-}" ] && [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    MIVO_WAYLAND_OWN_NET=1 exec unshare --net bash "${BASH_SOURCE[0]}" "$@"
fi
[ -n "${MIVO_WAYLAND_OWN_NET:-}" ] && ip link set lo up 2>/dev/null

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
say() { echo "with-wayland: $*" >&2; }
skip() { say "SKIPPED: $*"; exit 77; }

for tool in kwin_wayland dbus-daemon /usr/libexec/xdg-desktop-portal \
            /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/packages.txt)"
done

SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/mivo-wayland.XXXXXX") || { say "cannot create a temporary folder"; exit 1; }
chmod 700 "$SESSION_DIR"
LOGS=$SESSION_DIR/logs
mkdir -p "$LOGS" "$SESSION_DIR/home" "$SESSION_DIR/run" "$SESSION_DIR/bin"
chmod 700 "$SESSION_DIR/run"

started=()
cmd_pid=

cleanup() {
    trap - EXIT INT TERM HUP
    [ -n "$cmd_pid" ] && stop_pid "$cmd_pid"
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do stop_pid "${started[i]}"; done
    # Services the bus started on demand die with it; the bus is the first we started.
    wait 2>/dev/null
    rm -rf "$SESSION_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

export HOME=$SESSION_DIR/home
export XDG_RUNTIME_DIR=$SESSION_DIR/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE
[ "${MIVO_WAYLAND_COMPOSITOR:-kwin}" = mutter ] && export XDG_CURRENT_DESKTOP=GNOME
[ "${MIVO_WAYLAND_COMPOSITOR:-kwin}" = weston ] && export XDG_CURRENT_DESKTOP=weston
[ "${MIVO_WAYLAND_COMPOSITOR:-kwin}" = sway ] && export XDG_CURRENT_DESKTOP=sway
export MIVO_SESSION_DIR=$SESSION_DIR
unset DISPLAY WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

# The session bus. With MIVO_WAYLAND_NO_PORTAL set it starts no service on demand, so the
# desktop has no portal at all (as sway or GNOME 43 to 47 for global shortcuts).
services=/usr/share/dbus-1/services
[ "${MIVO_WAYLAND_COMPOSITOR:-kwin}" != kwin ] && [ -z "${MIVO_WAYLAND_KDE_PORTAL:-}" ] && MIVO_WAYLAND_NO_PORTAL=1
if [ -n "${MIVO_WAYLAND_NO_PORTAL:-}" ]; then
    services=$SESSION_DIR/no-services
    mkdir -p "$services"
fi
cat >"$SESSION_DIR/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$SESSION_DIR/run</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$SESSION_DIR/bus.conf" --nofork --nopidfile --print-address=3 \
    3>"$SESSION_DIR/bus" >"$LOGS/dbus.log" 2>&1 &
started+=($!)
for i in $(seq 100); do [ -s "$SESSION_DIR/bus" ] && break; sleep 0.05; done
[ -s "$SESSION_DIR/bus" ] || { cat "$LOGS/dbus.log" >&2; say "the session bus did not start"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$SESSION_DIR/bus")

# The X display a compositor started with PID names in LOG after TEXT, once it has (at
# most 15 s, or until it exits); nothing if it never does.
display_from_log() {
    local log=$1 pid=$2 text=$3 i
    for i in $(seq 300); do
        grep -q "$text" "$log" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    sed -n "s/.*$text \\(:[0-9]*\\).*/\\1/p" "$log" | head -n1
}
if [ "${MIVO_WAYLAND_COMPOSITOR:-kwin}" = mutter ]; then
    # GNOME's compositor (43 in Debian 12: no shortcut portal). It starts XWayland itself and
    # says which display it took.
    command -v mutter >/dev/null 2>&1 || skip "mutter is not installed"
    socket=wayland-mivo-$$
    mutter --wayland --headless --virtual-monitor 1024x768 --wayland-display="$socket" \
        >"$LOGS/mutter.log" 2>&1 &
    started+=($!)
    display=$(display_from_log "$LOGS/mutter.log" $! 'Using public X11 display')
    [ -n "$display" ] || { tail -20 "$LOGS/mutter.log" >&2; skip "mutter did not start with XWayland"; }
    echo "$display" >"$SESSION_DIR/xdisplay"
    auth=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
    [ -n "$auth" ] && export XAUTHORITY=$auth
    # Wait until XWayland answers.
    for i in $(seq 200); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
elif [ "${MIVO_WAYLAND_COMPOSITOR:-kwin}" = sway ]; then
    # sway on wlroots' headless backend, drawn in software, with its XWayland started at once;
    # the configuration says nothing about mivo.
    command -v sway >/dev/null 2>&1 || skip "sway is not installed"
    mkdir -p "$XDG_CONFIG_HOME/sway"
    cat >"$XDG_CONFIG_HOME/sway/config" <<SWAY
xwayland force
output HEADLESS-1 resolution 1280x800 position 0 0
exec sh -c 'xhost +si:localuser:root >/dev/null 2>&1; echo "\$WAYLAND_DISPLAY" >"\$XDG_RUNTIME_DIR/wdisplay"; echo "\$DISPLAY" >"\$XDG_RUNTIME_DIR/xdisplay.tmp"; mv "\$XDG_RUNTIME_DIR/xdisplay.tmp" "\$XDG_RUNTIME_DIR/xdisplay"'
SWAY
    # sway refuses to run as root: then as nobody, in a runtime folder of its own that the
    # tests (root) reach too, and its XWayland lets root in.
    sway_run=()
    if [ "$(id -u)" = 0 ]; then
        chmod 711 "$SESSION_DIR"
        mkdir -p "$SESSION_DIR/sway-run" && chown nobody "$SESSION_DIR/sway-run" && chmod 700 "$SESSION_DIR/sway-run"
        chmod 755 "$SESSION_DIR/home" "$HOME/.config" "$XDG_CONFIG_HOME/sway" 2>/dev/null
        chmod 644 "$XDG_CONFIG_HOME/sway/config"
        export XDG_RUNTIME_DIR=$SESSION_DIR/sway-run
        sway_run=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$HOME")
    fi
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${sway_run[@]}" sway -c "$XDG_CONFIG_HOME/sway/config" >"$LOGS/sway.log" 2>&1 &
    started+=($!)
    sway_pid=$!
    for i in $(seq 300); do
        [ -s "$XDG_RUNTIME_DIR/xdisplay" ] && break
        kill -0 "$sway_pid" 2>/dev/null || break
        sleep 0.05
    done
    [ -s "$XDG_RUNTIME_DIR/xdisplay" ] && [ -n "$(cat "$XDG_RUNTIME_DIR/xdisplay")" ] ||
        { tail -20 "$LOGS/sway.log" >&2; skip "sway did not start with XWayland"; }
    cp "$XDG_RUNTIME_DIR/xdisplay" "$SESSION_DIR/xdisplay"
    socket=$(cat "$XDG_RUNTIME_DIR/wdisplay")
    export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.* 2>/dev/null | head -n1)
    for i in $(seq 200); do DISPLAY=$(cat "$SESSION_DIR/xdisplay") xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
elif [ "${MIVO_WAYLAND_COMPOSITOR:-kwin}" = weston ]; then
    # Weston 10 with its desktop shell on the headless backend (no GPU, no seat). Its
    # XWayland starts at the first X client; Weston says at once which display it listens on.
    command -v weston >/dev/null 2>&1 || skip "weston is not installed"
    socket=wayland-mivo-$$
    weston --backend=headless-backend.so --xwayland --socket="$socket" --width=1280 --height=800 \
        --idle-time=0 >"$LOGS/weston.log" 2>&1 &
    started+=($!)
    display=$(display_from_log "$LOGS/weston.log" $! 'xserver listening on display')
    [ -n "$display" ] || { tail -20 "$LOGS/weston.log" >&2; skip "weston did not start with XWayland"; }
    echo "$display" >"$SESSION_DIR/xdisplay"
    for i in $(seq 200); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
    DISPLAY=$display xdpyinfo >/dev/null 2>&1 || { tail -20 "$LOGS/weston.log" >&2; skip "weston's XWayland did not answer"; }
else
# KWin. The installed binary carries a file capability that a container may refuse to
# grant ("Operation not permitted"); a plain copy runs without it.
cp "$(command -v kwin_wayland)" "$SESSION_DIR/bin/kwin_wayland"
# KWin starts this once its XWayland is up; it says which display that is and ends (KWin
# runs on without it: nothing of it may outlive the desktop).
cat >"$SESSION_DIR/bin/announce" <<ANNOUNCE
#!/bin/sh
echo "\$DISPLAY" >"$SESSION_DIR/xdisplay"
ANNOUNCE
chmod +x "$SESSION_DIR/bin/announce"
socket=wayland-mivo-$$
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 QT_QPA_PLATFORM=offscreen \
    "$SESSION_DIR/bin/kwin_wayland" --virtual --xwayland --no-lockscreen --socket "$socket" \
    "$SESSION_DIR/bin/announce" >"$LOGS/kwin.log" 2>&1 &
started+=($!)
kwin_pid=$!
for i in $(seq 300); do
    [ -s "$SESSION_DIR/xdisplay" ] && break
    kill -0 "$kwin_pid" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$SESSION_DIR/xdisplay" ]; then
    tail -20 "$LOGS/kwin.log" >&2
    skip "KWin did not start with XWayland"
fi
fi
export WAYLAND_DISPLAY=$socket
export DISPLAY=$(cat "$SESSION_DIR/xdisplay")
# Services the bus starts on demand (the portal's backend) need the displays too.
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.UpdateActivationEnvironment \
    "dict:string:string:WAYLAND_DISPLAY,$WAYLAND_DISPLAY,DISPLAY,$DISPLAY,XDG_CURRENT_DESKTOP,$XDG_CURRENT_DESKTOP,XDG_SESSION_TYPE,wayland,XDG_RUNTIME_DIR,$XDG_RUNTIME_DIR,HOME,$HOME,XDG_CONFIG_HOME,$XDG_CONFIG_HOME,XDG_DATA_HOME,$XDG_DATA_HOME,XDG_CACHE_HOME,$XDG_CACHE_HOME" \
    >/dev/null || say "the bus took no environment"

# The portal; its KDE backend comes on demand from the bus.
if [ -z "${MIVO_WAYLAND_NO_PORTAL:-}" ]; then
    /usr/libexec/xdg-desktop-portal -r >"$LOGS/portal.log" 2>&1 &
    started+=($!)
    for i in $(seq 200); do
        if dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop \
            /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
            string:org.freedesktop.portal.GlobalShortcuts string:version >/dev/null 2>&1; then
            break
        fi
        sleep 0.05
    done
    dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop \
        /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.portal.GlobalShortcuts string:version >/dev/null 2>&1 ||
        { tail -20 "$LOGS/portal.log" >&2; skip "the portal offers no GlobalShortcuts"; }
fi

"$@" &
cmd_pid=$!
wait "$cmd_pid"
status=$?
cmd_pid=
# (A skip, 77, ends with its reason, which must stay the last line.)
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ] && [ -n "${MIVO_WAYLAND_LOGS:-}" ]; then
    for f in "$LOGS"/*.log; do echo "== $f" >&2; tail -30 "$f" >&2; done
fi
exit "$status"
