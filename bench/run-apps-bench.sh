#!/usr/bin/env bash
# Peak memory of `yapplication list-apps` over 10,000 desktop files, above
# the tool's own start-up (the same command over an empty directory),
# against the files' total size. Target: at most 2x. Each peak is the median
# of RUNS runs (default 5) under GNU time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
runs=${RUNS:-5}
cmake -S . -B "$build" -G Ninja -DYLEM_BENCH=ON -DYLEM_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target yapplication >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Desktop files of the usual kind: names and comments with a few
# translations, an Exec line, categories, keywords and two actions; every
# other one D-Bus activatable.
mkdir -p "$work/full/applications" "$work/empty/applications"
awk -v dir="$work/full/applications" 'BEGIN {
  for (i = 0; i < 10000; i++) {
    f = sprintf("%s/org.bench.App%05d.desktop", dir, i)
    print "[Desktop Entry]" > f
    print "Type=Application" > f
    printf "Name=Bench Application %d\nName[de]=Testanwendung %d\nName[fr]=Application %d\n", i, i, i > f
    printf "Comment=Does the work of application number %d\nComment[de]=Erledigt Arbeit %d\n", i, i > f
    printf "Exec=bench-app-%d %%U\nIcon=org.bench.App%05d\nTerminal=false\n", i, i > f
    print "Categories=Utility;Development;" > f
    print "Keywords=bench;test;application;" > f
    if (i % 2 == 0) print "DBusActivatable=true" > f
    print "Actions=new-window;preferences;" > f
    print "" > f
    print "[Desktop Action new-window]" > f
    printf "Name=New Window\nExec=bench-app-%d --new-window\n\n", i > f
    print "[Desktop Action preferences]" > f
    printf "Name=Preferences\nExec=bench-app-%d --preferences\n", i > f
    close(f)
  }
}'
files_bytes=$(cat "$work"/full/applications/*.desktop | wc -c)
peak() {  # DATA_DIR: median peak resident memory of list-apps, KiB
  for _ in $(seq "$runs"); do
    XDG_DATA_HOME=$work/none XDG_DATA_DIRS=$1 /usr/bin/time -f '%M' \
      "$build/bin/yapplication" list-apps 2>&1 >/dev/null | tail -n 1
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
listed=$(XDG_DATA_HOME=$work/none XDG_DATA_DIRS=$work/full "$build/bin/yapplication" list-apps | wc -l)
full=$(peak "$work/full")
empty=$(peak "$work/empty")
awk -v f="$full" -v e="$empty" -v b="$files_bytes" -v n="$listed" 'BEGIN {
  printf "desktop files:                10,000, %.2f MiB (%d listed)\n", b / 1048576, n
  printf "peak, 10,000 files:           %.2f MiB\n", f / 1024
  printf "peak, no files:               %.2f MiB\n", e / 1024
  printf "above start-up / files:       %.2fx (target <= 2x)\n", (f - e) * 1024 / b
}'
