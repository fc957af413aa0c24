#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs CMD [ARGS...] inside a private desktop made for the GUI and speech tests:
#   Xvfb (1280x800x24 unless MIVO_SESSION_SCREEN says otherwise) with a window manager (openbox unless MIVO_WM says otherwise) and a
#   tray host (trayer, or the manager's own tray where it has one),
#   a PulseAudio daemon whose default sink is the null sink "mivo_sink",
#   speech-dispatcher speaking through that sink.
# Everything lives in a fresh temporary folder (also HOME and XDG_RUNTIME_DIR), so nothing of
# the user's own desktop, sound or settings is used or changed. Everything started here is
# stopped again when CMD ends, fails or is interrupted; the exit code is CMD's.
#
# With MIVO_SESSION_NO_TRAY set, the desktop has no tray host. MIVO_SESSION_SCREEN=WxH gives
# the screen another size than 1280x800 (the most RandR can grow or split it to later).
# MIVO_SHELL: see below.
#
# MIVO_WM picks the window manager, started alone: openbox (the default), kwin (kwin_x11),
# mutter (mutter --x11), xfwm4, marco, icewm, fluxbox or i3 (with a minimal configuration of
# its own). The desktop is handed over once the manager has claimed the screen
# (_NET_SUPPORTING_WM_CHECK) and has framed a probe window. KWin, mutter, xfwm4 and marco get
# a D-Bus session bus of their own; it is not passed on to CMD.
#
# Exported to CMD: DISPLAY, HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_DATA_HOME,
# XDG_CACHE_HOME, QT_QPA_PLATFORM=xcb, PULSE_SERVER (and PulseAudio's client settings),
# MIVO_TEST_SINK (the null sink's name; record its ".monitor", see record.sh) and
# MIVO_SESSION_DIR (the private folder, removed afterwards: a place for scratch files) and
# MIVO_WM (the manager's name). CMD gets no D-Bus session bus, so Qt shows tray icons through
# the XEmbed tray.
#
# --displays N makes N such desktops side by side (each its own Xvfb, manager, tray, sound
# server and speech service, folder and HOME), for ctest to hand out one to a test at a time:
# each is a resource "display" (ids s0, s1, ...) of the ctest resource file
# MIVO_SESSION_RESOURCES, which the `ctest` on CMD's PATH passes on as its
# resource file. A test that declares RESOURCE_GROUPS display:1 gets its desktop's
# id in CTEST_RESOURCE_GROUP_0_DISPLAY and takes its variables from
# $MIVO_SESSION_SLOTS/<id>.env (tests/env/in-slot.sh, tests/support/desktop_slot.h). CMD
# itself runs on the first desktop, s0. One desktop (the default) is described the same way.
set -u

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
say() { echo "with-session${slot_name:+[$slot_name]}: $*" >&2; }

displays=1
serve=       # --serve DIR: one more desktop of a --displays run, in DIR, until stopped
slot_name=
case ${1:-} in
--displays)   displays=${2:-}; shift 2 ;;
--displays=*) displays=${1#*=}; shift ;;
--serve)      serve=${2:-}; slot_name=$(basename "$serve"); shift 2 ;;
esac
if ! [[ $displays =~ ^[1-9][0-9]?$ ]]; then
    say "--displays takes a number from 1 to 99"
    exit 2
