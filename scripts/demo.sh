#!/usr/bin/env bash
# Builds the suite and runs its main jobs on the working examples in data/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
bin=$PWD/build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Built: $(ls "$bin" | tr '\n' ' ')"

if [ -x "$bin/ylem-genmarshal" ]; then
  echo "== ylem-genmarshal: marshaller prototypes for two signals"
  printf 'VOID:INT,BOOL\nBOOLEAN:BOXED,OBJECT\n' > "$work/demo-marshal.list"
  (cd "$work" && "$bin/ylem-genmarshal" --prefix=demo_marshal --header demo-marshal.list)
fi

echo "== ytester: run an example test program and show its XML report"
"$bin/ytester" -o "$work/report.xml" "$PWD/build/examples/example-test"
cat "$work/report.xml"
