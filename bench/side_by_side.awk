# The medians of a benchmark's rounds, side by side, with each column's ratio to the first.
# Input lines: "COLUMN METRIC VALUE", one a measure of a round; -v order="COLUMN ..." gives the columns in
# their order (the first is the one the others are measured against). Used by window_bench.sh,
# looks_bench.sh and wayland_bench.sh.
{ values[$1 "," $2] = values[$1 "," $2] " " $3; if (!($2 in seen)) { seen[$2] = 1; metrics[++n] = $2 } }
function median(list,   a, k, i, j, t) {
    k = split(list, a, " ")
    for (i = 1; i <= k; ++i) for (j = i + 1; j <= k; ++j) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
}
END {
    count = split(order, names, " ")
    printf "%-22s", "median"
    for (i = 1; i <= count; ++i) printf " %20s", names[i]
    printf "\n"
    for (m = 1; m <= n; ++m) {
        printf "%-22s", metrics[m]
        base = median(values[names[1] "," metrics[m]])
        for (i = 1; i <= count; ++i) {
            v = median(values[names[i] "," metrics[m]])
            if (i == 1) printf " %20.4g", v
            else printf " %12.4g (x%.2f)", v, base != 0 ? v / base : 0
        }
        printf "\n"
    }
}
