#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# summarize_editor.sh EDITOR.tsv: the name-list editor's table (Markdown) from the rows
# bench/editor.sh writes. Cells are medians with [min-max] over the runs; a ratio is the median
# of the runs' own ratios (each against the default file, or the floor, of the same run).
set -euo pipefail
awk '
function sortv(a, n,   i, j, t) { for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t } }
function median(key,   n, i, a, parts) {
    n = split(vals[key], parts, " ")
    for (i = 1; i <= n; i++) a[i] = parts[i] + 0
    sortv(a, n)
    lo = a[1]; hi = a[n]
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function cell(key,   m) { m = median(key); return sprintf("%.1f [%.1f-%.1f]", m, lo, hi) }
function add(key, v) { vals[key] = vals[key] " " v }
/^#/ { next }
{
    f = $1; bytes[f] = $2; run = $3
    open[f, run] = $5; rename[f, run] = $7; save[f, run] = $9; floor[f, run] = $11
    add(f SUBSEP "open", $5); add(f SUBSEP "rename", $7); add(f SUBSEP "save", $9)
    add(f SUBSEP "floor", $11); add(f SUBSEP "closed", $10)
    runs[run] = 1; files[f] = 1
}
END {
    order = "default classes-1000 classes-2500 classes-10000 names-50000 names-200000 names-500000 small-160000 small-320000"
    n = split(order, list, " ")
    for (i = 1; i <= n; i++) {
        f = list[i]
        if (!(f in files)) continue
        for (r in runs) {
            if (!((f, r) in open) || !(("default", r) in open)) continue
            add(f SUBSEP "open_ratio", open[f, r] / open["default", r])
            add(f SUBSEP "rename_ratio", rename[f, r] / rename["default", r])
            add(f SUBSEP "rename_floor", rename[f, r] / floor[f, r])
            add(f SUBSEP "save_floor", save[f, r] / floor[f, r])
        }
    }
    print "| File | size, MB | menu click to the dialog drawn, ms | x the default file | rename: Return to set.ini replaced and the dialog drawn again, ms | x the default file | x the floor | 保存 click to set.ini replaced (the second write), ms | floor (read + write + fsync + rename), ms | x the floor |"
    print "|---|---|---|---|---|---|---|---|---|---|"
    for (i = 1; i <= n; i++) {
        f = list[i]
        if (!(f in files)) continue
        printf "| %s | %.2f | %s | %.2f | %s | %.2f | %.2f | %s | %s | %.2f |\n", f, bytes[f] / 1e6, cell(f SUBSEP "open"),
            median(f SUBSEP "open_ratio"), cell(f SUBSEP "rename"), median(f SUBSEP "rename_ratio"),
            median(f SUBSEP "rename_floor"), cell(f SUBSEP "save"), cell(f SUBSEP "floor"), median(f SUBSEP "save_floor")
    }
    print ""
    print "| Growth from the smallest to the largest file: exponent of time over size | menu click | rename | 保存 | floor |"
    print "|---|---|---|---|---|"
    split("classes-1000 classes-10000 names-50000 names-500000 small-160000 small-320000", ends, " ")
    for (k = 1; k <= 5; k += 2) {
        s = ends[k]; b = ends[k + 1]
        if (!(s in files) || !(b in files)) continue
        x = log(bytes[b] / bytes[s])
        printf "| %s to %s |", s, b
        split("open rename save floor", cols, " ")
        for (c = 1; c <= 4; c++) printf " %.2f |", log(median(b SUBSEP cols[c]) / median(s SUBSEP cols[c])) / x
        printf "\n"
    }
}' "$1"

# The editor's memory (OUT.tsv.rss): the program's peak with the dialog open and filled, over
# its peak before the click, beyond what the editor takes with the default file, against 4 x
# the file's size.
if [ -s "$1.rss" ]; then
    echo
    echo "| File | size, MB | peak RSS before the click, MiB | with the editor open, MiB | growth, MiB | growth beyond the default file's, x the file's size | goal | met |"
    echo "|---|---|---|---|---|---|---|---|"
    awk '
    function sortv(a, n,   i, j, t) { for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t } }
    function med(s,   n, a, i, p) { n = split(s, p, " "); for (i = 1; i <= n; i++) a[i] = p[i] + 0; sortv(a, n); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    { b[$1] = $2; pre[$1] = pre[$1] " " $4; post[$1] = post[$1] " " $5; grow[$1] = grow[$1] " " ($5 - $4) }
    END {
        n = split("default classes-10000 names-500000 small-320000", order, " ")
        base = ("default" in b) ? med(grow["default"]) / 1024 : 0
        for (i = 1; i <= n; i++) {
            f = order[i]; if (!(f in b)) continue
            g = med(grow[f]) / 1024; x = b[f] > 0 ? (g - base) * 1048576 / b[f] : 0
            has = b[f] > 0 && f != "default"
            printf "| %s | %.2f | %.1f | %.1f | %+.1f | %s | %s | %s |\n", f, b[f] / 1e6, med(pre[f]) / 1024, med(post[f]) / 1024, g,
                (has ? sprintf("%.2f", x) : ""), (has ? "<= 4 x" : ""), (has ? ((x <= 4) ? "yes" : "**no**") : "")
        }
    }' "$1.rss"
fi
