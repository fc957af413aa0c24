#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# summarize.sh RAW PROBE: the table of figures from the raw measurements in RAW (as
# bench/desktop.sh and settings_scale write them), in Markdown. Each cell is the median
# with the spread [min-max] over the runs; ratios are the program's over the reference's.
set -euo pipefail
raw=$1
probe=$2

# stat FIELD < numbers: one figure of probe stats (median, min, max, q1, q3, p99, n).
stat() { "$probe" stats 99 | awk -v f="$1" '$1 == f {print $2}'; }
# cell < numbers: "median [min-max]" with PREC decimals.
cell() {
    local s
    s=$("$probe" stats)
    awk -v p="${1:-1}" '{v[$1] = $2} END {
        if (v["n"] == 0) { print "-"; exit }
        if (v["min"] == v["max"]) printf "%.*f\n", p, v["median"];
        else printf "%.*f [%.*f-%.*f]\n", p, v["median"], p, v["min"], p, v["max"] }' <<<"$s"
}
med() { stat median; }
col() { awk -F'\t' -v prog="$1" -v c="$2" '$2 == prog {print $c}'; }
# per_run FILE PROG COL: the median of COL for PROG in each run, one line per run.
per_run() {
    local run
    for run in $(cut -f1 "$1" | sort -un); do
        awk -F'\t' -v r="$run" -v prog="$2" -v c="$3" '$1 == r && $2 == prog {print $c}' "$1" | med
    done
}
# paired A B: A[i] / B[i] for two columns of numbers given as files.
paired_ratio() { paste "$1" "$2" | awk '$2 > 0 {printf "%.4f\n", $1 / $2}'; }
paired_diff() { paste "$1" "$2" | awk '{printf "%.4f\n", $1 - $2}'; }
met() { if awk "BEGIN {exit !($1)}"; then echo "yes"; else echo "**no**"; fi; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "| Figure | mivo | reference | ratio or difference | goal | met |"
echo "|---|---|---|---|---|---|"

if [ -s "$raw/startup.tsv" ]; then
    f=$raw/startup.tsv
    per_run "$f" mivo 3 >"$tmp/m"
    per_run "$f" ref 3 >"$tmp/r"
    paired_ratio "$tmp/m" "$tmp/r" >"$tmp/ratio"
    echo "| start-up to first paint, ms | $(col mivo 3 <"$f" | cell) | $(col ref 3 <"$f" | cell) |" \
        "$(cell 2 <"$tmp/ratio") x | <= 1.1 x | $(met "$(med <"$tmp/ratio") <= 1.1") |"
    per_run "$f" mivo 4 >"$tmp/m"
    per_run "$f" ref 4 >"$tmp/r"
    paired_ratio "$tmp/m" "$tmp/r" >"$tmp/ratio"
    echo "| CPU time to first paint, ms | $(col mivo 4 <"$f" | cell) | $(col ref 4 <"$f" | cell) |" \
        "$(cell 2 <"$tmp/ratio") x | (for the cause) | |"
    per_run "$f" mivo 5 >"$tmp/m"
    per_run "$f" ref 5 >"$tmp/r"
    paired_diff "$tmp/m" "$tmp/r" | awk '{printf "%.3f\n", $1 / 1024}' >"$tmp/diff"
    echo "| peak RSS (VmHWM) after start-up, MiB | $(col mivo 5 <"$f" | awk '{print $1 / 1024}' | cell) |" \
        "$(col ref 5 <"$f" | awk '{print $1 / 1024}' | cell) | +$(cell 2 <"$tmp/diff") MiB |" \
        "<= +3 MiB | $(met "$(med <"$tmp/diff") <= 3") |"
fi

if [ -s "$raw/idle.tsv" ]; then
    f=$raw/idle.tsv
    secs=$(head -n 1 "$f" | cut -f3)
    echo "| idle ${secs} s, no timer: wake-ups (all threads) | $(col mivo 4 <"$f" | cell 0) |" \
        "$(col ref 4 <"$f" | cell 0) | $(paste <(per_run "$f" mivo 4) <(per_run "$f" ref 4) |
            awk '{print $1 - $2}' | cell 0) | none from timers | |"
    echo "| idle ${secs} s, no timer: wake-ups of the main (timer) thread | $(col mivo 5 <"$f" | cell 0) |" \
        "$(col ref 5 <"$f" | cell 0) | $(paste <(per_run "$f" mivo 5) <(per_run "$f" ref 5) |
            awk '{print $1 - $2}' | cell 0) | 0 | $(met "$(col mivo 5 <"$f" | stat max) == 0") |"
    echo "| idle ${secs} s, no timer: CPU, ms | $(col mivo 6 <"$f" | awk '{print $1 / 1e6}' | cell 3) |" \
        "$(col ref 6 <"$f" | awk '{print $1 / 1e6}' | cell 3) |" \
        "$(paste <(per_run "$f" mivo 6) <(per_run "$f" ref 6) | awk '{print ($1 - $2) / 1e6}' | cell 3) ms |" \
        "<= the reference | $(met "$(col mivo 6 <"$f" | med) <= $(col ref 6 <"$f" | med)") |"
