#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# set.ini that cannot be written: read-only, in a read-only folder, a folder in its place, a
# symbolic link to nothing, on a full disk, larger than the program's file-size limit. The
# program starts (with the stored values where they can be read, else with the defaults);
# closing it shows the error report and the window stays, every time; once the fault is
# mended, closing writes and the program ends with code 0.
# Usage: unwritable_settings.sh readonly_file|readonly_folder|folder|dangling_link|full_disk|
#                               file_size_limit
# The full disk is a small tmpfs over the program's folder, mounted in a user and mount
# namespace of its own (unshare -rm) that holds the program; exit code 77 (skipped) where
# that is not possible or a tool it needs is missing. A failure keeps the logs.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
fault=$1
dir=$(mktemp -d)
finish() {
  local rc=$?
  kill -9 ${pid:-} $(jobs -p) 2>/dev/null || true
  # A failure keeps the program's output and the namespace's: they say what went wrong.
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 77 ] && compgen -G "$dir/*.log" >/dev/null; then
    local kept log
    kept=$(mktemp -d "${TMPDIR:-/tmp}/mivo-unwritable-$fault.XXXXXX")
    cp "$dir"/*.log "$kept/"
    for log in "$kept"/*.log; do
      echo "== $log, the last lines:"
      tail -n 20 "$log"
    done
    echo "the logs are kept in $kept"
  fi
  chmod -R u+w "$dir" 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
new_install "$dir/app"
app=$dir/app
ini=$app/set.ini
# Stored values, and a second class that makes the file larger than 1024 bytes.
perl -e 'print "[set]\nformwidth=520\nformheight=160\nformleft=40\nformtop=50\ndatanameone=0\n",
               "[dataname]\n0=高一(1)班\n1=高一(2)班\n[data]\n0=|甲|乙|丙\n1="; print "|学生$_" for 1 .. 120; print "\n"' >"$ini"
stored=$(cat "$ini")

case $fault in
  readonly_file) chmod 0444 "$ini" ;;
  readonly_folder) chmod 0555 "$app" ;;
  folder) rm "$ini"; mkdir "$ini"; echo keep >"$ini/keep" ;;
  dangling_link) rm "$ini"; ln -s "$app/gone.ini" "$ini" ;;
  file_size_limit) needs prlimit ;;
  full_disk)
    needs unshare mount dd
    unshare -rm true 2>/dev/null || { echo "no user and mount namespace: skipped"; exit 77; }
    mv "$app" "$dir/stage"
    mkdir "$app" ;;
  *) fail "unknown fault $fault" ;;
esac

if [ "$fault" = full_disk ]; then
  # Inside the namespace: the tmpfs, the program and its set.ini on it, the rest filled up.
  # The shell stays after the program so that its files can still be seen, through
  # /proc/<shell>/root, once the program has ended. The tmpfs is sized from the program
  # (a sanitizer build is twice as big) with a few MiB to spare before it is filled.
  size_kib=$(( $(du -k "$dir/stage/mivo" | cut -f1) + 4096 ))
  unshare -rm sh -c '
    mount -t tmpfs -o size="$4"k tmpfs "$1" && cp "$2/mivo" "$2/set.ini" "$1/" || exit 1
    dd if=/dev/zero of="$1/filler" bs=64k 2>/dev/null
    dd if=/dev/zero of="$1/filler" bs=1 oflag=append conv=notrunc 2>/dev/null
    "$1/mivo" >"$3/output.log" 2>&1 &
    echo $! >"$3/pid"
    wait $!
    echo $? >"$3/rc"
    exec sleep 60' sh "$app" "$dir/stage" "$dir" "$size_kib" >"$dir/holder.log" 2>&1 &
  holder=$!
  for ((i = 0; i < 100; i++)); do [ -s "$dir/pid" ] && break; sleep 0.1; done
  [ -s "$dir/pid" ] || fail "the program did not start on the full tmpfs: $(cat "$dir/holder.log")"
  pid=$(cat "$dir/pid")
  inside=/proc/$holder/root$app
  ini=$inside/set.ini
  [ "$(stat -f -c %a "$inside")" -eq 0 ] || fail "the tmpfs is not full"
elif [ "$fault" = file_size_limit ]; then
  # A soft limit of one 1024-byte block: the shutdown's save would pass it.
  (ulimit -S -f 1 && exec "$app/mivo") >"$dir/output.log" 2>&1 &
  pid=$!
else
  start "$app"
fi
step "started"
wait_for 1 "$main_title"
case $fault in
  readonly_* | full_disk | file_size_limit) expect_geometry 40 50 520 160 ;;
  *) expect_geometry 0 0 473 149 ;;
esac
[ -z "$(windows_named "Vokel")" ] || fail "an error was reported at start"

# Each attempt to close reports and leaves the program running.
for attempt in 1 2; do
  step "close, attempt $attempt"
  close_main
  wait_for 1 "Vokel"
  alive
  dismiss_error
  wait_for 1 "$main_title"
  alive
done

step "mend the fault and close"
case $fault in
  readonly_file) chmod 0644 "$ini" ;;
  readonly_folder) chmod 0755 "$app" ;;
  folder) [ "$(cat "$ini/keep")" = keep ] || fail "the folder's content changed"; rm -r "$ini" ;;
  dangling_link) : >"$app/gone.ini" ;;
  full_disk) rm "$inside/filler" ;;
  file_size_limit) prlimit --pid "$pid" --fsize=unlimited ;;
esac
close_main
if [ "$fault" = full_disk ]; then
  for ((i = 0; i < 150; i++)); do [ -s "$dir/rc" ] && break; sleep 0.1; done
  [ "$(cat "$dir/rc" 2>/dev/null)" = 0 ] || fail "the program ended with code $(cat "$dir/rc" 2>/dev/null)"
else
  wait_exit "$pid" || fail "the program ended with code $?"
fi
no_crash_report

each_shutdown_key_once "$ini"
case $fault in
  readonly_* | full_disk | file_size_limit)
    [ "$(without_shutdown_keys "$ini")" = "$(printf '%s\n' "$stored" | without_shutdown_keys /dev/stdin)" ] ||
      fail "the shutdown changed more than its keys: $(cat "$ini")" ;;
  folder) [ "$(grep -ac . "$ini")" -eq 11 ] || fail "expected [set] and the ten keys: $(cat "$ini")" ;;
  dangling_link)
    [ -L "$ini" ] || fail "the link was replaced by a file"
    grep -q '^formwidth=' "$app/gone.ini" || fail "the link's target was not written" ;;
esac
folder_now=$(dirname "$ini")
[ -z "$(ls -A "$folder_now" | grep -v -e '^mivo$' -e '^set.ini$' -e '^gone.ini$')" ] ||
  fail "left in the folder: $(ls -A "$folder_now")"
echo "unwritable set.ini ($fault): ok"
