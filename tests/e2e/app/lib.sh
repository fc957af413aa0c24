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
