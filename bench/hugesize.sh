#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Memory of a start with a huge stored window size, from outside the program, in the private
# desktop of tests/env/with-session.sh. Three set.ini files, each started RUNS times from a
# folder of its own, in an order that turns each run:
#
#   default   the installed data/set.ini (the floor)
#   int-max   the same with formwidth=formheight=2147483647
#   x-limit   the same with formwidth=formheight=32767
#
# While each program runs, its /proc status is read every 10 ms: VmRSS, until the main window
# is on the screen and then for 1 s more; at the end VmHWM, the kernel's peak of the whole run.
# The program is then ended (TERM).
#
#   bash tests/env/with-session.sh bash bench/hugesize.sh RUNS OUT.tsv
#   bash bench/hugesize.sh --summary OUT.tsv      # the table rows of bench/README.md
#
# Needs MIVO, SET_INI and MIVO_TITLE in the environment (bench/run.sh exports them).
set -euo pipefail

if [ "${1:-}" = --summary ]; then
    # Medians with [min-max] of VmHWM per file, and each file's difference to the floor of
    # the same run.
    awk -F'\t' '
        function sort(a, n,   i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        }
        function med(a, n) { sort(a, n); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
        NR > 1 { hwm[$1, $2] = $4; rss[$1, $2] = $3; runs[$1] = 1; files[$2] = 1 }
        END {
            for (f in files) {
                n = 0; d = 0
                for (r in runs) {
                    if (!((r, f) in hwm)) continue
                    v[++n] = hwm[r, f] / 1024; s[n] = rss[r, f] / 1024
                    if ((r, "default") in hwm) diff[++d] = (hwm[r, f] - hwm[r, "default"]) / 1024
                }
                m = med(v, n); lo = v[1]; hi = v[n]
                ms = med(s, n)
                if (d) { md = med(diff, d); dlo = diff[1]; dhi = diff[d] }
                line[f] = sprintf("| peak RSS (VmHWM), %s, MiB | %.1f [%.1f-%.1f] | %s | largest VmRSS seen %.1f MiB |", \
                    f == "default" ? "installed set.ini (floor)" : f == "int-max" ? "formwidth=formheight=2147483647" : "formwidth=formheight=32767", \
                    m, lo, hi, f == "default" ? "" : sprintf("%+.2f [%+.2f-%+.2f] MiB", md, dlo, dhi), ms)
            }
            print "| Start with a huge stored size | mivo | beside the floor of the same run | |"
            print "|---|---|---|---|"
            for (f in line) if (f == "default") print line[f]
            for (f in line) if (f == "int-max") print line[f]
            for (f in line) if (f == "x-limit") print line[f]
        }' "$2"
    exit 0
fi

runs=${1:-5}
out=${2:-/dev/stdout}
work=$(mktemp -d "${TMPDIR:-/tmp}/mivo-bench-huge.XXXXXX")
pid=""
cleanup() {
    [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The installed file with the size keys put first into its [set] section.
with_size() { sed "s/^\[set\]\r\{0,1\}\$/[set]\nformwidth=$1\nformheight=$1/" "$SET_INI"; }
files=(default int-max x-limit)
for f in "${files[@]}"; do
    mkdir -p "$work/$f"
    cp "$MIVO" "$work/$f/mivo"
done
cp "$SET_INI" "$work/default/set.ini.in"
with_size 2147483647 >"$work/int-max/set.ini.in"
with_size 32767 >"$work/x-limit/set.ini.in"
grep -q '^formwidth=2147483647' "$work/int-max/set.ini.in" || { echo "bench: no [set] in $SET_INI" >&2; exit 1; }

status() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status" 2>/dev/null; }
shown() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$MIVO_TITLE\$" 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
    done
    return 1
}

printf 'run\tfile\tmax_vmrss_kb\tvmhwm_kb\n' >"$out"
for ((run = 0; run < runs; run++)); do
    for ((k = 0; k < ${#files[@]}; k++)); do
        f=${files[(k + run) % ${#files[@]}]}
        cp "$work/$f/set.ini.in" "$work/$f/set.ini"
        (cd "$work/$f" && exec ./mivo) >"$work/$f/out.log" 2>&1 &
        pid=$!
        peak=0 seen=-1 i=0
        # Up to 10 s for the window; then 1 s (100 readings) more.
        while ((i < 1000)); do
            now=$(status "$pid" VmRSS) || true
            [ -n "$now" ] || { echo "bench: mivo ended with $f ($(tail -n 3 "$work/$f/out.log"))" >&2; exit 1; }
            ((now > peak)) && peak=$now
            if ((seen < 0)) && ((i % 5 == 0)) && shown; then seen=$i; fi
            ((seen >= 0 && i - seen >= 100)) && break
            sleep 0.01
            i=$((i + 1))
        done
        ((seen >= 0)) || { echo "bench: no window with $f" >&2; exit 1; }
        hwm=$(status "$pid" VmHWM)
        kill "$pid"
        wait "$pid" 2>/dev/null || true
        pid=""
        printf '%d\t%s\t%d\t%d\n' "$run" "$f" "$peak" "$hwm" >>"$out"
    done
done
