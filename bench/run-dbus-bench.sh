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
daemon=; svc=
cleanup() {
  [ -n "$svc" ] && kill "$svc" 2>/dev/null || true
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cat > "$work/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
mkfifo "$work/addr"
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile --print-address=3 \
  3>"$work/addr" 2>/dev/null &
daemon=$!
read -r address < "$work/addr"
export DBUS_SESSION_BUS_ADDRESS=$address
unset DBUS_SYSTEM_BUS_ADDRESS DBUS_STARTER_ADDRESS
"$service" --address "$address" > "$work/ready" &
svc=$!
for _ in $(seq 100); do grep -q ready "$work/ready" 2>/dev/null && break; sleep 0.05; done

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
