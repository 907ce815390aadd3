#!/usr/bin/env bash
# Times ylem-compile-schemas against `xmllint --noout` on the same 2,000
# generated schema sources (20 keys each: ranges, enums, choices, localised
# defaults) and prints the ratio. Target: ratio <= 1.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
[ -x build/bin/ylem-compile-schemas ] || bash scripts/build.sh build
compiler=$PWD/build/bin/ylem-compile-schemas
command -v xmllint >/dev/null || { echo "xmllint is needed (libxml2-utils)"; exit 1; }
files=${SCHEMA_BENCH_FILES:-2000}
runs=${SCHEMA_BENCH_RUNS:-7}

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

# Wall-clock seconds of one run.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

"$compiler" --strict --targetdir "$work/out" "$src"  # also checks that the sources are good
# Best of $runs; the three commands take turns, so that a change in the
# machine's load meets all of them alike.
compiler_time= dry_time= xmllint_time=
for ((r = 0; r < runs; r++)); do
  compiler_time=$(min "$compiler_time" "$(timed "$compiler" --strict --targetdir "$work/out" "$src")")
  dry_time=$(min "$dry_time" "$(timed "$compiler" --strict --dry-run "$src")")
  xmllint_time=$(min "$xmllint_time" "$(timed xmllint --noout "$src"/*.xml)")
done
printf 'sources: %d files, %d keys, %s bytes of XML\n' "$((files + 1))" "$((files * 20))" \
  "$(cat "$src"/*.xml | wc -c)"
printf 'ylem-compile-schemas: %.3f s (output %s bytes)\n' "$compiler_time" \
  "$(wc -c <"$work/out/yschemas.compiled")"
printf 'ylem-compile-schemas --dry-run: %.3f s (read and check only)\n' "$dry_time"
printf 'xmllint --noout:      %.3f s\n' "$xmllint_time"
printf 'ratio dry run/xmllint:  %.2f\n' \
  "$(awk -v a="$dry_time" -v b="$xmllint_time" 'BEGIN { printf "%.6f", a / b }')"
printf 'ratio compiler/xmllint: %.2f (target <= 1)\n' \
  "$(awk -v a="$compiler_time" -v b="$xmllint_time" 'BEGIN { printf "%.6f", a / b }')"
