#!/usr/bin/env bash
# Runs a Windows program under Wine on a virtual X display of its own:
#   wine_desktop.sh PREFIX PROGRAM [ARGUMENTS...]
# Wine's desktop (with its notification area) lives as long as the display,
# so the prefix's wineserver is ended with it.
set -uo pipefail
prefix="$1"
shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
xvfb-run -a -s "-screen 0 1024x768x24" "$here/scripts/wine-run.sh" "$prefix" "$@"
status=$?
WINEPREFIX="$prefix" wineserver -k 2>/dev/null
exit "$status"
