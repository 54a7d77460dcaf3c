#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix:
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# The first run creates the prefix (reporting Windows 10) and leaves a
# persistent wineserver behind, so later runs start in a fraction of a
# second. `wineserver -k` with WINEPREFIX=PREFIX ends that server.
set -euo pipefail

export WINEPREFIX="$1"
shift
export WINEARCH=win64 WINEDEBUG=-all
# Without this, Wine offers to download Mono and Gecko into a new prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="

mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if [[ ! -f "$WINEPREFIX/.vx-ready" ]]; then
  wineboot -i >/dev/null 2>&1
  wine winecfg /v win10 >/dev/null 2>&1
  touch "$WINEPREFIX/.vx-ready"
fi
if ! wineserver -k0 2>/dev/null; then
  # No server for this prefix yet: start one that stays after its last client.
  # It must not hold the caller's output open, or a caller that reads until
  # the end of the output (test discovery) waits forever.
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit 0 >/dev/null 2>&1
fi
flock -u 9
exec 9>&-
exec wine "$@"
