#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/test-summary.sh over folders of test logs as scripts/test-runs.sh leaves them: the
# closing line comes in every case, and a run that gave no summary or no results file, or a
# step without a verdict, is named and counted as failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$here/../../scripts/test-summary.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
tab=$'\t'

# A ctest run: NAME.log with ctest's summary for TOTAL tests, SKIPPED and FAILED the names
# of tests that were skipped and that failed; NAME.xml with the skip's reason.
ctest_log() {
  local folder=$1 name=$2 total=$3 skipped=$4 failed=$5 t n=0
  local nfailed=0 pct
  for t in $failed; do nfailed=$((nfailed + 1)); done
  pct=$(( (total - nfailed) * 100 / total ))
  {
    echo "Test project /src/build"
    echo "$pct% tests passed, $nfailed tests failed out of $total"
    echo
    if [ -n "$skipped" ]; then
      echo "The following tests did not run:"
      for t in $skipped; do n=$((n + 1)); echo "$tab  $n - $t (Skipped)"; done
      echo
    fi
    if [ -n "$failed" ]; then
      echo "The following tests FAILED:"
      for t in $failed; do n=$((n + 1)); echo "$tab  $n - $t (Failed)"; done
    fi
  } >"$folder/$name.log"
  {
    echo '<?xml version="1.0" encoding="UTF-8"?><testsuite>'
    for t in $skipped; do
      echo "<testcase name=\"$t\" status=\"notrun\"><skipped/><system-out>[ RUN      ] $t"
      echo "/src/t.cpp:1: Skipped"
      echo "no tray on this desktop"
      echo "[  SKIPPED ] $t (0 ms)</system-out></testcase>"
    done
    echo '</testsuite>'
  } >"$folder/$name.xml"
}

# check CASE RC CLOSING [TEXT...]: the summary of folder CASE ends with exit code RC, its last
# line is CLOSING, and each TEXT is in its output.
check() {
  local name=$1 rc_want=$2 closing=$3 out rc=0 text
  shift 3
  out=$(bash "$tool" "$dir/$name" 2>&1) || rc=$?
  if [ "$(tail -n 1 <<<"$out")" != "$closing" ]; then
    echo "FAIL $name: the last line is \"$(tail -n 1 <<<"$out")\", not \"$closing\""; failures=$((failures + 1)); return
  fi
  if [ "$rc" -ne "$rc_want" ]; then
    echo "FAIL $name: exit code $rc, not $rc_want"; failures=$((failures + 1)); return
  fi
  for text in "$@"; do
    grep -qF -- "$text" <<<"$out" || { echo "FAIL $name: no \"$text\" in:"; echo "$out"; failures=$((failures + 1)); return; }
  done
  echo "ok   $name"
}

mkdir "$dir"/{good,died,no_xml,no_log,steps,empty,mixed}

ctest_log "$dir/good" main 5 "TrayTest.Icon" ""
echo "passed fuzz" >"$dir/good/fuzz.step"
echo "skipped package: needs root to enter the Debian root: skipped" >"$dir/good/package.step"
check good 0 "tests: 5 passed, 0 failed, 2 skipped" \
  "main: TrayTest.Icon: no tray on this desktop" "package: needs root to enter the Debian root: skipped"

# A run killed before ctest's summary: only the tests' own lines.
printf 'Test project /src/build\n    Start 1: a\n1/9 Test #1: a ....   Passed    0.01 sec\n' >"$dir/died/sanitize.log"
ctest_log "$dir/died" main 3 "" ""
check died 1 "tests: 3 passed, 1 failed, 0 skipped" "sanitize: ctest gave no summary"

ctest_log "$dir/no_xml" wm-kwin 12 "" ""
rm "$dir/no_xml/wm-kwin.xml"
check no_xml 1 "tests: 12 passed, 1 failed, 0 skipped" "wm-kwin: ctest wrote no results file"

ctest_log "$dir/no_log" windows 4 "" ""
rm "$dir/no_log/windows.log"
check no_log 1 "tests: 0 passed, 1 failed, 0 skipped" "windows: the run left no output"

: >"$dir/steps/fresh-trixie.step"
echo "failed fresh-bookworm (exit code 1)" >"$dir/steps/fresh-bookworm.step"
echo "passed stray-processes" >"$dir/steps/stray-processes.step"
check steps 1 "tests: 1 passed, 2 failed, 0 skipped" "fresh-trixie: the step left no verdict" \
  "fresh-bookworm (exit code 1)"

check empty 1 "tests: 0 passed, 0 failed, 0 skipped"

ctest_log "$dir/mixed" main 10 "A.Skip B.Skip" "C.Fails"
check mixed 1 "tests: 7 passed, 1 failed, 2 skipped" "main: C.Fails" "main: B.Skip: no tray on this desktop"

[ "$failures" -eq 0 ]
