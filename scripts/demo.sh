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

if [ -x "$bin/ylem-compile-schemas" ]; then
  echo "== ylem-compile-schemas: the example schemas in data/schemas"
  mkdir -p "$work/schemas"
  "$bin/ylem-compile-schemas" --strict --targetdir "$work/schemas" data/schemas
  printf 'yschemas.compiled: %s bytes, signature "%s"\n' \
    "$(wc -c <"$work/schemas/yschemas.compiled")" "$(head -c 8 "$work/schemas/yschemas.compiled")"
  echo "-- a broken source is reported and left out; the rest still compiles:"
  cp -r data/schemas "$work/broken"
  printf '<schemalist><schema id="org.example.broken" path="no-slash"/></schemalist>\n' \
    >"$work/broken/zz.yschema.xml"
  "$bin/ylem-compile-schemas" --dry-run "$work/broken"
fi

if [ -x "$bin/ydbus" ] && [ -x build/tests/ydbus/ydbus-test-service ]; then
  echo "== ydbus: call a method of the test service on a private bus"
  printf '<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n' \
    "$work" > "$work/bus.conf"
  mkfifo "$work/bus-address"
  dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile --print-address=3 \
    3>"$work/bus-address" 2>/dev/null &
  bus_pid=$!
  service_pid=
  trap 'kill $service_pid $bus_pid 2>/dev/null; rm -rf "$work"' EXIT
  read -r bus_address < "$work/bus-address"
  build/tests/ydbus/ydbus-test-service --address "$bus_address" > "$work/service-ready" &
  service_pid=$!
  for _ in $(seq 100); do grep -q ready "$work/service-ready" 2>/dev/null && break; sleep 0.05; done
  DBUS_SESSION_BUS_ADDRESS=$bus_address "$bin/ydbus" call --session --dest org.example.Svc \
    --object-path /org/example/Obj --method org.example.Iface.Add 40 2
fi
