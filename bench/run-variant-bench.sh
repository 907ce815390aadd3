#!/usr/bin/env bash
# Variant values against peers measured in the same run: text parsing of a
# ~10 MB value against Python's json.loads on the same data as JSON (target:
# ratio <= 1), and serialising / deserialising a large "ay" and "a(sus)"
# against memcpy of the same bytes (target for byte arrays: ratio <= 2).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
dir=${VARIANT_BENCH_BUILD:-build-bench}
if [ ! -x "$dir/bench/variant_bench" ]; then
  bash scripts/build.sh "$dir" -DYLEM_BENCH=ON -DYLEM_TESTS=OFF >/dev/null
fi
command -v python3 >/dev/null || { echo "python3 is needed for the json.loads peer"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ours=$("$dir/bench/variant_bench" text "$work")
echo "variant text: $ours"
ours_s=$(echo "$ours" | awk '{print $2}')
json_s=$(python3 - "$work/value.json" <<'PY'
import json, sys, time
data = open(sys.argv[1]).read()
best = min((lambda t0: (json.loads(data), time.perf_counter() - t0)[1])(time.perf_counter()) for _ in range(5))
print(f"{best:.6f}")
PY
)
python3 -c "import sys; o, j = float(sys.argv[1]), float(sys.argv[2]); print(f'text parse {o*1e3:.1f} ms  json.loads {j*1e3:.1f} ms  ratio {o/j:.2f} (target <= 1)')" "$ours_s" "$json_s"
"$dir/bench/variant_bench" serial
