#!/usr/bin/env bash
# ysettings get and set with 2,000 installed schemas, and list-recursively
# of one schema of 5,000 keys, against a trivial C++ program, with the
# start-up floor of a program linked like the tool that sets up translation
# beside them. Prints the median time of one run of each and the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
runs=${RUNS:-201}
cmake -S . -B "$build" -G Ninja -DYLEM_BENCH=ON -DYLEM_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ysettings ylem-compile-schemas settings-floor_bench \
  startup_floor startup_bench durable-replace_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 2,000 schemas of six keys each, installed in a system data directory.
schemas=$work/data/ylem-2.0/schemas
mkdir -p "$schemas"
{
  echo '<schemalist>'
  echo '<enum id="bench.Mode"><value nick="fast" value="0"/><value nick="slow" value="1"/></enum>'
  for i in $(seq 0 1999); do
    cat <<SCHEMA
<schema id="org.bench.s$i" path="/org/bench/s$i/">
  <key name="level" type="i"><range min="0" max="10000"/><default>$i</default></key>
  <key name="name" type="s"><default>'schema $i'</default></key>
  <key name="enabled" type="b"><default>true</default></key>
  <key name="ratio" type="d"><default>0.5</default></key>
  <key name="items" type="as"><default>['a', 'b']</default></key>
  <key name="mode" enum="bench.Mode"><default>'fast'</default></key>
</schema>
SCHEMA
  done
  echo '</schemalist>'
} > "$schemas/bench.yschema.xml"
"$build/bin/ylem-compile-schemas" "$schemas"

export XDG_DATA_DIRS=$work/data XDG_DATA_HOME=$work/none XDG_CONFIG_HOME=$work/config
export YSETTINGS_LOCKS=$work/locks LC_ALL=C
unset YSETTINGS_SCHEMA_DIR YSETTINGS_BACKEND
# A settings file with values of 100 schemas, as after some use.
for i in $(seq 0 20 1999); do "$build/bin/ysettings" set "org.bench.s$i" level 7; done

# One schema of 5,000 keys of mixed kinds, in its own directory; a tenth of
# them hold a stored value.
big=$work/big
mkdir -p "$big"
{
  echo '<schemalist>'
  echo '<enum id="bench.Level"><value nick="low" value="0"/><value nick="high" value="1"/></enum>'
  echo '<schema id="org.bench.big" path="/org/bench/big/">'
  for i in $(seq 0 999); do
    cat <<KEYS
  <key name="int$i" type="i"><range min="0" max="100000"/><default>$i</default></key>
  <key name="str$i" type="s"><default>'text $i'</default></key>
  <key name="flag$i" type="b"><default>false</default></key>
  <key name="list$i" type="as"><default>['x', 'y$i']</default></key>
  <key name="level$i" enum="bench.Level"><default>'low'</default></key>
KEYS
  done
  echo '</schema></schemalist>'
} > "$big/big.yschema.xml"
"$build/bin/ylem-compile-schemas" "$big"
for i in $(seq 0 50 999); do
  "$build/bin/ysettings" --schemadir "$big" set org.bench.big "int$i" 7
  "$build/bin/ysettings" --schemadir "$big" set org.bench.big "str$i" "'stored $i'"
done

# All take turns in one run, so that a change in the machine's load meets
# them alike; ratios are to the first, a trivial C++ program.
"$build/bench/startup_bench" "$runs" \
  -- "trivial C++ program" "$build/bench/startup_floor" \
  -- "floor linked as the tool" "$build/bench/settings-floor_bench" \
  -- "ysettings get" "$build/bin/ysettings" get org.bench.s1500 level \
  -- "ysettings set" "$build/bin/ysettings" set org.bench.s1500 level 42 \
  -- "list-recursively, 5,000 keys" "$build/bin/ysettings" --schemadir "$big" \
     list-recursively org.bench.big
echo "targets: get <= 1.5x, set <= 3x, list-recursively <= 3x"

# A large store: one schema of 10,000 and one of 100,000 integer keys, every
# key stored, each in a settings file of its own. The floor is one durable
# replace of the same file (write a temporary, fsync, rename, fsync the
# directory) by a program that does nothing else. Each set changes the
# stored value (two commands alternate between two values); each
# reset-recursively starts from the full file, and the copy that restores it
# is in the floor's command as well.
store_runs=${STORE_RUNS:-41}
for n in 10000 100000; do
  dir=$work/store$n
  mkdir -p "$dir/schemas" "$dir/config/ylem"
  awk -v n=$n 'BEGIN {
    print "<schemalist><schema id=\"org.bench.store" n "\" path=\"/org/bench/store" n "/\">"
    for (i = 0; i < n; i++) printf "<key name=\"k%d\" type=\"i\"><default>0</default></key>\n", i
    print "</schema></schemalist>" }' > "$dir/schemas/store.yschema.xml"
  "$build/bin/ylem-compile-schemas" "$dir/schemas"
  awk -v n=$n 'BEGIN { print "[/org/bench/store" n "/]"; for (i = 0; i < n; i++) print "k" i "=" i }' \
    > "$dir/full.ini"
  cp "$dir/full.ini" "$dir/config/ylem/settings.ini"
  cp "$dir/full.ini" "$dir/config/ylem/floor.ini"
done
tool() { # N ARGS...: ysettings on the store of N keys
  local n=$1
  shift
  echo /usr/bin/env "XDG_CONFIG_HOME=$work/store$n/config" "$build/bin/ysettings" --schemadir \
    "$work/store$n/schemas" "$@"
}
# Every command must work before it is timed: the timing ignores errors.
$(tool 10000 set org.bench.store10000 k5000 42)
$(tool 100000 set org.bench.store100000 k50000 42)
restore10k="cp $work/store10000/full.ini $work/store10000/config/ylem/settings.ini"
floor10k=$work/store10000/config/ylem/floor.ini
"$build/bench/startup_bench" "$store_runs" \
  -- "durable replace, 10,000 keys" "$build/bench/durable-replace_bench" "$floor10k" \
  -- "set, 10,000 keys" $(tool 10000 set org.bench.store10000 k5000 7) \
  -- "set again, 10,000 keys" $(tool 10000 set org.bench.store10000 k5000 8)
"$build/bench/startup_bench" "$store_runs" \
  -- "copy + durable replace" /bin/sh -c "$restore10k && exec $build/bench/durable-replace_bench $floor10k" \
  -- "copy + reset-recursively" /bin/sh -c "$restore10k && exec $(tool 10000 reset-recursively org.bench.store10000)"
"$build/bench/startup_bench" "$store_runs" \
  -- "durable replace, 100,000 keys" "$build/bench/durable-replace_bench" \
     "$work/store100000/config/ylem/floor.ini" \
  -- "set, 100,000 keys" $(tool 100000 set org.bench.store100000 k50000 7) \
  -- "set again, 100,000 keys" $(tool 100000 set org.bench.store100000 k50000 8)
echo "targets: set at 10,000 keys <= 1.5x, reset-recursively <= 2.0x, set at 100,000 keys <= 3x"
