#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program started on a set.ini no editor should have made: it shows its window, calls a
# name, and its shutdown writes its ten keys back without losing a byte of the rest.
# Usage: bad_files.sh big_class|junk_bytes|utf8_stray_bytes|huge_numbers
#   big_class         a class of 100,000 names (1.2 MB on one line)
#   junk_bytes        GB18030 with NUL bytes, bytes that decode to nothing, a cut-off
#                     character, a lone CR and a line without an end
#   utf8_stray_bytes  UTF-8 with a name typed in Latin-1 and a character cut short
#   huge_numbers      every number at the ends of its range or past them
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
kind=$1
dir=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
new_install "$dir/app"
ini=$dir/app/set.ini

# The ten shutdown keys, then what the program does not write.
keys='formwidth=500\nformheight=150\nformleft=30\nformtop=40\nlabelfontsize=40\nlabelfontname=Sans\nlabelfontcolor=clLime\nbackcolor=clBlack\nBorderStyleNone=0\nFormTransparent=0\n'
case $kind in
  big_class)
    perl -e 'print "[set]\n'"$keys"'datanameone=0\n[dataname]\n0=高一(1)班\n[data]\n0=";
             print "|学生$_" for 0 .. 99999; print "\n1=|甲|乙\n"' >"$ini" ;;
  junk_bytes)
    # 张三 is D5C5 C8FD in GB18030, 李 C0EE; 亅 81 7C carries a "|" as its second byte.
    perl -e 'print "[set]\r\n'"${keys//\\n/\\r\\n}"'datanameone=0\r\nttsname=Ti\x00ng\r\n\x00\x00=\x00\r\n",
             "[dataname]\r\n0=\xB8\xDF\xD2\xBB\x80\xFF\r\n[data]\r\n0=|\xD5\xC5\xC8\xFD|A\x00B|\x81\x7C\xC0\xEE|\x81\x30|\xC0\xEE\xFF\r\n",
             "\xFE\xFE\xFE\rjunk\x81\r\n1=|\xC0\xEE\x81"' >"$ini" ;;
  utf8_stray_bytes)
    perl -e 'print "[set]\n'"$keys"'datanameone=0\n[dataname]\n0=高一(1)班\n[data]\n",
             "0=|王子涵|黄若曦|Jos\xE9|高心悦|宋晓彤|董文博|曾语晨|贾思彤|杜雨萱\n1=|李\xE5\xBC\n"' >"$ini" ;;
  huge_numbers)
    perl -e 'print "[set]\nformwidth=2147483647\nformheight=-2147483648\nformleft=99999\nformtop=-7\n",
             "labelfontsize=2147483647\nlabelfontname=Sans\nlabelfontcolor=\$FFFFFFFF\nbackcolor=-1\n",
             "BorderStyleNone=-2147483648\nFormTransparent=0x7FFFFFFF\nmintime=-2147483648\ncanautomin=1\n",
             "shunxu=1\nshunxuall=1\nshunxuallInterval=0\nHotKey_Key=4294967295\nHotKey_Shift=-1\n",
             "datanameone=0\n[data]\n0=|甲|乙\n"' >"$ini" ;;
  *) fail "unknown kind $kind" ;;
esac
cp "$ini" "$dir/before.ini"

step "start on $(wc -c <"$ini") bytes"
start "$dir/app"
wait_for 1 "$main_title"
[ "$kind" = huge_numbers ] || expect_geometry 30 40 500 150
alive
# A click on the big label calls a name of the class.
id=$(windows_named "$main_title")
read -r x y w h < <(client_geometry "$id")
step "call a name"
xq xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
sleep 0.5
alive
[ -z "$(windows_named "Vokel")" ] || fail "an error was reported"
[ -z "$(windows_named "提示")" ] || fail "a message was shown"

step "close"
close_main
wait_exit "$pid" || fail "the program ended with code $?"
no_crash_report
each_shutdown_key_once "$ini"
if ! cmp -s <(without_shutdown_keys "$dir/before.ini") <(without_shutdown_keys "$ini"); then
  cmp <(without_shutdown_keys "$dir/before.ini") <(without_shutdown_keys "$ini") || true
  fail "the shutdown changed more than its ten keys"
fi
echo "bad set.ini ($kind): ok"
