#!/usr/bin/env bash
# ytester against a direct run of a program with 20,000 trivial test cases
# whose output is read through a pipe. The two take turns, RUNS times each
# (default 21); prints the median wall time of each and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DYLEM_BENCH=ON -DYLEM_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ytester ytester-cases_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/ytester-cases_bench" --compare "${RUNS:-21}" "$build/bin/ytester" "$work/report.xml"
