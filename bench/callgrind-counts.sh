#!/bin/sh
# Instructions per call of each operation of a benchmark program's fixed-count mode
# (benchratios.h), counted by callgrind over every thread of the process.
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
    total=$(sed -n 's/^summary: //p' "$out/cg.$number")
    echo "$name $((total / calls))"
done
