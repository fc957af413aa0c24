#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# record.sh OUT.wav SECONDS: records what the test desktop's null sink plays for SECONDS seconds
# (fractions allowed) into OUT.wav. Run inside with-session.sh. A caller that starts it in
# the background can wait for `pactl list short source-outputs` to show the stream before
# it makes the sound.
set -u
if [ $# -ne 2 ]; then
    echo "usage: $0 OUT.wav SECONDS" >&2
    exit 2
fi
sink=${MIVO_TEST_SINK:?run inside tests/env/with-session.sh}
timeout -s INT "$2" parec -d "$sink.monitor" --latency-msec=20 --file-format=wav "$1"
rc=$?
# The time running out is the normal end.
[ "$rc" -eq 124 ] && rc=0
exit "$rc"
