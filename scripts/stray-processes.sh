#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lists the processes that are still running although they came from a run of the test
# command: those whose environment carries MARK (scripts/test.sh exports
# MIVO_TEST_RUN=<mark> at its start, and every process it starts inherits it, also one
# that is left behind and given to PID 1). The test command itself and the processes it
# is run by are not counted. Exit code 1 when there are any.
# Usage: stray-processes.sh MARK
set -uo pipefail
mark=${1:?usage: stray-processes.sh MARK}

# This script's ancestors, up to PID 1.
declare -A ours=()
pid=$$
while [ "$pid" -gt 1 ]; do
  ours[$pid]=1
  pid=$(awk '/^PPid:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || break
  [ -n "$pid" ] || break
done

found=0
for dir in /proc/[0-9]*; do
  pid=${dir#/proc/}
  [ -z "${ours[$pid]:-}" ] || continue
  # The environment as the process was started with; another user's is not readable.
  { tr '\0' '\n' <"$dir/environ"; } 2>/dev/null | grep -qxF "MIVO_TEST_RUN=$mark" || continue
  parent=$(awk '/^PPid:/ { print $2 }' "$dir/status" 2>/dev/null)
  # Those this script runs itself (tr, grep, awk) are its own children.
  [ "$parent" != "$$" ] || continue
  cmd=$({ tr '\0' ' ' <"$dir/cmdline"; } 2>/dev/null | cut -c1-120)
  [ -n "$cmd" ] || continue   # gone meanwhile, or a zombie
  echo "pid $pid (parent $parent): $cmd"
  found=1
done
[ "$found" -eq 0 ]
