#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# in-slot.sh CMD [ARGS...]: runs CMD on the desktop that ctest gave this test (RESOURCE_GROUPS
# display:1, see tests/env/with-session.sh --displays): its DISPLAY, HOME, sound server and
# scratch folder. Outside ctest's hand-out CMD runs as it is, on the desktop it was given.
# tests/support/desktop_slot.h does the same for the test programs.
set -u
if [ -n "${CTEST_RESOURCE_GROUP_0_DISPLAY:-}" ] && [ -n "${MIVO_SESSION_SLOTS:-}" ]; then
    id=${CTEST_RESOURCE_GROUP_0_DISPLAY#id:}
    id=${id%%,*}
    env_file=$MIVO_SESSION_SLOTS/$id.env
    [ -r "$env_file" ] || { echo "in-slot: no desktop $id ($env_file)" >&2; exit 1; }
    while IFS='=' read -r var value; do
        export "$var=$value"
    done <"$env_file"
elif [ -n "${MIVO_DESKTOP_SLOT:-}" ] && [ -n "${MIVO_SESSION_SLOTS:-}" ]; then
    echo "in-slot: ctest gave this test no desktop: run ctest inside tests/env/with-session.sh," \
         "whose ctest hands its desktops out as resources" >&2
    exit 1
fi
unset MIVO_DESKTOP_SLOT
exec "$@"
