#!/usr/bin/env bash
# Installs what the Windows build needs, cross-builds the Windows program and
# its tests, and runs the tests under Wine. Prints how long each step took.
# The devserver-backed tests also need Linux programs (the devserver, the
# host that starts it for a Windows test, the .exe's end-to-end test): they
# come from the asan build, which the Linux test run has made already.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

stop_wineservers() {
  for prefix in "$PWD/build/windows/wine" "$PWD/build/windows/wine-e2e"; do
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  done
}
trap stop_wineservers EXIT

linux_tools() {
  cmake --preset asan >/dev/null
  cmake --build --preset asan --target vellumox-devserver vx-devserver-host windows_client_e2e_test
}

step() {
  local name="$1"
  shift
  local start=$SECONDS
  "$@"
  echo "windows: $name took $((SECONDS - start)) s"
}

step bootstrap bash scripts/bootstrap-windows.sh
step linux-tools linux_tools
step configure cmake --preset windows
step build cmake --build --preset windows
step tests ctest --preset windows --parallel "$(nproc)"