fi
if [ -z "$serve" ] && [ $# -eq 0 ]; then
    echo "usage: $0 [--displays N] CMD [ARGS...]" >&2
    exit 2
fi

if [ -n "$serve" ]; then
    SESSION_DIR=$serve
else
    SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/mivo-session.XXXXXX") || { say "cannot create a temporary folder"; exit 1; }
fi
chmod 700 "$SESSION_DIR"
LOGS=$SESSION_DIR/logs
mkdir -p "$LOGS" "$SESSION_DIR/home" "$SESSION_DIR/run" "$SESSION_DIR/pulse"
chmod 700 "$SESSION_DIR/run"

started=()   # our children, stopped in reverse order
cmd_pid=

cleanup() {
    trap - EXIT INT TERM HUP
    [ -n "$cmd_pid" ] && stop_pid "$cmd_pid"
    # A speech-dispatcher started by a client's autospawn is not our child; the pid files in
    # our folder say which ones are ours.
    local pidfile
    while IFS= read -r pidfile; do
        [ -s "$pidfile" ] && stop_pid "$(cat "$pidfile")"
    done < <(find "$SESSION_DIR" -name speech-dispatcher.pid 2>/dev/null)
    local i
    # The other desktops stop their own processes: they are given the time it takes.
    for i in "${slot_pids[@]}"; do kill "$i" 2>/dev/null; done
    for i in "${slot_pids[@]}"; do wait "$i" 2>/dev/null; done
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do stop_pid "${started[i]}"; done
    wait 2>/dev/null
    rm -rf "$SESSION_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# wait_for SECONDS NAME PID COMMAND...: polls COMMAND until it succeeds; gives up when the
# process PID has ended or the time is over, showing the end of $LOGS/NAME.log.
wait_for() {
    local seconds=$1 name=$2 pid=$3 tries
    shift 3
    tries=$((seconds * 20))
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        if ! kill -0 "$pid" 2>/dev/null; then
            say "$name failed to start"
        elif [ "$tries" -le 0 ]; then
            say "$name was not ready within ${seconds}s"
        else
            sleep 0.05
            continue
        fi
        tail -n 5 "$LOGS/$name.log" 2>/dev/null | sed 's/^/  /' >&2
        return 1
    done
}

# Nothing of the calling desktop may leak in, nor a desktop handed out by an outer session.
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER XAUTHORITY \
      SPEECHD_ADDRESS SPEECHD_CMD PULSE_SINK PULSE_SOURCE PULSE_COOKIE MIVO_DESKTOP_SLOT
for var in "${!CTEST_RESOURCE_GROUP_@}"; do unset "$var"; done

# The other desktops of --displays N start beside this one, each in a folder of its own.
slot_pids=()
if [ -z "$serve" ]; then
    mkdir -p "$SESSION_DIR/slots"
    for ((i = 1; i < displays; i++)); do
        mkdir "$SESSION_DIR/slots/s$i"
        bash "${BASH_SOURCE[0]}" --serve "$SESSION_DIR/slots/s$i" &
        slot_pids[i]=$!
    done
fi
export HOME=$SESSION_DIR/home
export XDG_RUNTIME_DIR=$SESSION_DIR/run
export XDG_CONFIG_HOME=$HOME/.config
export XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache
export XDG_SESSION_TYPE=x11
export QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

# --- X server, on a display number picked at random among those nothing here uses. The
# kernel's list of local sockets also holds the abstract sockets of programs in other
# containers that share this machine's network: their X servers count from 0 too, and a
# program's single-instance mark is named after its display, so a low number may be that of
# another desktop's mivo.
display_free() {
    [ ! -e "/tmp/.X11-unix/X$1" ] &&
        ! awk '{ print $NF }' /proc/net/unix 2>/dev/null |
            grep -qxF -e "@/tmp/.X11-unix/X$1" -e "@mivo-$(id -u)-:$1"
}
xvfb_pid=
for attempt in $(seq 20); do
    number=$((100 + RANDOM % 9900))
    display_free "$number" || continue
    : >"$SESSION_DIR/display"
    Xvfb ":$number" -displayfd 3 -screen 0 "${MIVO_SESSION_SCREEN:-1280x800}x24" -nolisten tcp -noreset \
         3>"$SESSION_DIR/display" >"$LOGS/Xvfb.log" 2>&1 &
    xvfb_pid=$!
    started+=($xvfb_pid)
    # It writes the number once it serves; it ends at once when another server was quicker.
    for i in $(seq 200); do
        grep -q '[0-9]' "$SESSION_DIR/display" && break 2
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    stop_pid "$xvfb_pid"
    xvfb_pid=
done
if [ -z "$xvfb_pid" ]; then
    say "Xvfb did not start"
    tail -n 5 "$LOGS/Xvfb.log" 2>/dev/null | sed 's/^/  /' >&2
    exit 1
fi
export DISPLAY=":$(tr -dc 0-9 <"$SESSION_DIR/display")"
wait_for 10 Xvfb "$xvfb_pid" xdpyinfo || exit 1

# --- window manager, alone on the display
wm=${MIVO_WM:-openbox}
wm_bus=
wm_tray=   # the manager's own panel holds the tray
case $wm in
openbox)  wm_cmd=(openbox --sm-disable) ;;
kwin)     wm_cmd=(kwin_x11 --no-kactivities); wm_bus=1 ;;
mutter)   wm_cmd=(mutter --x11 --sm-disable); wm_bus=1 ;;
xfwm4)    wm_cmd=(xfwm4 --compositor=off); wm_bus=1 ;;
marco)    wm_cmd=(marco --sm-disable --no-composite); wm_bus=1 ;;
icewm)    wm_cmd=(icewm); wm_tray=1 ;;
fluxbox)  wm_cmd=(fluxbox); wm_tray=1 ;;
i3)
    mkdir -p "$XDG_CONFIG_HOME/i3"
    # Nothing about mivo: whether it floats is the program's own doing.
    cat >"$XDG_CONFIG_HOME/i3/config" <<'EOF'
