#!/usr/bin/env bash
# Configures and builds into DIR (default: build) with any extra CMake options.
# YLEM_JOBS limits the build to that many parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
bash scripts/setup-deps.sh
cmake -S . -B "$dir" -G Ninja -DYLEM_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j "${YLEM_JOBS:-$(nproc)}"
