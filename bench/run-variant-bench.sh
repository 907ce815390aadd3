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

# Alternate the two a few rounds and keep each one's best, so a busy
# machine slows both alike.
rounds=${VARIANT_BENCH_ROUNDS:-3}
ours_s=1e9
json_s=1e9
for ((r = 0; r < rounds; r++)); do
  ours=$("$dir/bench/variant_bench" text "$work")
  [ "$r" -eq 0 ] && echo "variant text: $ours"
  o=$(echo "$ours" | awk '{print $2}')
  j=$(python3 - "$work/value.json" <<'PY'
import json, sys, time
data = open(sys.argv[1]).read()
best = min((lambda t0: (json.loads(data), time.perf_counter() - t0)[1])(time.perf_counter()) for _ in range(5))
print(f"{best:.6f}")
PY
)
  ours_s=$(python3 -c "print(min($ours_s, $o))")
  json_s=$(python3 -c "print(min($json_s, $j))")
done
python3 -c "import sys; o, j = float(sys.argv[1]), float(sys.argv[2]); print(f'text parse {o*1e3:.1f} ms  json.loads {j*1e3:.1f} ms  ratio {o/j:.2f} (target <= 1)')" "$ours_s" "$json_s"
"$dir/bench/variant_bench" serial
