#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program installed where its user cannot write (<prefix>/bin/mivo and the default
# <prefix>/share/mivo/set.ini, all read-only): the first start makes ~/.config/mivo/set.ini
# from the installed default, closing writes the shutdown's ten keys there, the next start
# reads them back, and nothing under the prefix changes.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../faults/lib.sh"
dir=$(mktemp -d)
trap 'kill -9 ${pid:-} $(jobs -p) 2>/dev/null || true; chmod -R u+w "$dir" 2>/dev/null; rm -rf "$dir"' EXIT
prefix=$dir/usr
mkdir -p "$prefix/bin" "$prefix/share/mivo" "$dir/home"
cp "$MIVO_BIN" "$prefix/bin/mivo"
cp "$MIVO_SOURCE/data/set.ini" "$prefix/share/mivo/set.ini"
chmod -R a-w "$prefix"
tree() { find "$prefix" -printf '%p %M %s %T@\n' | sort; find "$prefix" -type f -exec md5sum {} + | sort; }
before=$(tree)
user=$dir/home/.config/mivo/set.ini

run() {
  (unset XDG_CONFIG_HOME; export HOME=$dir/home; exec "$prefix/bin/mivo") >"$dir/output.log" 2>&1 &
  pid=$!
}

step "first start"
run
wait_for 1 "$main_title"
[ -f "$user" ] || fail "no $user after the first start"
cmp -s "$user" "$MIVO_SOURCE/data/set.ini" || fail "the user's set.ini is not the installed default"
expect_geometry 0 0 473 149
close_main
wait_exit "$pid" || fail "the program ended with code $?"
no_crash_report
each_shutdown_key_once "$user"
[ "$(without_shutdown_keys "$user")" = "$(without_shutdown_keys "$MIVO_SOURCE/data/set.ini")" ] ||
  fail "the shutdown changed more than its keys: $(cat "$user")"

step "second start reads the user's file"
sed -i -e 's/^formleft=.*/formleft=40/' -e 's/^formtop=.*/formtop=50/' "$user"
run
wait_for 1 "$main_title"
expect_geometry 40 50 473 149
close_main
wait_exit "$pid" || fail "the program ended with code $?"
grep -qx 'formleft=40' "$user" || fail "formleft not kept: $(cat "$user")"

[ "$(tree)" = "$before" ] || fail "the installed files changed: $(diff <(echo "$before") <(tree))"
[ -z "$(ls -A "$dir/home/.config/mivo" | grep -vx set.ini)" ] ||
  fail "left beside the user's set.ini: $(ls -A "$dir/home/.config/mivo")"
echo "installed program: ok"
