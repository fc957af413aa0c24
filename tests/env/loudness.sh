#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# loudness.sh FILE: prints the RMS amplitude of FILE (0 = silence, 1 = full scale).
set -u
if [ $# -ne 1 ]; then
    echo "usage: $0 FILE" >&2
    exit 2
fi
stats=$(sox -V1 "$1" -n stat 2>&1) || { echo "$stats" >&2; exit 1; }
awk '/^RMS +amplitude:/ { print $3; found = 1; exit } END { exit !found }' <<<"$stats"