fi

if [ -s "$raw/clock.tsv" ]; then
    f=$raw/clock.tsv
    awk -F'\t' '$2 == "mivo" {print $4 / $3}' "$f" >"$tmp/m"
    awk -F'\t' '$2 == "ref" {print $4 / $3}' "$f" >"$tmp/r"
    awk -F'\t' '$2 == "mivo" {print $5 / $3}' "$f" >"$tmp/mm"
    awk -F'\t' '$2 == "ref" {print $5 / $3}' "$f" >"$tmp/rm"
    bare=-
    [ -s "$raw/idle.tsv" ] && bare=$(awk -F'\t' '$2 == "ref" {print $4 / $3}' "$raw/idle.tsv" | cell 3)
    echo "| clock shown: wake-ups per second (all threads) | $(cell 2 <"$tmp/m") |" \
        "bare idle $bare; bare 1 s clock $(cell 2 <"$tmp/r") | $(paired_ratio "$tmp/m" "$tmp/r" | cell 2) x the clock |" \
        "one a second | |"
    echo "| clock shown: wake-ups per second of the main (timer) thread | $(cell 2 <"$tmp/mm") |" \
        "bare 1 s clock $(cell 2 <"$tmp/rm") | $(paired_ratio "$tmp/mm" "$tmp/rm" | cell 2) x | | |"
    # Sleeps of the main thread: the timer's wake-up and the repaint's wait for the X server;
    # preemptions (the involuntary switches above) depend on what else the machine runs.
    awk -F'\t' '$2 == "mivo" {print $8 / $3}' "$f" >"$tmp/ms"
    awk -F'\t' '$2 == "ref" {print $8 / $3}' "$f" >"$tmp/rs"
    echo "| clock shown: sleeps per second of the main thread (voluntary switches) | $(cell 2 <"$tmp/ms") |" \
        "bare 1 s clock $(cell 2 <"$tmp/rs") | $(paired_ratio "$tmp/ms" "$tmp/rs" | cell 2) x |" \
        "no more than the bare clock | $(met "$(med <"$tmp/ms") <= $(med <"$tmp/rs") + 0.1") |"
    echo "| clock shown: CPU per second, ms | $(awk -F'\t' '$2 == "mivo" {print $6 / 1e6 / $3}' "$f" | cell 3) |" \
        "bare 1 s clock $(awk -F'\t' '$2 == "ref" {print $6 / 1e6 / $3}' "$f" | cell 3) |" \
        "$(paired_ratio <(awk -F'\t' '$2 == "mivo" {print $6}' "$f") <(awk -F'\t' '$2 == "ref" {print $6}' "$f") | cell 2) x | | |"
fi

