#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The lesson of lesson.sh with its look switches (border off and back, see-through on and
# off over the focused full-screen slide show). A known fault of a compositor skips it
# (known_faults), while lesson.sh without the switches still runs there.
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${MIVO_WAYLAND_RUN_KNOWN:-}" ]; then
  known=$(awk -v r="$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")" \
              -v c="${MIVO_WAYLAND_COMPOSITOR:-kwin}" '
    !/^#/ && $1 == r && $2 == c && $3 == "lesson_looks" { $1 = $2 = $3 = ""; sub(/^ +/, ""); print; exit }' \
    "$here/known_faults")
  if [ -n "$known" ]; then
    echo "SKIP: known fault under ${MIVO_WAYLAND_COMPOSITOR:-kwin}: $known"
    exit 77
  fi
fi
LESSON_LOOKS=1 exec bash "$here/lesson.sh"
