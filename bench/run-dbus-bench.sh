#!/usr/bin/env bash
# ydbus against busctl on one private bus with the test service: a whole
# `ydbus call` (connection, introspection round trip, call) against
# `busctl call` of the same method, and `ydbus introspect` against
# `busctl introspect` of the same object. Each round runs every command
# CALLS times in turn; the medians of seven rounds and their ratios are
# printed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench-dbus}
calls=${CALLS:-50}
command -v busctl >/dev/null || { echo "busctl is missing (Debian package systemd)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DYLEM_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ydbus ydbus-test-service >/dev/null
ydbus=$build/bin/ydbus
service=$build/tests/ydbus/ydbus-test-service

work=$(mktemp -d)
source tests/support/private-bus.sh
PRIVATE_BUS_PID= TEST_SERVICE_PID=
trap 'kill $TEST_SERVICE_PID $PRIVATE_BUS_PID 2>/dev/null; rm -rf "$work"' EXIT
private_bus_start "$work"
export DBUS_SESSION_BUS_ADDRESS=$PRIVATE_BUS_ADDRESS
unset DBUS_SYSTEM_BUS_ADDRESS DBUS_STARTER_ADDRESS
test_service_start "$service" "$work"

dest=org.example.Svc obj=/org/example/Obj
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
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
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