if compgen -G "$raw/hotkey/*.txt" >/dev/null; then
    for prog in mivo ref; do
        : >"$tmp/$prog.p99"
        : >"$tmp/$prog.all"
        for file in "$raw"/hotkey/*."$prog".txt; do
            grep -v timeout "$file" | stat p99 >>"$tmp/$prog.p99"
            grep -v timeout "$file" >>"$tmp/$prog.all"
        done
    done
    timeouts=$(cat "$raw"/hotkey/*.mivo.txt | grep -c timeout || true)
    echo "| hotkey press to repaint, ms, p99 of $(wc -l <"$tmp/mivo.all") presses (runs' p99) | $(stat p99 <"$tmp/mivo.all" |
        awk '{printf "%.2f", $1}') ($(cell 2 <"$tmp/mivo.p99")) | $(stat p99 <"$tmp/ref.all" | awk '{printf "%.2f", $1}')" \
        "($(cell 2 <"$tmp/ref.p99")) | $(paired_ratio "$tmp/mivo.p99" "$tmp/ref.p99" | cell 2) x |" \
        "<= the reference's p99 | $(met "$(stat p99 <"$tmp/mivo.all") <= $(stat p99 <"$tmp/ref.all") && $timeouts == 0") |"
    over() { awk -v l="$1" '$1 > l' | wc -l; }
    echo "| hotkey presses over 6 ms / over 16 ms | $(over 6 <"$tmp/mivo.all") / $(over 16 <"$tmp/mivo.all") |" \
        "$(over 6 <"$tmp/ref.all") / $(over 16 <"$tmp/ref.all") | | | |"
    echo "| hotkey press to repaint, ms, median | $(cell 2 <"$tmp/mivo.all") | $(cell 2 <"$tmp/ref.all") |" \
        "$(awk -v a="$(med <"$tmp/mivo.all")" -v b="$(med <"$tmp/ref.all")" 'BEGIN {printf "%.2f", a / b}') x |" \
        "| ${timeouts} presses without a repaint |"
fi

# The start with large files, against the start with the installed file in the same runs.
if [ -s "$raw/bigstart.tsv" ]; then
    f=$raw/bigstart.tsv
    # per_shape SHAPE BYTES COL: the median of COL in each run for one file.
    per_shape() {
        local run
        for run in $(cut -f1 "$f" | sort -un); do
            awk -F'\t' -v r="$run" -v k="$1" -v b="$2" -v c="$3" '$1 == r && $2 == k && $3 == b {print $c}' "$f" | med
        done
    }
    per_shape default 0 4 >"$tmp/d.ms"
    per_shape default 0 6 >"$tmp/d.kb"
    echo "| launch to first paint, installed set.ini, ms (the floor of the rows below) | $(cell <"$tmp/d.ms") | | | | |"
    for kind in classes names names936 small; do
        sizes=$(awk -F'\t' -v k="$kind" '$2 == k {print $3}' "$f" | sort -un)
        [ -n "$sizes" ] || continue
        small=$(head -n 1 <<<"$sizes")
        big=$(tail -n 1 <<<"$sizes")
        goal=1.3
        [ "$kind" = names ] && goal=2
        for bytes in $sizes; do
            per_shape "$kind" "$bytes" 4 >"$tmp/k.ms"
            per_shape "$kind" "$bytes" 6 >"$tmp/k.kb"
            paired_ratio "$tmp/k.ms" "$tmp/d.ms" >"$tmp/ratio"
            paired_diff "$tmp/k.ms" "$tmp/d.ms" >"$tmp/extra.$kind.$bytes"
            paired_diff "$tmp/k.kb" "$tmp/d.kb" | awk '{printf "%.3f\n", $1 / 1024}' >"$tmp/rss"
            mb=$(awk -v b="$bytes" 'BEGIN {printf "%.1f", b / 1e6}')
            limit=$(awk -v b="$bytes" 'BEGIN {printf "%.2f", 2 * b / 1048576}')
            g="" m="" gr="" mr=""
            if [ "$bytes" = "$big" ]; then
                g="<= $goal x" m=$(met "$(med <"$tmp/ratio") <= $goal")
                gr="<= +$limit MiB (2 x the file)" mr=$(met "$(med <"$tmp/rss") <= $limit")
            fi
            echo "| launch to first paint, $kind file of $mb MB, ms | $(cell <"$tmp/k.ms") | $(cell <"$tmp/d.ms") |" \
                "$(cell 2 <"$tmp/ratio") x | $g | $m |"
            echo "| peak RSS, $kind file of $mb MB, over the installed file's, MiB | $(cell 2 <"$tmp/rss") | | | $gr | $mr |"
        done
        [ "$small" = "$big" ] && continue  # one size: no growth
        exponent=$(awk -v ts="$(med <"$tmp/extra.$kind.$small")" -v tb="$(med <"$tmp/extra.$kind.$big")" \
            -v s="$small" -v b="$big" 'BEGIN { if (ts <= 0 || tb <= 0) print "-"; else printf "%.2f", log(tb / ts) / log(b / s) }')
        extras=$(for bytes in $sizes; do med <"$tmp/extra.$kind.$bytes"; done | awk '{printf "%s%+.1f", (NR > 1 ? ", " : ""), $1}')
        echo "| launch growth with size ($kind): exponent of the time over the installed file's, $(awk -v s="$small" -v b="$big" \
            'BEGIN {printf "%.1f to %.1f MB", s / 1e6, b / 1e6}') (extra ms at each size: $extras) | $exponent | 1 = linear | |" \
            "(the start's work below) | |"
    done
fi

# The start's work on the same files in a fresh process each time (settings_scale --start).
if [ -s "$raw/bigstart-work.tsv" ]; then
    f=$raw/bigstart-work.tsv
    sel() { awk -F'\t' -v k="$1" -v b="$2" -v c="$3" '$2 == k && $3 == b {print $c}' "$f"; }
    both() { awk -F'\t' -v k="$1" -v b="$2" '$2 == k && $3 == b {print $4 + $5}' "$f"; }
    d_both=$(both default 0 | med)
    d_alone=$(sel default 0 6 | med)
    echo "| the start's work, installed set.ini, fresh process: early read / main thread after it / main thread with no early read, ms |" \
        "$(sel default 0 4 | cell 2) / $(sel default 0 5 | cell 2) / $(sel default 0 6 | cell 2) | | | | |"
    for kind in classes names names936 small; do
        sizes=$(awk -F'\t' -v k="$kind" '$2 == k {print $3}' "$f" | sort -un)
        [ -n "$sizes" ] || continue
        for bytes in $sizes; do
            echo "| the start's work, $kind file of $(awk -v b="$bytes" 'BEGIN {printf "%.1f", b / 1e6}') MB: early read / main" \
                "thread after it / main thread with no early read, ms | $(sel "$kind" "$bytes" 4 | cell 2) /" \
                "$(sel "$kind" "$bytes" 5 | cell 2) / $(sel "$kind" "$bytes" 6 | cell 2) | | | | |"
        done
        small=$(head -n 1 <<<"$sizes")
        big=$(tail -n 1 <<<"$sizes")
        [ "$small" = "$big" ] && continue
        grow() {  # grow SMALL_MEDIAN BIG_MEDIAN FLOOR: exponent of the time over the floor's
            awk -v ts="$1" -v tb="$2" -v d="$3" -v s="$small" -v b="$big" \
                'BEGIN { if (ts - d <= 0 || tb - d <= 0) print "-"; else printf "%.2f", log((tb - d) / (ts - d)) / log(b / s) }'
        }
        e_both=$(grow "$(both "$kind" "$small" | med)" "$(both "$kind" "$big" | med)" "$d_both")
        e_alone=$(grow "$(sel "$kind" "$small" 6 | med)" "$(sel "$kind" "$big" 6 | med)" "$d_alone")
        echo "| growth of the start's work with size ($kind), $(awk -v s="$small" -v b="$big" \
            'BEGIN {printf "%.1f to %.1f MB", s / 1e6, b / 1e6}'): exponent of early read + main thread (of the" \
            "main thread with no early read) over the installed file's | $e_both ($e_alone) | 1 = linear | |" \
            "linear (<= 1.15) | $( [ "$e_both" = - ] && echo "-" || met "$e_both <= 1.15") |"
    done
fi

if [ -s "$raw/detection.tsv" ]; then
    awk -F'\t' '$1 == "detection" {
        printf "| encoding of %s short %s files (%s; %s) | %s | | | 0 | %s |\n", substr($4, 7), $3, $2, $5, $6,
            ($6 == "misread 0" ? "yes" : "**no**") }' "$raw/detection.tsv"
fi

# Ticks against their marks: each mark takes the first paint within 100 ms of it.
marks() {  # MARKS... < paint times; prints "mark deviation" per mark found, "mark missing" else
    awk -v marks="$*" 'BEGIN {n = split(marks, m, " ")} {t[++k] = $1}
        END { j = 1
              for (i = 1; i <= n; ++i) {
                  while (j <= k && t[j] < m[i] - 100) ++j
                  if (j <= k && t[j] < m[i] + 100) { printf "%s %.3f\n", m[i], t[j] - m[i]; ++j }
                  else printf "%s missing\n", m[i] } }'
}

if [ -s "$raw/flash.tsv" ]; then
    for prog in mivo ref; do
        : >"$tmp/$prog.flash"
        for key in $(awk -F'\t' -v p="$prog" '$2 == p {print $1 "." $3}' "$raw/flash.tsv" | sort -u); do
            awk -F'\t' -v p="$prog" -v k="$key" '$2 == p && $1 "." $3 == k {print $4}' "$raw/flash.tsv" |
                marks 200 400 600 800 1000 >>"$tmp/$prog.flash"
        done
    done
    missing=$(grep -c missing "$tmp/mivo.flash" || true)
    absdev() { grep -v missing "$1" | awk '{print ($2 < 0 ? -$2 : $2)}'; }
    echo "| flash ticks after an F4 press, ms from the 200/400/600/800/1000 marks, max (median) of" \
        "$(grep -vc missing "$tmp/mivo.flash") ticks | $(absdev "$tmp/mivo.flash" | stat max | awk '{printf "%.2f", $1}')" \
        "($(grep -v missing "$tmp/mivo.flash" | awk '{print $2}' | med | awk '{printf "%.2f", $1}')) |" \
        "$(absdev "$tmp/ref.flash" | stat max | awk '{printf "%.2f", $1}')" \
        "($(grep -v missing "$tmp/ref.flash" | awk '{print $2}' | med | awk '{printf "%.2f", $1}')) |" \
        "$(awk -v a="$(absdev "$tmp/mivo.flash" | stat max)" -v b="$(absdev "$tmp/ref.flash" | stat max)" \
            'BEGIN {printf "%.2f", a / b}') x | within 5 ms |" \
        "$(met "$(absdev "$tmp/mivo.flash" | stat max) <= 5 && $missing == 0") |"
    echo "| flash ticks, p99 of the deviation, ms | $(absdev "$tmp/mivo.flash" | stat p99 | awk '{printf "%.2f", $1}') |" \
        "$(absdev "$tmp/ref.flash" | stat p99 | awk '{printf "%.2f", $1}') | | | $missing ticks missing |"
fi

if compgen -G "$raw/countdown.*.txt" >/dev/null; then
    seconds=$(seq 1000 1000 60000 | tr '\n' ' ')
    for prog in mivo ref; do
        : >"$tmp/$prog.end"
        : >"$tmp/$prog.ticks"
        for file in "$raw"/countdown.*."$prog".txt; do
            marks $seconds <"$file" >"$tmp/one"
            awk '$1 == 60000 {print $2}' "$tmp/one" >>"$tmp/$prog.end"
            awk '$1 < 60000 && $2 != "missing" {print ($2 < 0 ? -$2 : $2)}' "$tmp/one" >>"$tmp/$prog.ticks"
        done
    done
    worst() { awk '$1 == "missing" {print 1e9; next} {print ($1 < 0 ? -$1 : $1)}' "$1" | stat max; }
    echo "| countdown end (\"ready\") after F6, ms from 60 s, worst of $(wc -l <"$tmp/mivo.end") runs" \
        "| $(worst "$tmp/mivo.end" | awk '{printf "%.2f", $1}') ($(grep -v missing "$tmp/mivo.end" | cell 2)) |" \
        "$(worst "$tmp/ref.end" | awk '{printf "%.2f", $1}') ($(grep -v missing "$tmp/ref.end" | cell 2)) |" \
        "$(awk -v a="$(worst "$tmp/mivo.end")" -v b="$(worst "$tmp/ref.end")" 'BEGIN {printf "%.2f", a / b}') x |" \
        "within 20 ms | $(met "$(worst "$tmp/mivo.end") <= 20") |"
    echo "| countdown's repaints each second, ms from the marks, max (p99) | $(stat max <"$tmp/mivo.ticks" |
        awk '{printf "%.2f", $1}') ($(stat p99 <"$tmp/mivo.ticks" | awk '{printf "%.2f", $1}')) |" \
        "$(stat max <"$tmp/ref.ticks" | awk '{printf "%.2f", $1}') ($(stat p99 <"$tmp/ref.ticks" | awk '{printf "%.2f", $1}')) | | | |"
fi

if [ -s "$raw/scale.tsv" ]; then
    f=$raw/scale.tsv
    for kind in classes names; do
        sizes=$(awk -v k="$kind" '$1 == k {print $4}' "$f" | sort -un)
        for bytes in $sizes; do
            sel() { awk -v k="$kind" -v b="$bytes" -v c="$1" '$1 == k && $4 == b {print $c}' "$f"; }
            label=$(awk -v k="$kind" -v b="$bytes" '$1 == k && $4 == b {
                printf "%s %s of %s names, %.1f MB", $2, ($2 == 1 ? "class" : "classes"), $3, $4 / 1e6; exit}' "$f")
            total=$(paste <(sel 6) <(sel 7) | awk '{print $1 + $2}' | med)
            floor=$(sel 8 | med)
            goal="linear |"
            [ "$bytes" -ge 4500000 ] &&
                goal="each <= 100 ms | $(met "$(sel 6 | med) <= 100 && $(sel 7 | med) <= 100")"
            echo "| set.ini $label: start-up read / editor save, ms | $(sel 6 | cell 1) / $(sel 7 | cell 1) |" \
                "floor (read + durable write) $(sel 8 | cell 1) |" \
                "$(awk -v a="$total" -v b="$floor" 'BEGIN {printf "%.1f", a / b}') x the floor (both) | $goal |"
        done
        small=$(echo "$sizes" | head -n 1)
        big=$(echo "$sizes" | tail -n 1)
        t() { awk -v k="$kind" -v b="$1" '$1 == k && $4 == b {print $6 + $7}' "$f" | med; }
        exponent=$(awk -v ts="$(t "$small")" -v tb="$(t "$big")" -v s="$small" -v b="$big" \
            'BEGIN {printf "%.2f", log(tb / ts) / log(b / s)}')
        echo "| set.ini growth with size ($kind): exponent of time over size, $(awk -v s="$small" -v b="$big" \
            'BEGIN {printf "%.1f to %.1f MB", s / 1e6, b / 1e6}') | $exponent | 1 = linear | | linear (<= 1.15) |" \
            "$(met "$exponent <= 1.15") |"
    done
fi
