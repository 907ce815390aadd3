#!/usr/bin/env bash
# Builds the suite and runs its main jobs on the working examples in data/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
bin=$PWD/build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Built: $(ls "$bin" | tr '\n' ' ')"
