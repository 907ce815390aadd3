#!/usr/bin/env bash
# Builds the suite and runs its main jobs on the working examples in data/.
# YLEM_JOBS limits the build to that many parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
# The build's progress would bury the demo: it goes to a log, shown only when
# the build fails.
mkdir -p build
build_log=$PWD/build/demo-build.log
if ! bash scripts/build.sh build >"$build_log" 2>&1; then
  cat "$build_log" >&2
  echo "The build failed; its output is above and in $build_log" >&2
  exit 1
fi
bin=$PWD/build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Built: $(ls "$bin" | tr '\n' ' ')"

if [ -x "$bin/ylem-genmarshal" ]; then
  echo "== ylem-genmarshal: marshaller prototypes for two signals"
  printf 'VOID:INT,BOOL\nBOOLEAN:BOXED,OBJECT\n' > "$work/demo-marshal.list"
  (cd "$work" && "$bin/ylem-genmarshal" --prefix=demo_marshal --header demo-marshal.list)
fi

if [ -x "$bin/ylem-compile-resources" ] && [ -x "$bin/yresource" ]; then
  echo "== ylem-compile-resources, yresource: build the example bundle, list it, extract a file"
  "$bin/ylem-compile-resources" --sourcedir=data/resources/example \
    --target="$work/example.yresource" data/resources/example.yresource.xml
  "$bin/yresource" details "$work/example.yresource"
  "$bin/yresource" extract "$work/example.yresource" /org/example/app/README.txt
fi

echo "== ytester: run an example test program and show its XML report"
"$bin/ytester" -o "$work/report.xml" "$PWD/build/examples/test-app"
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
  source tests/support/private-bus.sh
  PRIVATE_BUS_PID= TEST_SERVICE_PID=
  trap 'kill $TEST_SERVICE_PID $PRIVATE_BUS_PID 2>/dev/null; rm -rf "$work"' EXIT
  private_bus_start "$work"
  test_service_start build/tests/ydbus/ydbus-test-service "$work"
  DBUS_SESSION_BUS_ADDRESS=$PRIVATE_BUS_ADDRESS "$bin/ydbus" call --session --dest org.example.Svc \
    --object-path /org/example/Obj --method org.example.Iface.Add 40 2
fi

if [ -x "$bin/ysettings" ] && [ -f "$work/schemas/yschemas.compiled" ]; then
  echo "== ysettings: set, get and reset a key of the example schemas"
  # A private configuration directory: the demo never touches the user's settings.
  settings=(env XDG_CONFIG_HOME="$work/config" YSETTINGS_LOCKS=/dev/null
            "$bin/ysettings" --schemadir "$work/schemas")
  echo "\$ ysettings range org.example.app volume";  "${settings[@]}" range org.example.app volume
  echo "\$ ysettings get org.example.app volume";    "${settings[@]}" get org.example.app volume
  echo "\$ ysettings set org.example.app volume 30"; "${settings[@]}" set org.example.app volume 30
  echo "\$ ysettings get org.example.app volume";    "${settings[@]}" get org.example.app volume
  echo "-- stored in settings.ini:"; cat "$work/config/ylem/settings.ini"
  echo "\$ ysettings set org.example.app volume 300 (outside the range)"
  "${settings[@]}" set org.example.app volume 300 || true
  echo "\$ ysettings reset org.example.app volume";  "${settings[@]}" reset org.example.app volume
  echo "\$ ysettings get org.example.app volume";    "${settings[@]}" get org.example.app volume
  echo "\$ ysettings list-children org.example.app"; "${settings[@]}" list-children org.example.app
fi

if [ -x "$bin/yapplication" ]; then
  echo "== yapplication: the example in data/applications, and requests over a private bus"
  export_apps=(env XDG_DATA_HOME="$work/no-user-apps" XDG_DATA_DIRS="$PWD/data")
  "${export_apps[@]}" "$bin/yapplication" list-apps
  "${export_apps[@]}" "$bin/yapplication" list-actions org.example.viewer
  app=$PWD/build/tests/yapplication/yapplication-test-app
  if command -v dbus-daemon >/dev/null && [ -x "$app" ]; then
    (
      source tests/support/private-bus.sh
      private_bus_start "$work/apps-bus"
      trap 'kill $PRIVATE_BUS_PID 2>/dev/null' EXIT
      printf '[D-BUS Service]\nName=org.example.viewer\nExec=%s --name org.example.viewer --log %s\n' \
        "$app" "$work/calls.log" >"$work/apps-bus/services/org.example.viewer.service"
      for request in "launch org.example.viewer" "launch org.example.viewer README.md" \
                     "action org.example.viewer new-window 'w2'"; do
        # shellcheck disable=SC2086
        DBUS_SESSION_BUS_ADDRESS=$PRIVATE_BUS_ADDRESS "$bin/yapplication" $request
      done
      echo "-- what the bus-started application received:"
      cat "$work/calls.log"
    )
  fi
fi
