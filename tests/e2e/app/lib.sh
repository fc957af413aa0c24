# SPDX-License-Identifier: GPL-3.0-or-later
# Shared pieces of the end-to-end scripts: a private copy of the program with its own
# set.ini, and waiting for its windows.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../env/lib.sh"

# new_install DIR: the built program and the installed set.ini in a folder of their own.
new_install() {
  mkdir -p "$1"
  cp "$MIVO_BIN" "$1/mivo"
  cp "$MIVO_SOURCE/data/set.ini" "$1/set.ini"
}

# windows_named TITLE: ids of the visible windows of the program with that title.
windows_named() {
  local id
  for id in $(xdotool search --onlyvisible --class '^mivo$' 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id"
  done
  return 0
}

# wait_for COUNT TITLE [SECONDS]: until exactly COUNT such windows are there.
wait_for() {
  local want=$1 title=$2 limit=${3:-15} i n
  for ((i = 0; i < limit * 10; i++)); do
    n=$(windows_named "$title" | wc -l)
    [ "$n" -eq "$want" ] && return 0
    sleep 0.1
  done
  fail "expected $want window(s) named '$title', found $(windows_named "$title" | wc -l)"
}


skip() { echo "SKIP: $*"; exit 77; }

# wait_line FILE TEXT [SECONDS]: until a line of FILE starts with TEXT.
wait_line() {
  local file=$1 text=$2 limit=${3:-15} i
  for ((i = 0; i < limit * 10; i++)); do
    grep -q "^$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no line '$text' in $file: $(cat "$file" 2>/dev/null)"
}

# second_account: a throwaway local account for the test, in $stranger; the script's EXIT
# trap calls drop_second_account. Ends the script as skipped, with the reason, where no
# account can be made (not root, or no useradd).
second_account() {
  [ "$(id -u)" -eq 0 ] || skip "a second local account needs root (useradd)"
  local tool
  for tool in useradd userdel setpriv; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
  done
  stranger=mivo-other-$$
  useradd --system --user-group --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin "$stranger" || { stranger=; skip "useradd could not make an account"; }
}
drop_second_account() {
  [ -z "${stranger:-}" ] || userdel "$stranger" || echo "could not remove the account $stranger" >&2
}
# as_stranger CMD...: CMD as that account, with this environment (DISPLAY, TMPDIR, ...). In
# a subshell (`as_stranger ... &`, `$(as_stranger ...)`) it takes the subshell's place, so
# that $! is CMD's own pid and killing it ends CMD.
as_stranger() {
  if [ "$BASHPID" != "$$" ]; then
    exec setpriv --reuid="$stranger" --regid="$stranger" --clear-groups -- "$@"
  fi
  setpriv --reuid="$stranger" --regid="$stranger" --clear-groups -- "$@"
}

# against_a_stranger: what the scripts with another account share. The program's copy in
# $dir/app; $pub, a folder the other account may read, with the socket peer in it ($peer);
# $pids, the pids of background processes, and $opened, folders opened to the other
# account for a while (each "path:mode", its mode before): at the end the processes are killed, the folders closed again, the
# account and the folders removed.
against_a_stranger() {
  dir=$(mktemp -d)
  pub=$(mktemp -d)
  pids=()
  opened=()
  trap stranger_cleanup EXIT
  second_account
  chmod 755 "$pub"
  new_install "$dir/app"
  cp "$MIVO_PEER" "$pub/socket_peer"
  peer=$pub/socket_peer
}
stranger_cleanup() {
  local p
  for p in "${opened[@]}"; do chmod "${p##*:}" "${p%:*}" 2>/dev/null || true; done
  for p in "${pids[@]}" $(jobs -p); do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  drop_second_account
  rm -rf "$dir" "$pub"
}
