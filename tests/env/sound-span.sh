#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# sound-span.sh FILE [LEVEL]: prints the times in seconds of the first and the last sample
# of FILE whose amplitude exceeds LEVEL (default 0.01 of full scale), or nothing when all
# of it is quieter.
set -u
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 FILE [LEVEL]" >&2
    exit 2
fi
level=${2:-0.01}
# Mono at 8 kHz keeps the sample listing short; the null sink's silence is exact zeros.
sox -V1 "$1" -c 1 -r 8000 -t dat - |
    awk -v level="$level" '
        /^;/ { next }
        { v = $2 < 0 ? -$2 : $2
          if (v > level) { if (first == "") first = $1; last = $1 } }
        END { if (first != "") printf "%.3f %.3f\n", first, last }'
