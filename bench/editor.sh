#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The name-list editor as a user waits for it, from outside the program, in the private desktop
# of tests/env/with-session.sh. One Release mivo runs throughout; before each measurement its
# set.ini is replaced by one of the files below, whose order turns each run:
#
#   default         the installed data/set.ini
#   classes-N       N classes of 50 names (N = 1000, 2500, 10000; 0.5 to 5.2 MB)
#   names-N         one class of N names (N = 50000, 200000, 500000; 0.5 to 5.0 MB)
#   small-N         N classes of 3 names (N = 160000, 320000; 6 and 12 MB)
#
# For each file: the menu entry "名单设置" clicked (XTest) to the dialog mapped and first drawn;
# "修改班级名称" and Return in its input box (the name kept) to set.ini replaced (the name and
# datanameone in one replacement) and the dialog drawn again; "保存" clicked to set.ini replaced twice (inotify on the renames) and the
# dialog gone; then the floor of a durable save of the same bytes in the same folder.
#
#   bash tests/env/with-session.sh bash bench/editor.sh RUNS OUT.tsv
#
# Then the editor's memory: for the default file and the largest of each shape, a fresh mivo
# opens the dialog, waits 4 s (the memo has taken the whole list), and VmHWM is read, once a
# run; into OUT.tsv.rss: file, bytes, run, VmHWM kB of the program before the click, after.
#
# Needs EDITOR_PROBE, PROBE, MIVO, SET_INI and MIVO_TITLE in the environment (bench/run.sh
# exports them).
set -euo pipefail
runs=${1:-5}
out=${2:-/dev/stdout}
dialog=名单设置
input=修改
entry_y=54  # the third entry of the pop-up menu, from its top edge
timeout=60000

work=$(mktemp -d "${TMPDIR:-/tmp}/mivo-bench-editor.XXXXXX")
pid=""
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

app=$work/app
files=$work/files
mkdir -p "$app" "$files"
cp "$MIVO" "$app/mivo"
cp "$SET_INI" "$app/set.ini"
cp "$SET_INI" "$files/default.ini"
list=(default)
for n in 1000 2500 10000; do
    "$EDITOR_PROBE" make-ini "$n" 50 "$files/classes-$n.ini"
    list+=("classes-$n")
done
for n in 50000 200000 500000; do
    "$EDITOR_PROBE" make-ini 1 "$n" "$files/names-$n.ini"
    list+=("names-$n")
done
for n in 160000 320000; do
    "$EDITOR_PROBE" make-ini "$n" 3 "$files/small-$n.ini"
    list+=("small-$n")
done

started=$("$PROBE" launch "$MIVO_TITLE" 20000 "$work/mivo.log" "$app/mivo")
pid=$(awk '$1 == "pid" {print $2}' <<<"$started")
sleep 1

field() { awk -v k="$1" '$1 == k {print $2}' <<<"$2"; }

echo "# file bytes run open_map_ms open_paint_ms rename_written_ms rename_repaint_ms save_first_ms save_ms save_closed_ms floor_ms" >"$out"
count=${#list[@]}
for run in $(seq "$runs"); do
    for i in $(seq 0 $((count - 1))); do
        f=${list[$(((i + run) % count))]}
        cp "$files/$f.ini" "$app/set.ini.new"
        mv "$app/set.ini.new" "$app/set.ini"
        sync
        open=$("$EDITOR_PROBE" open "$MIVO_TITLE" "$dialog" "$entry_y" "$timeout")
        sleep 0.3
        rename=$("$EDITOR_PROBE" rename "$dialog" "$input" "$app" "$timeout")
        sleep 0.3
        save=$("$EDITOR_PROBE" save "$dialog" "$app" "$timeout")
        sleep 0.3
        cp "$files/$f.ini" "$app/floor.ini"
        sync
        floor=$("$EDITOR_PROBE" floor "$app/floor.ini")
        rm -f "$app/floor.ini"
        echo "$f $(stat -c %s "$files/$f.ini") $run $(field map_ms "$open") $(field paint_ms "$open")" \
            "$(field written_ms "$rename") $(field repaint_ms "$rename")" \
            "$(field first_write_ms "$save") $(field saved_ms "$save") $(field closed_ms "$save")" \
            "$(field floor_ms "$floor")" >>"$out"
        echo "editor: run $run $f done" >&2
    done
done

# gone PID: ends the program and waits until it has (it is the probe's child, not ours), so
# that the next start does not meet it as a running instance.
gone() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 100); do
        [ -e "/proc/$1" ] || return 0
        [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ] && return 0
        sleep 0.05
    done
    kill -KILL "$1" 2>/dev/null || true
}
gone "$pid"
pid=""
hwm() { awk '$1 == "VmHWM:" {print $2}' "/proc/$1/status"; }
: >"$out.rss"
for run in $(seq "$runs"); do
    for f in default classes-10000 names-500000 small-320000; do
        cp "$files/$f.ini" "$app/set.ini"
        started=$("$PROBE" launch "$MIVO_TITLE" 20000 "$work/mivo.log" "$app/mivo")
        pid=$(awk '$1 == "pid" {print $2}' <<<"$started")
        sleep 1
        before=$(hwm "$pid")
        "$EDITOR_PROBE" open "$MIVO_TITLE" "$dialog" "$entry_y" "$timeout" >/dev/null
        sleep 4
        echo "$f $(stat -c %s "$files/$f.ini") $run $before $(hwm "$pid")" >>"$out.rss"
        "$EDITOR_PROBE" close "$dialog" "$timeout" >/dev/null || true
        gone "$pid"
        pid=""
        echo "editor: memory, run $run $f done" >&2
    done
done
