#!/usr/bin/env bash
# ylem-compile-resources and yresource against their floors, in one run:
#  - compiling ~500 files of 200 MB (text and incompressible data), all
#    compressed="true", against gzip -9 over the same files (target <= 1.1x),
#  - the compiler's peak memory against the bundle's size (target <= 2.5x),
#  - yresource extract of a 100 MB uncompressed entry against cat of the
#    same bytes (target <= 1.5x).
# Prints the best of RUNS (default 3) wall times of each and the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
runs=${RUNS:-3}
cmake -S . -B "$build" -G Ninja -DYLEM_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ylem-compile-resources yresource >/dev/null
bin=$PWD/$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tree: 250 text files and 250 random ones of 400 KiB each.
mkdir -p "$work/tree/text" "$work/tree/data"
seq 1 400000 | awk '{ printf "%d: the %s brown fox %x jumps over %d lazy dogs\n", $1, ($1 % 7 ? "quick" : "slow"), $1 * 2654435761 % 65536, $1 % 97 }' \
  > "$work/corpus.txt"
corpus_size=$(stat -c %s "$work/corpus.txt")
spec=$work/bench.yresource.xml
{
  echo '<yresources><yresource prefix="/bench">'
  for i in $(seq 0 249); do
    dd if="$work/corpus.txt" of="$work/tree/text/t$i.txt" iflag=skip_bytes,count_bytes \
      skip=$(( (i * 76543) % (corpus_size - 409600) )) count=409600 status=none
    echo "<file compressed=\"true\">text/t$i.txt</file>"
  done
  openssl rand -out "$work/random.bin" $(( 250 * 409600 ))
  split -b 409600 -d -a 3 "$work/random.bin" "$work/tree/data/r"
  rm "$work/random.bin"
  for f in "$work"/tree/data/r*; do
    echo "<file compressed=\"true\">data/$(basename "$f")</file>"
  done
  echo '</yresource></yresources>'
} > "$spec"
files=$(cd "$work/tree" && ls text/* data/*)
total=$(cd "$work/tree" && cat $files | wc -c)

best() {  # command...; prints the best wall time of $runs runs in microseconds
  local best=0
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    local t=$(( (t1 - t0) / 1000 ))
    if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

compile() { (cd "$work/tree" && "$bin/ylem-compile-resources" --target="$work/bench.yresource" "$spec"); }
gzip_all() { (cd "$work/tree" && gzip -9 -c $files > "$work/all.gz"); }
compiler_time=$(best compile)
gzip_time=$(best gzip_all)
bundle_size=$(stat -c %s "$work/bench.yresource")
peak_kb=$( (cd "$work/tree" && /usr/bin/time -f '%M' "$bin/ylem-compile-resources" \
  --target="$work/bench.yresource" "$spec") 2>&1 >/dev/null | tail -n 1)

# Extraction: one 100 MB uncompressed entry.
mkdir -p "$work/big"
openssl rand -out "$work/big/big.bin" $(( 100 * 1024 * 1024 ))
echo '<yresources><yresource><file>big.bin</file></yresource></yresources>' > "$work/big.xml"
(cd "$work/big" && "$bin/ylem-compile-resources" --target="$work/big.yresource" "$work/big.xml")
"$bin/yresource" extract "$work/big.yresource" /big.bin | cmp - "$work/big/big.bin"
extract() { "$bin/yresource" extract "$work/big.yresource" /big.bin > "$work/out.bin"; }
cat_big() { cat "$work/big/big.bin" > "$work/out.bin"; }
extract_time=$(best extract)
cat_time=$(best cat_big)

awk -v n="$(echo "$files" | wc -l)" -v total="$total" -v c="$compiler_time" -v g="$gzip_time" \
    -v bundle="$bundle_size" -v peak="$peak_kb" -v e="$extract_time" -v k="$cat_time" 'BEGIN {
  printf "tree:                    %d files, %.1f MB\n", n, total / 1e6
  printf "ylem-compile-resources:  %.3f s\n", c / 1e6
  printf "gzip -9 (same files):    %.3f s\n", g / 1e6
  printf "time ratio:              %.2fx (target <= 1.1x)\n", c / g
  printf "bundle:                  %.1f MB\n", bundle / 1e6
  printf "compiler peak memory:    %.1f MB\n", peak * 1024 / 1e6
  printf "memory ratio:            %.2fx of the bundle (target <= 2.5x)\n", peak * 1024 / bundle
  printf "yresource extract:       %.3f s (100 MiB uncompressed entry)\n", e / 1e6
  printf "cat of the same bytes:   %.3f s\n", k / 1e6
  printf "extract ratio:           %.2fx (target <= 1.5x)\n", e / k
}'
