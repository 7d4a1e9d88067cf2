#!/bin/sh
# Instructions per call of each operation of a benchmark program's fixed-count mode
# (benchratios.h), counted by callgrind over every thread of the process; beside them the
# same without the driver layer's spinning waits (DbSpinUntil), which under callgrind, where
# threads take turns, run to their end.
#   bench/callgrind-counts.sh build/release/bin/dbdllcall_bench [calls]
set -eu
program=$1
calls=${2:-2000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
ZXBENCH_COUNT=$calls valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
    --zero-before='zxbench::counted_Run*' --dump-before='zxbench::counted_End*' \
    "$program" 2>"$out/log" >/dev/null
grep '^callgrind dump' "$out/log" | while read -r _ _ number name _; do
    number=${number%:}
    file="$out/cg.$number"
    total=$(sed -n 's/^summary: //p' "$file")
    spin=$(callgrind_annotate --inclusive=yes "$file" 2>/dev/null |
        sed -n 's/^ *\([0-9,]*\) .*DbSpinUntil(bool.*/\1/p' | tr -d , | head -n 1)
    spin=${spin:-0}
    echo "$name $((total / calls)) $(((total - spin) / calls))"
done
