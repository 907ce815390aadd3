# The private bus from a shell (sourced by the demo and the benchmarks).
#   private_bus_start DIR: a dbus-daemon with private-bus.conf in DIR; sets
#     PRIVATE_BUS_ADDRESS and PRIVATE_BUS_PID.
#   test_service_start PROGRAM DIR: the ydbus test service on that bus, once
#     it owns its name; sets TEST_SERVICE_PID.
private_bus_start() {
  local dir=$1
  mkdir -p "$dir/services"
  sed "s|@DIR@|$dir|g" "$(dirname "${BASH_SOURCE[0]}")/private-bus.conf" > "$dir/bus.conf"
  mkfifo "$dir/bus-address"
  dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile --print-address=3 \
    3>"$dir/bus-address" 2>/dev/null &
  PRIVATE_BUS_PID=$!
  read -r PRIVATE_BUS_ADDRESS < "$dir/bus-address"
}

test_service_start() {
  "$1" --address "$PRIVATE_BUS_ADDRESS" > "$2/service-ready" &
  TEST_SERVICE_PID=$!
  for _ in $(seq 100); do
    grep -q ready "$2/service-ready" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "the test service did not start" >&2
  return 1
}