# i3 config file (v4)
font pango:monospace 8
floating_modifier Mod1
EOF
    wm_cmd=(i3 -c "$XDG_CONFIG_HOME/i3/config") ;;
*)  say "unknown window manager MIVO_WM=$wm (openbox, kwin, mutter, xfwm4, marco, icewm, fluxbox, i3)"
    exit 2 ;;
esac
# With MIVO_SHELL set, the desktop's own shell too (its panel, and under GNOME the shell that is
# its manager): kwin with plasmashell, xfwm4 with xfce4-panel, marco with mate-panel, mutter
# as gnome-shell --x11 (software GL, a private system bus). No trayer: the panel's tray, if any.
shell_cmd=()
if [ -n "${MIVO_SHELL:-}" ]; then
    case $wm in
    kwin)   shell_cmd=(plasmashell --no-respawn) ;;
    xfwm4)  shell_cmd=(xfce4-panel) ;;
    marco)  shell_cmd=(mate-panel) ;;
    mutter) wm_cmd=(gnome-shell --x11 --sm-disable) ;;
    *)      say "no shell for MIVO_WM=$wm (MIVO_SHELL: kwin, xfwm4, marco, mutter)"; exit 2 ;;
    esac
    [ ${#shell_cmd[@]} -eq 0 ] || command -v "${shell_cmd[0]}" >/dev/null ||
        { say "${shell_cmd[0]} is not installed (scripts/packages.txt, [test])"; exit 1; }
    export MIVO_SESSION_NO_TRAY=1
fi
command -v "${wm_cmd[0]}" >/dev/null || { say "${wm_cmd[0]} is not installed (scripts/packages.txt, [test])"; exit 1; }
export MIVO_WM=$wm

wm_env=(env)
if [ -n "$wm_bus" ]; then
    dbus-daemon --session --nofork --nopidfile --print-address=3 \
                3>"$SESSION_DIR/bus-address" >"$LOGS/dbus.log" 2>&1 &
    bus_pid=$!
    started+=($bus_pid)
    wait_for 10 dbus "$bus_pid" grep -q 'unix:' "$SESSION_DIR/bus-address" || exit 1
    wm_env=(env "DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$SESSION_DIR/bus-address")")
fi
if [ "${wm_cmd[0]}" = gnome-shell ]; then
    # The shell asks the system bus (for logind, accounts and the like) and draws with GL.
    cat >"$SESSION_DIR/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$SESSION_DIR/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*"/><allow own="*"/><allow eavesdrop="true"/></policy>
</busconfig>
CONF
    dbus-daemon --config-file="$SESSION_DIR/system-bus.conf" --nofork --nopidfile >"$LOGS/system-bus.log" 2>&1 &
    started+=($!)
    wait_for 10 system-bus $! test -S "$SESSION_DIR/system-bus" || exit 1
    wm_env+=("DBUS_SYSTEM_BUS_ADDRESS=unix:path=$SESSION_DIR/system-bus" LIBGL_ALWAYS_SOFTWARE=1 XDG_CURRENT_DESKTOP=GNOME)
fi
# The managers built on Qt (KWin) must not pick a platform of their own.
"${wm_env[@]}" QT_QPA_PLATFORM=xcb "${wm_cmd[@]}" >"$LOGS/$wm.log" 2>&1 &
wm_pid=$!
started+=($wm_pid)

# The manager has claimed the screen once the root's _NET_SUPPORTING_WM_CHECK names a window
# that names itself.
wm_claimed() {
    local check self
    check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK | grep -o '0x[0-9a-f]*') || return 1
    self=$(xprop -id "$check" -notype _NET_SUPPORTING_WM_CHECK | grep -o '0x[0-9a-f]*') || return 1
    [ $((check)) -eq $((self)) ]
}
wait_for 20 "$wm" "$wm_pid" wm_claimed || exit 1
# ... and it manages windows once it has put a new one into a frame of its own.
xmessage -name mivo_wm_probe -geometry 120x40+10+10 probe >"$LOGS/probe.log" 2>&1 &
probe_pid=$!
started+=($probe_pid)
# A manager that is still starting may drop the map request of a window it was sent, though
# it has claimed the screen and redirects maps already (openbox does when its start is slow):
# the probe then stays unmapped, outside any frame, for good. So while it is, it is mapped
# again every second or two, a new request the manager answers once it is ready.
probe_mapped_at=$SECONDS
probe_framed() {
    local id root parent state
    id=$(xdotool search --classname '^mivo_wm_probe$' | head -n 1)
    [ -n "$id" ] || return 1
    root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
    parent=$(xwininfo -tree -id "$id" | awk '/Parent window id:/ { print $4 }')
    state=$(xwininfo -id "$id" | awk '/Map State:/ { print $3 }')
    [ -n "$parent" ] || return 1
    [ $((parent)) -ne $((root)) ] && { [ "$state" = IsViewable ]; return; }
    if [ "$state" = IsUnMapped ] && [ $((SECONDS - probe_mapped_at)) -ge 2 ]; then
        xdotool windowmap "$id"
        probe_mapped_at=$SECONDS
    fi
    return 1
}
if ! wait_for 20 "$wm" "$wm_pid" probe_framed; then
    say "$wm never framed a window: $(xdotool search --classname '^mivo_wm_probe$' | while read -r id; do
        xwininfo -tree -id "$id" | grep -E 'Parent|Window id'; xwininfo -id "$id" | grep 'Map State'; done | tr '\n' ' ')"; tail -n 3 "$LOGS/probe.log" >&2
    exit 1
