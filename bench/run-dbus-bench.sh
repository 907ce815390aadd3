#!/usr/bin/env bash
# ydbus against busctl on one private bus with the test service: a whole
# `ydbus call` (connection, introspection round trip, call) against
# `busctl call` of the same method, and `ydbus introspect` against
# `busctl introspect` of the same object. Each round runs every command
# CALLS times in turn; the medians of seven rounds and their ratios are
# printed.
#
# Then `ydbus monitor` against `dbus-monitor` on a burst of SIGNALS signals
# (default 100,000) from the test service: the CPU time (user + system)
# each monitor spends until it has written the burst's last line, median of
# ROUNDS (default 5) bursts each. WHAT=calls or WHAT=monitor runs one part.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench-dbus}
calls=${CALLS:-50}
signals=${SIGNALS:-100000}
rounds=${ROUNDS:-5}
what=${WHAT:-all}
command -v busctl >/dev/null || { echo "busctl is missing (Debian package systemd)" >&2; exit 1; }
command -v dbus-monitor >/dev/null || { echo "dbus-monitor is missing (Debian package dbus-bin)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DYLEM_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ydbus ydbus-test-service >/dev/null
ydbus=$build/bin/ydbus
service=$build/tests/ydbus/ydbus-test-service

work=$(mktemp -d)
source tests/support/private-bus.sh
PRIVATE_BUS_PID= TEST_SERVICE_PID=
MONITOR_PID=
trap 'kill $MONITOR_PID $TEST_SERVICE_PID $PRIVATE_BUS_PID 2>/dev/null; rm -rf "$work"' EXIT
private_bus_start "$work"
export DBUS_SESSION_BUS_ADDRESS=$PRIVATE_BUS_ADDRESS
unset DBUS_SYSTEM_BUS_ADDRESS DBUS_STARTER_ADDRESS
test_service_start "$service" "$work"

dest=org.example.Svc obj=/org/example/Obj
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

calls_part() {
ydbus_call=("$ydbus" call --session --dest $dest --object-path $obj --method org.example.Iface.Ping hello)
busctl_call=(busctl --user call $dest $obj org.example.Iface Ping s hello)
ydbus_introspect=("$ydbus" introspect --session --dest $dest --object-path $obj)
busctl_introspect=(busctl --user introspect $dest $obj)
for c in ydbus_call busctl_call ydbus_introspect busctl_introspect; do
  declare -n cmd=$c
  "${cmd[@]}" >/dev/null || { echo "$c failed: ${cmd[*]}" >&2; exit 1; }
done

batch() {  # microseconds per run of the command, over $calls runs
  local t0 t1
  t0=$(date +%s%N)
  for ((i = 0; i < calls; i++)); do "$@" >/dev/null; done
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 / calls ))
}
for round in 1 2 3 4 5 6 7; do
  batch "${ydbus_call[@]}" >> "$work/yc"
  batch "${busctl_call[@]}" >> "$work/bc"
  batch "${ydbus_introspect[@]}" >> "$work/yi"
  batch "${busctl_introspect[@]}" >> "$work/bi"
done
yc=$(median < "$work/yc"); bc=$(median < "$work/bc")
yi=$(median < "$work/yi"); bi=$(median < "$work/bi")
awk -v yc="$yc" -v bc="$bc" -v yi="$yi" -v bi="$bi" 'BEGIN {
  printf "ydbus call:        %.2f ms\n", yc / 1000
  printf "busctl call:       %.2f ms\n", bc / 1000
  printf "call ratio:        %.2fx (target <= 1.3x)\n", yc / bc
  printf "ydbus introspect:  %.2f ms\n", yi / 1000
  printf "busctl introspect: %.2f ms\n", bi / 1000
  printf "introspect ratio:  %.2fx (target <= 1.0x)\n", yi / bi
}'
}

# monitor_cpu OUT LAST CMD...: starts CMD with its output in OUT, waits
# until it listens, sends the burst, waits for LAST in its output and
# prints the CPU time it spent, in clock ticks.
monitor_cpu() {
  local out=$1 last=$2
  shift 2
  "$@" > "$out" &
  MONITOR_PID=$!
  for _ in $(seq 200); do [ -s "$out" ] && break; sleep 0.05; done
  sleep 0.3  # the subscription is in place once the first line is out
  local before
  before=$(awk '{print $14 + $15}' /proc/$MONITOR_PID/stat)
  busctl --user call $dest $obj org.example.Iface Burst u "$signals" >/dev/null
  until tail -c 300 "$out" | grep -qF "$last"; do sleep 0.02; done
  awk -v before="$before" '{print $14 + $15 - before}' /proc/$MONITOR_PID/stat
  kill $MONITOR_PID
  wait $MONITOR_PID 2>/dev/null || true
  MONITOR_PID=
}

monitor_part() {
for ((round = 0; round < rounds; round++)); do
  monitor_cpu "$work/ymon.out" "Changed ('last',)" \
    "$ydbus" monitor --session --dest $dest >> "$work/ym"
  monitor_cpu "$work/dmon.out" 'string "last"' \
    dbus-monitor --session "type='signal',sender='$dest',interface='org.example.Iface'" >> "$work/dm"
done
ym=$(median < "$work/ym"); dm=$(median < "$work/dm")
lines=$(grep -c "Changed ('" "$work/ymon.out")
[ "$lines" -eq "$signals" ] || { echo "ydbus monitor printed $lines of $signals signals" >&2; exit 1; }
hz=$(getconf CLK_TCK)
awk -v ym="$ym" -v dm="$dm" -v hz="$hz" -v n="$signals" 'BEGIN {
  printf "ydbus monitor:     %.2f s CPU for %d signals\n", ym / hz, n
  printf "dbus-monitor:      %.2f s CPU for %d signals\n", dm / hz, n
  printf "monitor ratio:     %.2fx (target <= 1.1x)\n", ym / dm
}'
}

case $what in
  calls) calls_part ;;
  monitor) monitor_part ;;
  *) calls_part; monitor_part ;;
esac
