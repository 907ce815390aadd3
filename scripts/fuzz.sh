#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer and runs each for a few
# seconds (FUZZ_SECONDS, default 5) starting from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-5}
bash scripts/setup-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DYLEM_FUZZ=ON -DYLEM_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target fuzzers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in build-fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  mkdir -p "$work/$name"
  # Absolute: a target may work in a directory of its own.
  seeds=$PWD/fuzz/corpus/$name
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/$name-" "$work/$name" ${seeds:+$( [ -d "$seeds" ] && echo "$seeds")} \
      >"$work/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -n 40 "$work/$name.log"; status=1
  fi
done
exit $status
