#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs as root inside the copy of the bare root that tests/fresh/run.sh made: adds a user
# with sudo, and does as that user what the README tells a new user to do, then the slice of
# the tests (or, with --full, the whole test command). Each step's output goes to a log in
# /root/out (build/fresh-RELEASE of the tree outside); a failing step shows the log's end.
# Usage: inside.sh RELEASE slice|--full JOBS [SECONDS_SO_FAR [QT_READY_FILE]]
# /root/qt-seed, where there, is this machine's Qt for Windows cache, to take copies from
# once QT_READY_FILE (if named) is there.
set -euo pipefail
release=$1 mode=$2 jobs=$3 qt_ready=${5:-}
user=teacher
home=/home/$user
src=$home/mivo
out=/root/out
started=$((SECONDS - ${4:-0}))
say() { printf '[%4d s] %s\n' "$((SECONDS - started))" "$*"; }

# The bare root has no useradd (passwd is not essential): the user's entries by hand, as
# the installer makes them for the first user, with a home of its own.
echo "$user:x:1000:1000:Teacher:$home:/bin/bash" >>/etc/passwd
echo "$user:x:1000:" >>/etc/group
echo "$user:*:20000:0:99999:7:::" >>/etc/shadow
group=$(awk -F: -v OFS=: -v u="$user" '$1 == "sudo" { $4 = ($4 == "" ? u : $4 "," u) } 1' /etc/group)
echo "$group" >/etc/group
cp -rT /etc/skel "$home"
# ~/.cache/mivo is there already: run.sh mounted the Qt for Windows kept between runs on it.
chown 1000:1000 "$home" "$home/.cache" "$home/.cache/mivo" "$home"/.[!.]*
chmod 700 "$home"
# A user who may use sudo; without a terminal no password could be typed.
echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >/etc/sudoers.d/$user
chmod 440 /etc/sudoers.d/$user
chmod 644 /mivo.bundle

# (A Debian 12 machine makes its Windows build in a Debian 13 root of its own; in this root
# that would be a root in a root, and the Debian 13 run tests that build already: here the
# Windows build is made with this release's Qt, MIVO_WINDOWS_ROOT=0.)
as_user() {
  runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 MIVO_WINDOWS_ROOT=0 "$@"
}
# step NAME COMMAND...: COMMAND as the user in the clone, its output in $out/NAME.log.
step() {
  local name=$1 t0=$SECONDS rc=0
  shift
  (cd "$src" 2>/dev/null || cd "$home"; as_user "$@") >"$out/$name.log" 2>&1 </dev/null || rc=$?
  if [ "$rc" -ne 0 ]; then
    say "$name: FAILED (exit code $rc) after $((SECONDS - t0)) s; the end of its log:"
    tail -n 40 "$out/$name.log" | sed 's/^/    /'
    exit 1
  fi
  say "$name: ok in $((SECONDS - t0)) s"
}
# The heavy steps (installing, building) run only on what CPU the machine leaves idle
# (SCHED_IDLE), so that the test command's own GUI tests beside them keep their pace; the
# root's own tests run at the low priority of the rest.
idle=(chrt --idle 0)
# What the slice leaves out, with the reason: tests/fresh/run.sh counts each as skipped.
left_out() { echo "$1: $2" >>"$out/left-out.txt"; }
: >"$out/left-out.txt"
installed() { dpkg-query -W -f='${db:Status-Abbrev}\n' | grep -c '^ii'; }
# What apt said about an installation of setup.sh: "N packages, D download, I installed".
sizes() {
  local log=$src/build/setup-apt.log need after
  need=$(sed -nE 's/^Need to get ([^/]*\/)?([0-9.,]+ [kMG]?B) of archives.*/\2/p' "$log" | tail -n 1)
  after=$(sed -nE 's/^After this operation, ([0-9.,]+ [kMG]?B) of additional disk space.*/\1/p' "$log" | tail -n 1)
  echo "$1 packages with their dependencies, ${need:-0 B} to download, ${after:-0 B} installed"
}

say "user $user (in group sudo); git clone of the commit under test"
step clone git clone -q /mivo.bundle "$src"
say "commit $(as_user git -C "$src" log -1 --format='%h %s' | cut -c1-70)"

# What run.sh installs: [build] and [run]; then what test.sh adds.
n0=$(installed)
step setup-run "${idle[@]}" bash scripts/setup.sh build run
n1=$(installed)
say "  run.sh's packages: $(sizes $((n1 - n0))) ($(grep -c '^Get:' "$src/build/setup-apt.log" || true) fetched now)"
cp "$src/build/setup-apt.log" "$out/setup-run-apt.log"
step setup-test "${idle[@]}" bash scripts/setup.sh build run package test windows
n2=$(installed)
say "  test.sh's further packages: $(sizes $((n2 - n1)))"
cp "$src/build/setup-apt.log" "$out/setup-test-apt.log"

