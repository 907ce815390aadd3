#!/usr/bin/env bash
# Builds everything and runs the whole test suite. YLEM_JOBS limits both the
# build and the tests to that many parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
jobs=${YLEM_JOBS:-$(nproc)}
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
