# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts/test.sh and by any script it calls that runs tests: every run leaves
# its results in MIVO_TEST_LOGS, and the closing line of the test command adds them all up.
#
#   ctest_run NAME COMMAND...   COMMAND must end in a ctest call (directly, or through
#                               tests/env/with-session.sh); its output is shown and kept in
#                               NAME.log, its results in NAME.xml (ctest's JUnit file).
#   step_run NAME COMMAND...    a test that is not a ctest run (the fuzz targets, the
#                               package test): counts as one test, NAME.step holds its result;
#                               exit code 77 counts as skipped, the output's last line the reason.
# Both return the command's exit code.
: "${MIVO_TEST_LOGS:?MIVO_TEST_LOGS must name the folder of the test logs}"
export MIVO_TEST_LOGS
mkdir -p "$MIVO_TEST_LOGS"

ctest_run() {
  local name=$1 rc=0
  shift
  "$@" --output-junit "$MIVO_TEST_LOGS/$name.xml" 2>&1 | tee "$MIVO_TEST_LOGS/$name.log"
  rc=${PIPESTATUS[0]}
  return "$rc"
}

step_run() {
  local name=$1 rc=0
  shift
  "$@" 2>&1 | tee "$MIVO_TEST_LOGS/$name.out"
  rc=${PIPESTATUS[0]}
  case $rc in
    0) echo "passed $name" ;;
    77) echo "skipped $name: $(grep -v '^[[:space:]]*$' "$MIVO_TEST_LOGS/$name.out" | tail -n 1)" ;;
    *) echo "failed $name (exit code $rc)" ;;
  esac >"$MIVO_TEST_LOGS/$name.step"
  return "$rc"
}
