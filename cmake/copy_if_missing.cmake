# SPDX-License-Identifier: GPL-3.0-or-later
# Copies SRC to DST unless DST exists: a set.ini the program has written is never replaced.
if(NOT EXISTS "${DST}")
  file(COPY_FILE "${SRC}" "${DST}")
endif()