fi
stop_pid "$probe_pid"
# The probe must be gone before CMD starts, so that no test sees it.
probe_gone() { ! xdotool search --classname '^mivo_wm_probe$' >/dev/null; }
wait_for 10 "$wm" "$wm_pid" probe_gone || exit 1

# GNOME's shell starts in its overview, where a new window does not get the keyboard, and
# goes back to it whenever the last window closes: Escape leaves it, a small window stays open
# on the desktop, and the desktop is handed over once that window has the keyboard.
if [ "${wm_cmd[0]}" = gnome-shell ]; then
    # The overview is drawn on grey (the desktop on its blue background); a click on the
    # workspace in its middle leaves it.
    in_overview() {
        import -window root -crop 1x1+100+300 txt:- 2>/dev/null | grep -qE '\(([0-9]+),\1,\1\)'
    }
    leave_overview() {
        in_overview || return 0
        xdotool mousemove 640 400 click 1
        return 1
    }
    wait_for 20 "$wm" "$wm_pid" leave_overview || { say "the shell stayed in its overview"; exit 1; }
    xmessage -name mivo_shell_window -geometry 120x40+1150+740 window >"$LOGS/shell-window.log" 2>&1 &
    probe_pid=$!
    started+=($probe_pid)
    probe_focused() {
        local id
        id=$(xdotool search --classname '^mivo_shell_window$' | head -n 1)
        [ -n "$id" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ]
    }
    wait_for 20 "$wm" "$wm_pid" probe_focused || { say "the shell's overview kept the keyboard"; exit 1; }
fi

# --- the desktop's panel, ready once it has a window on the screen (a dock)
if [ ${#shell_cmd[@]} -gt 0 ]; then
    "${wm_env[@]}" QT_QPA_PLATFORM=xcb "${shell_cmd[@]}" >"$LOGS/shell.log" 2>&1 &
    shell_pid=$!
    started+=($shell_pid)
    panel_shown() {
        local id
        for id in $(xdotool search --onlyvisible --pid "$shell_pid" 2>/dev/null); do
            xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DOCK && return 0
        done
        return 1
    }
    wait_for 60 shell "$shell_pid" panel_shown || exit 1
fi

# --- tray host; ready once it owns the tray selection of screen 0
cat >"$SESSION_DIR/selection-owned.c" <<'EOF'
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>
/* Exit 0 when the selection named by argv[1] has an owner. */
int main(int argc, char** argv) {
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (argc < 2 || xcb_connection_has_error(c)) return 2;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(argv[1]), argv[1]), NULL);
    if (!atom) return 2;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), NULL);
    int owned = owner && owner->owner != XCB_NONE;
    free(owner);
    free(atom);
    xcb_disconnect(c);
    return owned ? 0 : 1;
}
EOF
if [ -n "${MIVO_SESSION_NO_TRAY:-}" ]; then
    : # a desktop without a tray, for the tests of that case
elif ! cc -o "$SESSION_DIR/selection-owned" "$SESSION_DIR/selection-owned.c" -lxcb 2>"$LOGS/cc.log"; then
    say "cannot build the tray check (needs cc and libxcb1-dev)"
    exit 1
elif [ -n "$wm_tray" ]; then
    wait_for 10 "$wm" "$wm_pid" "$SESSION_DIR/selection-owned" _NET_SYSTEM_TRAY_S0 || exit 1
