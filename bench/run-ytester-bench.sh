#!/usr/bin/env bash
# ytester against a direct run of a program with 20,000 trivial test cases.
# Prints the median wall time of each over seven runs and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DYLEM_BENCH=ON -DYLEM_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ytester ytester_cases_bench >/dev/null
prog=$build/bench/ytester_cases_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_runs() {  # command...; prints the microseconds of each of 7 runs
  for _ in 1 2 3 4 5 6 7; do
    local t0 t1
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 ))
  done
}
direct=$(time_runs "$prog" | median)
runner=$(time_runs "$build/bin/ytester" -q -o "$work/report.xml" "$prog" | median)
awk -v d="$direct" -v r="$runner" 'BEGIN {
  printf "direct run:     %.3f s\n", d / 1e6
  printf "under ytester:  %.3f s\n", r / 1e6
  printf "ratio:          %.2fx (target <= 1.3x)\n", r / d
}'
