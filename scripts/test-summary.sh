#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Adds up the test runs in a folder of test logs (scripts/test-runs.sh): names every skipped
# and failed test, then prints the closing line "tests: N passed, M failed, K skipped".
# A ctest run without its summary or its results file (it died, or never started) counts as
# one failed test; the closing line comes whatever the folder holds.
# Exit code 0 when nothing failed and at least one test ran.
# Usage: test-summary.sh FOLDER
# (No "set -e": a grep that finds nothing must not end the summary before its closing line.)
set -uo pipefail
dir=${1:?usage: test-summary.sh FOLDER}
passed=0 failed=0 skipped=0
skips=() fails=()

# ctest's own verdict from its summary: "N tests failed out of M" (M leaves disabled tests
# out, counts skipped ones), then the lists of tests that did not run and that failed.
shopt -s nullglob
runs=$(for f in "$dir"/*.log "$dir"/*.xml; do basename "${f%.*}"; done | sort -u)
for run in $runs; do
  log=$dir/$run.log
  if [ ! -f "$log" ]; then
    failed=$((failed + 1))
    fails+=("$run: the run left no output ($run.log)")
    continue
  fi
  total=$(grep -o 'tests failed out of [0-9]*' "$log" | tail -n 1 | awk '{print $5}')
  if [ -z "$total" ]; then
    failed=$((failed + 1))
    fails+=("$run: ctest gave no summary (the run did not finish; its output: $log)")
    continue
  fi
  if [ ! -f "$dir/$run.xml" ]; then
    failed=$((failed + 1))
    fails+=("$run: ctest wrote no results file ($run.xml)")
  fi
  f=$(grep -o '[0-9]* tests failed out of' "$log" | tail -n 1 | awk '{print $1}')
  f=${f:-0}
  mapfile -t notrun < <(awk '/^The following tests did not run:/ {on = 1; next}
                             on && /^\t/ {print; next} {on = 0}' "$log")
  mapfile -t failing < <(awk '/^The following tests FAILED:/ {on = 1; next}
                              on && /^\t/ {print; next} {on = 0}' "$log")
  s=0 d=0
  for line in "${notrun[@]}"; do
    # "\t 12 - name (Skipped)" or "(Disabled)"
    name=$(sed -E 's/^[[:space:]]*[0-9]+ - (.*) \(([A-Za-z ]+)\)$/\1/' <<<"$line")
    kind=$(sed -E 's/^.*\(([A-Za-z ]+)\)$/\1/' <<<"$line")
    if [ "$kind" = Disabled ]; then
      d=$((d + 1)); why="disabled"
    else
      s=$((s + 1))
      why=$(perl -0777 -ne '
        BEGIN { $want = shift @ARGV }
        while (/<testcase name="([^"]*)"[^>]*>(.*?)<\/testcase>/sg) {
          next unless $1 eq $want;
          my $out = $2; $out =~ s/.*<system-out>//s; $out =~ s/<\/system-out>.*//s;
          for ($out) { s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/\x27/g; s/&amp;/&/g }
          my $why;
          # GoogleTest: the lines between "...: Skipped" and "[  SKIPPED ]".
          if ($out =~ /: Skipped\n(.*?)\n\[  SKIPPED \]/s) { $why = $1 }
          else { my @l = grep { /\S/ } split /\n/, $out; $why = $l[-1] // "" }
          $why =~ s/\s*\n\s*/; /g; print $why; last;
        }' "$name" "$dir/$run.xml" 2>/dev/null || true)
      [ -n "$why" ] || why="no reason given"
    fi
    skips+=("$run: $name: $why")
  done
  for line in "${failing[@]}"; do fails+=("$run: $(sed -E 's/^[[:space:]]*[0-9]+ - //' <<<"$line")"); done
  passed=$((passed + total - f - s))
  failed=$((failed + f))
  skipped=$((skipped + s + d))
done

for step in "$dir"/*.step; do
  verdict= rest=
  read -r verdict rest <"$step"
  case $verdict in
    passed) passed=$((passed + 1)) ;;
    skipped) skipped=$((skipped + 1)); skips+=("$rest") ;;
    failed) failed=$((failed + 1)); fails+=("$rest") ;;
    *) failed=$((failed + 1)); fails+=("$(basename "$step" .step): the step left no verdict") ;;
  esac
done

if [ ${#skips[@]} -gt 0 ]; then
  echo "skipped:"
  printf '  %s\n' "${skips[@]}"
fi
if [ ${#fails[@]} -gt 0 ]; then
  echo "failed:"
  printf '  %s\n' "${fails[@]}"
fi
echo "tests: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] && [ $((passed + skipped)) -gt 0 ]
