#!/usr/bin/env bash
# Lays out every C and C++ source as .clang-format says: the files that
# cmake/CheckFormat.cmake checks.
set -euo pipefail
cd "$(dirname "$0")/.."
find bench examples fuzz include platform tests yio ylem yobject -type f \
  \( -name '*.c' -o -name '*.cc' -o -name '*.h' \) -not -path 'tests/ylem-genmarshal/golden/*' -print0 |
  xargs -0 clang-format -i
