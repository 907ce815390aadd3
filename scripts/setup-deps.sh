#!/usr/bin/env bash
# Makes sure the Debian packages the build, the tests and the demo need are
# installed: as root it installs what is missing, otherwise it says what to
# install and fails.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build make pkg-config
  # libraries and build-time tools
  zlib1g-dev libexpat1-dev libsystemd-dev gettext
  # the HTML reference of the public headers
  doxygen
  # tests, demo, benchmarks, fuzzing (dbus-daemon also brings dbus-run-session;
  # meson builds the example application the way its users do; busctl and
  # dbus-send of systemd and dbus are independent clients of our services;
  # strace injects system-call faults)
  meson dbus-daemon dbus systemd libxml2-utils libgtest-dev libgmock-dev libbenchmark-dev clang
  libclang-rt-14-dev
  man-db bash-completion python3 clang-format strace
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
else
  echo "These Debian packages are needed and missing: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