# The font cache: with the system's caches current, fontconfig writes none of its own for
# the user. A stale one makes every program (the window manager of the test desktop too)
# read the fonts again at each start.
cache=$(mktemp -d)
chmod 777 "$cache"
as_user env XDG_CACHE_HOME="$cache" fc-list >/dev/null 2>&1 || true
if [ -n "$(find "$cache" -name '*.cache-*' 2>/dev/null)" ]; then
  say "font cache: FAILED, fontconfig had to make caches of its own: the system's are stale for"
  for f in "$cache"/fontconfig/*.cache-*; do strings "$f" | grep -m1 '^/' | sed 's/^/    /'; done
  exit 1
fi
rm -rf "$cache"
say "font cache: current (fontconfig made no cache of its own)"

# run.sh without a display: it builds, then says that the window needs a desktop.
rc=0
(cd "$src" && as_user "${idle[@]}" bash scripts/run.sh) >"$out/run.log" 2>&1 </dev/null || rc=$?
if [ "$rc" -ne 1 ] || ! grep -q 'DISPLAY' "$out/run.log"; then
  say "run.sh without a display: FAILED (exit code $rc, not 1 with the message); the end of its log:"
  tail -n 20 "$out/run.log" | sed 's/^/    /'
  exit 1
fi
say "run.sh without a display: built, exit code 1: $(tail -n 1 "$out/run.log" | cut -c1-100)"

if [ "$mode" = --full ]; then
  t0=$SECONDS
  rc=0
  # The fresh roots themselves are made on the machine outside, not in here.
  (cd "$src" && as_user env MIVO_JOBS="$jobs" MIVO_FRESH_RELEASES=none bash scripts/test.sh) \
    >"$out/test.log" 2>&1 </dev/null || rc=$?
  cp -r "$src/build/test-logs" "$out/" 2>/dev/null || true
  say "the test command: exit code $rc in $((SECONDS - t0)) s; its summary:"
  sed -n '/^skipped:$\|^failed:$/,$p' "$out/test.log" | sed 's/^/    /'
  grep -q '^skipped:$\|^failed:$' "$out/test.log" || tail -n 1 "$out/test.log" | sed 's/^/    /'
  exit "$rc"
fi

step build "${idle[@]}" bash -c "cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIVO_TESTS=ON >/dev/null &&
  cmake --build build -j$jobs"
# Known faults of the program on this release (known_faults) are left out, and named.
known=$(awk -v r="$release" '!/^#/ && $1 == r { print $2 }' /root/known_faults | paste -sd '|')
step tests-without-display ctest --test-dir build -LE 'gui|speech|wayland|windows|wm' -j"$jobs" \
  --timeout 300 --output-on-failure ${known:+-E "$known"}
say "  $(grep -m1 'tests passed' "$out/tests-without-display.log")"
while read -r regex reason; do
  while read -r test; do left_out "$test" "known fault on Debian $release: $reason"; done < <(
    cd "$src" && as_user ctest --test-dir build -N -R "$regex" | sed -n 's/^ *Test *#[0-9]*: //p')
  say "  left out, $(cd "$src" && as_user ctest --test-dir build -N -R "$regex" | grep -c 'Test *#') tests: $reason"
done < <(awk -v r="$release" '!/^#/ && $1 == r { $1 = ""; sub(/^ +/, ""); print }' /root/known_faults)
step window-test bash tests/env/with-session.sh ctest --test-dir build -R '^e2e_wm_first_start$' \
  --timeout 300 --output-on-failure
say "  $(grep -m1 'tests passed' "$out/window-test.log")"
step package "${idle[@]}" env MIVO_JOBS="$jobs" bash scripts/package.sh
say "  $(grep -m1 '^lintian:' "$out/package.log"); $(grep -m1 '^== appstreamcli' "$out/package.log" | cut -c4-): $(grep -m1 'Validation' "$out/package.log")"
# The copies of this machine's Qt for Windows, once its build has ended.
if [ -d /root/qt-seed ]; then
  if [ -n "$qt_ready" ] && [ ! -e "$qt_ready" ]; then
    t0=$SECONDS
    while [ ! -e "$qt_ready" ]; do sleep 2; done
    say "waited $((SECONDS - t0)) s for this machine's Qt for Windows"
  fi
  # The copy that windows.sh would use, where this machine has it.
  want=$(cd "$src" && as_user bash scripts/windows.sh --qt-cached | sed -n 's|^not cached: .*/||p') || true
  if [ -n "$want" ] && [ -f "/root/qt-seed/$want/.complete" ]; then
    cp -a "/root/qt-seed/$want" "$home/.cache/mivo/$want.part"
    chown -R "$user:" "$home/.cache/mivo/$want.part"
    mv "$home/.cache/mivo/$want.part" "$home/.cache/mivo/$want"
    say "Qt for Windows: this machine's copy taken over ($want)"
  fi
fi
# Qt for Windows is built once per release and kept; building it takes about an hour of CPU
# time, which a machine of few cores cannot give beside the test command's other runs.
if (cd "$src" && as_user bash scripts/windows.sh --qt-cached) >"$out/windows-qt-cached.log" 2>&1 || [ "$(nproc)" -ge 6 ]; then
  step windows "${idle[@]}" env MIVO_JOBS="$jobs" bash scripts/windows.sh
  say "  $(grep -m1 '^== .*\.zip' "$out/windows.log" | sed 's/^== //; s|/home/teacher/mivo/||; s/:$//')"
  step windows-zip bash tests/package/windows-zip.sh "$(ls "$src"/dist/mivo-*-windows-x86_64.zip)" "$home/wine-zip"
  say "  $(tail -n 1 "$out/windows-zip.log")"
else
  why="Qt for Windows of Debian $release is not cached, and $(nproc) cores are too few to build it beside the other runs (about an hour of CPU time)"
  left_out "the Windows build and its zip under Wine" "$why"
  say "windows: left out: $why"
fi

# A user whom sudo refuses is offered su (root's password) at a terminal.
t0=$SECONDS
if bash /root/su-offered.sh "$src" "$out/su-offered-terminal.log" >"$out/su-offered.log" 2>&1; then
  say "su when sudo refuses: ok in $((SECONDS - t0)) s: $(tail -n 1 "$out/su-offered.log")"
else
  say "su when sudo refuses: FAILED; its output:"
  sed 's/^/    /' "$out/su-offered.log"
  exit 1
fi
