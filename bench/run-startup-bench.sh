#!/usr/bin/env bash
# Start-up of the tools against a trivial dynamically linked C++ program that
# prints a line, all in one interleaved run: ysettings get (2,000 compiled
# schemas installed) and set, yresource list of a one-entry bundle,
# ylem-compile-schemas of one small schema, ydbus --help, yobject-query
# froots and ytester --help. Prints each median and its ratio to the floor.
# The compiler runs over the same schema each round, as a build or package
# trigger reruns it, so after the first round its output is unchanged and
# kept; the two rows under it show a run whose output changes (a new file
# flushed, renamed into place and its directory flushed).
# Targets: ysettings get and yresource list <= 1.3x, none above 1.5x.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
rounds=${ROUNDS:-301}
cmake -S . -B "$build" -G Ninja -DYLEM_BENCH=ON -DYLEM_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ysettings ylem-compile-schemas ylem-compile-resources yresource \
  ydbus yobject-query ytester startup_floor startup_bench >/dev/null
bin=$PWD/$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 2,000 schemas of three keys each, installed in a system data directory.
schemas=$work/data/ylem-2.0/schemas
mkdir -p "$schemas"
{
  echo '<schemalist>'
  for i in $(seq 0 1999); do
    cat <<SCHEMA
<schema id="org.bench.s$i" path="/org/bench/s$i/">
  <key name="level" type="i"><default>$i</default></key>
  <key name="name" type="s"><default>'schema $i'</default></key>
  <key name="enabled" type="b"><default>true</default></key>
</schema>
SCHEMA
  done
  echo '</schemalist>'
} > "$schemas/bench.yschema.xml"
"$bin/ylem-compile-schemas" "$schemas"

# One small schema for the compiler, in a directory of its own, and two
# variants of it that take turns writing into one other directory, so that
# each of their runs replaces a different output.
small_schema() {
  mkdir -p "$work/$1"
  cat > "$work/$1/small.yschema.xml" <<SCHEMA
<schemalist>
  <schema id="org.bench.small" path="/org/bench/small/">
    <key name="level" type="i"><default>$2</default></key>
  </schema>
</schemalist>
SCHEMA
}
small_schema small 1
small_schema small-a 1
small_schema small-b 2
mkdir -p "$work/changing"

# A bundle with one entry.
echo "hello" > "$work/entry.txt"
cat > "$work/one.yresource.xml" <<'SPEC'
<yresources><yresource prefix="/bench"><file>entry.txt</file></yresource></yresources>
SPEC
"$bin/ylem-compile-resources" --sourcedir="$work" --target="$work/one.yresource" \
  "$work/one.yresource.xml"

export XDG_DATA_DIRS=$work/data XDG_DATA_HOME=$work/none XDG_CONFIG_HOME=$work/config
export YSETTINGS_LOCKS=$work/locks LC_ALL=C
unset YSETTINGS_SCHEMA_DIR YSETTINGS_BACKEND

"$build/bench/startup_bench" "$rounds" \
  -- "trivial C++ program" "$build/bench/startup_floor" \
  -- "ysettings get" "$bin/ysettings" get org.bench.s1500 level \
  -- "ysettings set" "$bin/ysettings" set org.bench.s1500 level 42 \
  -- "yresource list" "$bin/yresource" list "$work/one.yresource" \
  -- "ylem-compile-schemas" "$bin/ylem-compile-schemas" --targetdir="$work/small" "$work/small" \
  -- "  output changed (a)" "$bin/ylem-compile-schemas" --targetdir="$work/changing" "$work/small-a" \
  -- "  output changed (b)" "$bin/ylem-compile-schemas" --targetdir="$work/changing" "$work/small-b" \
  -- "ydbus --help" "$bin/ydbus" --help \
  -- "yobject-query froots" "$bin/yobject-query" froots \
  -- "ytester --help" "$bin/ytester" --help
