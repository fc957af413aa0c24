#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A user whom sudo refuses (not in the sudoers file), at a terminal: scripts/setup.sh tries
# sudo, says that sudo refused, and installs through su with root's password. Runs as root
# inside a fresh root (tests/fresh/inside.sh), which the test changes: root gets a password
# and a user "pupil" is added. The terminal is a pseudo-terminal of script(1); the answers
# are typed once each prompt has come (sudo may ask for the user's own first, or refuse at
# once).
# Usage: su-offered.sh SOURCE_TREE LOG
set -euo pipefail
src=$1 log=$2
user=pupil
root_password=root-$RANDOM$RANDOM
user_password=pupil-$RANDOM$RANDOM
hash() { perl -e 'my @c = ("a".."z"); print crypt($ARGV[0], "\$6\$" . join("", map { $c[rand @c] } 1..12) . "\$")' "$1"; }

# Root's password, and a user of its own who is in no group sudo knows.
sed -i "s|^root:[^:]*:|root:$(hash "$root_password"):|" /etc/shadow
echo "$user:x:1001:1001::/home/$user:/bin/bash" >>/etc/passwd
echo "$user:x:1001:" >>/etc/group
echo "$user:$(hash "$user_password"):20000:0:99999:7:::" >>/etc/shadow
install -d -m 700 -o 1001 -g 1001 "/home/$user"

# The user's own copy of the scripts, with a list of one section of one package that is not
# installed yet.
cp -r "$src/scripts" "/home/$user/scripts"
chown -R 1001:1001 "/home/$user/scripts"
package=hello
dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' && apt-get remove -y -q "$package" >/dev/null
printf '[one]\n%s\n' "$package" >"/home/$user/scripts/packages.txt"

coproc terminal {
  runuser -u "$user" -- env -i HOME="/home/$user" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    TERM=dumb script -qfec "env MIVO_SETUP_LOG=/home/$user/setup-apt.log bash /home/$user/scripts/setup.sh one" /dev/null 2>&1
}
pid=$terminal_PID
: >"$log"
answered_sudo=0 answered_su=0 text=
while IFS= read -r -d ':' -t 120 chunk <&"${terminal[0]}"; do
  printf '%s:' "$chunk" >>"$log"
  text+=$chunk:
  if [ "$answered_sudo" = 0 ] && [[ $text == *"password for $user:" ]]; then
    echo "$user_password" >&"${terminal[1]}"; answered_sudo=1
  elif [ "$answered_su" = 0 ] && [[ $text == *"Password:" ]]; then
    echo "$root_password" >&"${terminal[1]}"; answered_su=1
  fi
done
printf '%s' "${chunk:-}" >>"$log"
rc=0
wait "$pid" || rc=$?

fail() { echo "FAIL: $*"; sed 's/^/    /' "$log"; exit 1; }
grep -q "sudo refused: su asks for root's password" "$log" || fail "no word that sudo refused and su is asked"
[ "$answered_su" = 1 ] || fail "su never asked for root's password"
[ "$rc" -eq 0 ] || fail "setup.sh ended with code $rc"
dpkg-query -W -f='${Status}' "$package" | grep -q 'install ok installed' || fail "$package was not installed"
echo "sudo refused $user; su with root's password installed $package"