else
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
           --transparent false >"$LOGS/trayer.log" 2>&1 &
    started+=($!)
    wait_for 10 trayer $! "$SESSION_DIR/selection-owned" _NET_SYSTEM_TRAY_S0 || exit 1
fi

# --- sound: a PulseAudio daemon of our own with a null sink as default
export MIVO_TEST_SINK=mivo_sink
export PULSE_SERVER=unix:$SESSION_DIR/pulse/native
export PULSE_RUNTIME_PATH=$SESSION_DIR/pulse/runtime
export PULSE_STATE_PATH=$SESSION_DIR/pulse/state
export PULSE_CLIENTCONFIG=$SESSION_DIR/pulse/client.conf
# A client must never start a daemon of its own beside ours.
echo "autospawn = no" >"$PULSE_CLIENTCONFIG"
# norewinds: otherwise every new playback stream makes the monitor skip up to a second of
# what recorders receive.
cat >"$SESSION_DIR/pulse/session.pa" <<EOF
load-module module-null-sink sink_name=$MIVO_TEST_SINK sink_properties=device.description=mivo_sink norewinds=1
set-default-sink $MIVO_TEST_SINK
load-module module-native-protocol-unix socket=$SESSION_DIR/pulse/native auth-anonymous=1
EOF
# Root is allowed outside system mode; the daemon only warns about it.
pulseaudio -n -F "$SESSION_DIR/pulse/session.pa" --daemonize=no --exit-idle-time=-1 \
           --use-pid-file=no --disallow-exit --log-target=stderr >"$LOGS/pulseaudio.log" 2>&1 &
started+=($!)
sink_ready() { pactl info | grep -q "^Default Sink: $MIVO_TEST_SINK\$"; }
wait_for 10 pulseaudio $! sink_ready || exit 1

# --- speech-dispatcher, speaking through PulseAudio; started here rather than by a
# client's autospawn so that it never times out between tests.
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<EOF
AudioOutputMethod "pulse"
DefaultModule espeak-ng
DefaultVolume 100
Timeout 0
EOF
speech-dispatcher -s -t 0 >"$LOGS/speech-dispatcher.log" 2>&1 &
speechd_pid=$!
started+=($speechd_pid)
# The check itself must not autospawn a second daemon.
speechd_ready() { SPEECHD_CMD=/bin/false spd-say -O | grep -q espeak-ng; }
wait_for 15 speech-dispatcher "$speechd_pid" speechd_ready || exit 1

export MIVO_SESSION_DIR=$SESSION_DIR

# What a test given this desktop takes over, one VAR=value a line.
slot_env() {
    local var
    for var in DISPLAY HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME \
               PULSE_SERVER PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_CLIENTCONFIG MIVO_SESSION_DIR; do
        printf '%s=%s\n' "$var" "${!var}"
    done
}

if [ -n "$serve" ]; then
    slot_env >"$SESSION_DIR.env.tmp" && mv "$SESSION_DIR.env.tmp" "$SESSION_DIR.env"
    # Kept until the session that started it stops it, or is gone.
    parent=$PPID
    while kill -0 "$parent" 2>/dev/null; do
        sleep 1 &
        wait $!
    done
    exit 0
fi

export MIVO_SESSION_SLOTS=$SESSION_DIR/slots
slot_env >"$MIVO_SESSION_SLOTS/s0.env"
for ((i = 1; i < displays; i++)); do
    wait_for 120 "desktop s$i" "${slot_pids[i]}" test -e "$MIVO_SESSION_SLOTS/s$i.env" || exit 1
done
export MIVO_SESSION_RESOURCES=$SESSION_DIR/resources.json
{
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"display": ['
    for ((i = 0; i < displays; i++)); do
        [ "$i" -gt 0 ] && printf ', '
        printf '{"id": "s%d", "slots": 1}' "$i"
    done
    printf ']}]}\n'
} >"$MIVO_SESSION_RESOURCES"
# ctest, called by CMD or anything below it, hands the desktops out.
if real_ctest=$(command -v ctest); then
    mkdir -p "$SESSION_DIR/bin"
    printf '#!/bin/sh\nexec %q --resource-spec-file %q "$@"\n' "$real_ctest" "$MIVO_SESSION_RESOURCES" \
        >"$SESSION_DIR/bin/ctest"
    chmod 755 "$SESSION_DIR/bin/ctest"
    export PATH=$SESSION_DIR/bin:$PATH
fi

"$@" <&0 &
cmd_pid=$!
wait "$cmd_pid"
rc=$?
cmd_pid=
exit "$rc"
