#!/usr/bin/env bash
# ylem-compile-resources and yresource against their floors, in one run:
#  - compiling 500 files of 200 MB (text and incompressible data), all
#    compressed="true", against a C zlib level-9 floor that reads and
#    compresses the same files and writes nothing (target <= 1.10x),
#  - the compiler's peak memory against the bundle's size (target <= 0.5x),
#  - the compiler on 5,000 and 20,000 files in one directory (target: 20k
#    at most 5x the time of 5k), and on the 20,000 against a program that
#    only reads the same files whole, in the same order (<= 2.0x),
#  - yresource list of 50,000 entries against cat of the listing (<= 3x),
#  - yresource extract of a 100 MB stored entry against cat of the same
#    bytes, and of a compressed one against inflating the same zlib stream
#    in 64 KiB steps (each <= 1.05x), peak memory of both under 16 MB.
# The commands compared take turns, round after round, so that a change in
# the machine's load falls on both; each figure is the median of its rounds
# and each ratio a ratio of medians. Rounds: COMPILE_ROUNDS (default 3),
# LIST_ROUNDS (21), EXTRACT_ROUNDS (9).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
compile_rounds=${COMPILE_ROUNDS:-3}
list_rounds=${LIST_ROUNDS:-21}
extract_rounds=${EXTRACT_ROUNDS:-9}
cmake -S . -B "$build" -G Ninja -DYLEM_TESTS=OFF -DYLEM_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ylem-compile-resources yresource zlib-floor_bench >/dev/null
bin=$PWD/$build/bin
floor=$PWD/$build/bench/zlib-floor_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# race ROUNDS BEFORE VAR COMMAND [VAR COMMAND...]: the commands take turns,
# ROUNDS times, in reverse order every other round (so none always follows
# the same one); BEFORE (untimed, ":" for nothing) runs before every timed
# command. Sets each VAR to the median wall time of its command in
# microseconds.
race() {
  local rounds=$1 before=$2
  shift 2
  local -a names=() commands=()
  while [ $# -gt 0 ]; do names+=("$1"); commands+=("$2"); shift 2; done
  local -A times=()
  local round i t0 t1 order
  for round in $(seq "$rounds"); do
    order=$(seq 0 $(( ${#commands[@]} - 1 )))
    if [ $(( round % 2 )) -eq 0 ]; then order=$(echo "$order" | tac); fi
    for i in $order; do
      $before
      # The shell's own clock: no process of its own inside the timing.
      t0=${EPOCHREALTIME/[.,]/}; ${commands[$i]} >/dev/null 2>&1; t1=${EPOCHREALTIME/[.,]/}
      times[$i]+="$(( t1 - t0 )) "
    done
  done
  for i in "${!names[@]}"; do
    printf -v "${names[$i]}" '%s' "$(echo ${times[$i]} | tr ' ' '\n' | sort -n |
      awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }')"
  done
}
peak_kb() {  # command...; peak resident memory in KiB
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
}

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

compile() { (cd "$work/tree" && "$bin/ylem-compile-resources" --target="$work/bench.yresource" "$spec"); }
zlib_floor() { (cd "$work/tree" && "$floor" deflate $files); }
race "$compile_rounds" : compiler_time compile floor_time zlib_floor
bundle_size=$(stat -c %s "$work/bench.yresource")
compiler_peak=$(cd "$work/tree" && peak_kb "$bin/ylem-compile-resources" \
  --target="$work/bench.yresource" "$spec")

# Many files in one directory.
flat() {  # N: makes flatN/ with N small files and its resource file
  local n=$1 dir=$work/flat$1
  mkdir -p "$dir/f"
  awk -v n="$n" -v dir="$dir" 'BEGIN {
    print "<yresources><yresource prefix=\"/flat\">" > (dir "/spec.xml")
    for (i = 0; i < n; i++) {
      f = sprintf("f/%07d.txt", (i * 7919) % n)
      printf "file %d\n", i > (dir "/" f); close(dir "/" f)
      print "<file>" f "</file>" > (dir "/spec.xml")
      print f > (dir "/list")
    }
    print "</yresource></yresources>" > (dir "/spec.xml")
  }'
}
flat 5000
flat 20000
compile_flat() { (cd "$work/flat$1" && "$bin/ylem-compile-resources" --target=out.yresource spec.xml); }
compile_flat5() { compile_flat 5000; }
compile_flat20() { compile_flat 20000; }
race "$compile_rounds" : flat5_time compile_flat5 flat20_time compile_flat20
read_flat20() { (cd "$work/flat20000" && "$floor" read list); }
race "$list_rounds" : flat20_again compile_flat20 read20_time read_flat20

# Listing 50,000 entries in 50 directories.
mkdir -p "$work/many"
awk -v dir="$work/many" 'BEGIN {
  print "<yresources><yresource prefix=\"/many\">" > (dir "/spec.xml")
  for (d = 0; d < 50; d++) system("mkdir -p " dir "/d" d)
  for (i = 0; i < 50000; i++) {
    f = sprintf("d%d/entry-%d.txt", i % 50, i)
    printf "entry %d\n", i > (dir "/" f); close(dir "/" f)
    printf "<file%s>%s</file>\n", (i % 3 ? "" : " compressed=\"true\""), f > (dir "/spec.xml")
  }
  print "</yresource></yresources>" > (dir "/spec.xml")
}'
(cd "$work/many" && "$bin/ylem-compile-resources" --target="$work/many.yresource" spec.xml)
"$bin/yresource" list "$work/many.yresource" > "$work/listing.txt"
list_many() { "$bin/yresource" list "$work/many.yresource"; }
cat_listing() { cat "$work/listing.txt"; }
# Start-up alone: the bundle opened and nothing listed.
open_only() { "$bin/yresource" sections "$work/many.yresource"; }
cat "$work/many.yresource" "$work/listing.txt" >/dev/null
race "$list_rounds" : list_time list_many cat_list_time cat_listing open_time open_only

# Extraction: one 100 MB stored entry, one 100 MB compressed entry.
mkdir -p "$work/big"
openssl rand -out "$work/big/stored.bin" $(( 100 * 1000 * 1000 ))
while [ "$(stat -c %s "$work/big/text.txt" 2>/dev/null || echo 0)" -lt 100000000 ]; do
  cat "$work/corpus.txt" >> "$work/big/text.txt"
done
truncate -s 100000000 "$work/big/text.txt"
echo '<yresources><yresource><file>stored.bin</file><file compressed="true">text.txt</file></yresource></yresources>' \
  > "$work/big.xml"
(cd "$work/big" && "$bin/ylem-compile-resources" --target="$work/big.yresource" "$work/big.xml")
"$floor" compress "$work/big/text.txt" > "$work/text.zlib"
"$bin/yresource" extract "$work/big.yresource" /stored.bin | cmp - "$work/big/stored.bin"
"$bin/yresource" extract "$work/big.yresource" /text.txt | cmp - "$work/big/text.txt"
extract_stored() { "$bin/yresource" extract "$work/big.yresource" /stored.bin > "$work/out.bin"; }
cat_stored() { cat "$work/big/stored.bin" > "$work/out.bin"; }
extract_compressed() { "$bin/yresource" extract "$work/big.yresource" /text.txt > "$work/out.bin"; }
inflate_floor() { "$floor" inflate "$work/text.zlib" > "$work/out.bin"; }
# Both sides write a new file on the same file system, from inputs already in
# the page cache: the previous round's output is removed before each timed
# command, so no command pays for truncating another's 100 MB.
no_output() { rm -f "$work/out.bin"; }
cat "$work/big.yresource" "$work/big/stored.bin" "$work/text.zlib" >/dev/null
race "$extract_rounds" no_output stored_time extract_stored cat_time cat_stored
race "$extract_rounds" no_output compressed_time extract_compressed inflate_time inflate_floor
no_output
stored_peak=$(peak_kb "$bin/yresource" extract "$work/big.yresource" /stored.bin)
compressed_peak=$(peak_kb "$bin/yresource" extract "$work/big.yresource" /text.txt)

awk -v n="$(echo "$files" | wc -l)" -v total="$total" -v c="$compiler_time" -v z="$floor_time" \
    -v bundle="$bundle_size" -v peak="$compiler_peak" -v f5="$flat5_time" -v f20="$flat20_time" \
    -v l="$list_time" -v lc="$cat_list_time" -v o="$open_time" -v s="$stored_time" -v k="$cat_time" \
    -v x="$compressed_time" -v i="$inflate_time" -v sp="$stored_peak" -v xp="$compressed_peak" \
    -v f20b="$flat20_again" -v r20="$read20_time" -v cr="$compile_rounds" -v lr="$list_rounds" -v er="$extract_rounds" 'BEGIN {
  printf "rounds: compile %d, list %d, extract %d (medians)\n", cr, lr, er
  printf "tree:                         %d files, %.1f MB\n", n, total / 1e6
  printf "ylem-compile-resources:       %.3f s\n", c / 1e6
  printf "zlib level-9 floor:           %.3f s\n", z / 1e6
  printf "time ratio:                   %.2fx (target <= 1.10x)\n", c / z
  printf "bundle:                       %.1f MB\n", bundle / 1e6
  printf "compiler peak memory:         %.1f MB\n", peak * 1024 / 1e6
  printf "memory ratio:                 %.2fx of the bundle (target <= 0.5x)\n", peak * 1024 / bundle
  printf "5,000 files in one dir:       %.3f s\n", f5 / 1e6
  printf "20,000 files in one dir:      %.3f s\n", f20 / 1e6
  printf "scaling:                      %.2fx for 4x the files (target <= 5x)\n", f20 / f5
  printf "20,000 files, %d rounds:      %.3f s\n", lr, f20b / 1e6
  printf "reading them whole:           %.3f s\n", r20 / 1e6
  printf "against reading:              %.2fx (target <= 2.0x)\n", f20b / r20
  printf "yresource list (50,000):      %.4f s\n", l / 1e6
  printf "cat of the listing:           %.4f s\n", lc / 1e6
  printf "list ratio:                   %.2fx (target <= 3x)\n", l / lc
  printf "start-up and open alone:      %.4f s (%.2fx of cat)\n", o / 1e6, o / lc
  printf "extract, 100 MB stored:       %.3f s, peak %.1f MB\n", s / 1e6, sp * 1024 / 1e6
  printf "cat of the same bytes:        %.3f s\n", k / 1e6
  printf "stored ratio:                 %.2fx (target <= 1.05x, peak < 16 MB)\n", s / k
  printf "extract, 100 MB compressed:   %.3f s, peak %.1f MB\n", x / 1e6, xp * 1024 / 1e6
  printf "inflating the same stream:    %.3f s\n", i / 1e6
  printf "compressed ratio:             %.2fx (target <= 1.05x, peak < 16 MB)\n", x / i
}'
