#!/usr/bin/env bash
# ylem-compile-schemas on 2,000 and on 20,000 generated schema sources (20 keys each:
# ranges, enums, choices, localised defaults), in one run against two floors
# on the same files: `xmllint --noout` and an expat-only parse (read each file
# and parse it with one reused parser, handlers that only count). Also its
# peak memory against the size of the file it writes.
# Targets: at most 1.5x xmllint; peak memory at most 2x the output + 16 MB.
# Medians of SCHEMA_BENCH_RUNS (21) rounds in which the commands take turns.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
# Without SCHEMA_BENCH_FILES, one run at 2,000 sources and one at 20,000.
if [ -z "${SCHEMA_BENCH_FILES:-}" ]; then
  for files in 2000 20000; do SCHEMA_BENCH_FILES=$files bash "$0"; done
  exit
fi
build=${BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DYLEM_BENCH=ON -DYLEM_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${BENCH_JOBS:-6}" --target ylem-compile-schemas expat-floor_bench >/dev/null
compiler=$PWD/$build/bin/ylem-compile-schemas
floor=$PWD/$build/bench/expat-floor_bench
command -v xmllint >/dev/null || { echo "xmllint is needed (libxml2-utils)"; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is needed for the peak memory (package time)"; exit 1; }
files=${SCHEMA_BENCH_FILES:-2000}
runs=${SCHEMA_BENCH_RUNS:-21}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src
mkdir -p "$src" "$work/out"

cat >"$src/bench.enums.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<schemalist>
  <enum id="org.bench.Level">
    <value nick="low" value="0"/>
    <value nick="medium" value="1"/>
    <value nick="high" value="2"/>
  </enum>
</schemalist>
XML

for ((f = 0; f < files; f++)); do
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n'
    printf '<schemalist gettext-domain="bench">\n'
    printf '  <schema id="org.bench.s%d" path="/org/bench/s%d/">\n' "$f" "$f"
    for ((k = 0; k < 20; k++)); do
      case $((k % 4)) in
        0) printf '    <key name="range-%d" type="i">\n      <range min="0" max="1000"/>\n      <default>%d</default>\n      <summary>A ranged number</summary>\n    </key>\n' "$k" "$k" ;;
        1) printf '    <key name="level-%d" enum="org.bench.Level">\n      <aliases><alias value="mid" target="medium"/></aliases>\n      <default>'"'"'medium'"'"'</default>\n    </key>\n' "$k" ;;
        2) printf '    <key name="mode-%d" type="s">\n      <choices>\n        <choice value="auto"/>\n        <choice value="manual"/>\n        <choice value="off"/>\n      </choices>\n      <default>'"'"'auto'"'"'</default>\n    </key>\n' "$k" ;;
        3) printf '    <key name="label-%d" type="s">\n      <default l10n="messages" context="label">'"'"'Label %d'"'"'</default>\n      <description>A localised text</description>\n    </key>\n' "$k" "$k" ;;
      esac
    done
    printf '  </schema>\n</schemalist>\n'
  } >"$src/org.bench.s$f.yschema.xml"
done

# Appends one run's wall-clock, user and system seconds to FILE (bash's own
# clock: no process of its own inside the timing).
sample() {
  local file=$1 TIMEFORMAT='%3R %3U %3S'
  shift
  { time "$@" >/dev/null 2>&1; } 2>>"$file"
}

# The median wall-clock time of the runs in FILE, or (cpu) of their user
# plus system time.
median() {
  awk -v cpu="${2:-}" '{ print cpu ? $2 + $3 : $1 }' "$1" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.6f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

"$compiler" --strict --targetdir "$work/out" "$src"  # also checks that the sources are good
# Medians over $runs rounds: one time varies by half from run to run on a
# shared machine, a median much less. The commands take turns, so that a
# change in the machine's load meets all of them alike. The previous output
# is removed before each compile (outside the timing), so every round is a
# whole compile and durable write, never a rewrite of identical bytes.
: >"$work/compiler.t"; : >"$work/dry.t"; : >"$work/xmllint.t"; : >"$work/floor.t"
for ((r = 0; r < runs; r++)); do
  rm -f "$work/out/yschemas.compiled"
  sample "$work/compiler.t" "$compiler" --strict --targetdir "$work/out" "$src"
  sample "$work/dry.t" "$compiler" --strict --dry-run "$src"
  sample "$work/xmllint.t" xmllint --noout "$src"/*.xml
  sample "$work/floor.t" "$floor" "$src"/*.xml
done
for name in compiler dry xmllint floor; do
  printf -v "${name}_time" '%s' "$(median "$work/$name.t")"
  printf -v "${name}_cpu" '%s' "$(median "$work/$name.t" cpu)"
done
output_bytes=$(wc -c <"$work/out/yschemas.compiled")
rm -f "$work/out/yschemas.compiled"
peak_kb=$(/usr/bin/time -f %M "$compiler" --strict --targetdir "$work/out" "$src" 2>&1 >/dev/null | tail -n 1)
limit_kb=$(( (2 * output_bytes + 16 * 1024 * 1024) / 1024 ))
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'sources: %d files, %d keys, %s bytes of XML\n' "$((files + 1))" "$((files * 20))" \
  "$(cat "$src"/*.xml | wc -c)"
printf 'medians of %d rounds: wall-clock time (CPU time, user + system)\n' "$runs"
printf 'ylem-compile-schemas:           %.3f s (%.3f s) (output %s bytes)\n' "$compiler_time" \
  "$compiler_cpu" "$output_bytes"
printf 'ylem-compile-schemas --dry-run: %.3f s (%.3f s) (read and check only)\n' "$dry_time" "$dry_cpu"
printf 'xmllint --noout:                %.3f s (%.3f s)\n' "$xmllint_time" "$xmllint_cpu"
printf 'expat-only parse:               %.3f s (%.3f s)\n' "$floor_time" "$floor_cpu"
printf 'ratio compiler/xmllint:     %s (target <= 1.5; CPU time %s)\n' \
  "$(ratio "$compiler_time" "$xmllint_time")" "$(ratio "$compiler_cpu" "$xmllint_cpu")"
printf 'ratio dry run/xmllint:      %s (CPU time %s)\n' "$(ratio "$dry_time" "$xmllint_time")" \
  "$(ratio "$dry_cpu" "$xmllint_cpu")"
printf 'ratio compiler/expat-only:  %s\n' "$(ratio "$compiler_time" "$floor_time")"
printf 'peak memory: %d KiB; 2x output + 16 MiB: %d KiB; ratio %s (target <= 1)\n' "$peak_kb" \
  "$limit_kb" "$(ratio "$peak_kb" "$limit_kb")"
