#!/usr/bin/env bash
# Installs what the Windows build needs, cross-builds the Windows program and
# its tests, and runs the tests under Wine. Prints how long each step took.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

prefix="$PWD/build/windows/wine"
stop_wineserver() { WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; }
trap stop_wineserver EXIT

step() {
  local name="$1"
  shift
  local start=$SECONDS
  "$@"
  echo "windows: $name took $((SECONDS - start)) s"
}

step bootstrap bash scripts/bootstrap-windows.sh
step configure cmake --preset windows
step build cmake --build --preset windows
step tests ctest --preset windows --parallel "$(nproc)"
