#!/usr/bin/env bash
# A phase of client_session.sh: the client's CPU time (user + system) over
# WINDOWS windows of WINDOW_SECS, one "CPU_SECONDS WALL_SECONDS" line each
# to RESULT, and its resident memory (KiB) at the end to RESULT.rss.
# Usage: idle_phase.sh WINDOW_SECS WINDOWS RESULT
set -euo pipefail
window=$1 windows=$2 result=$3 pid=$VX_CLIENT_PID

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
ticks_per_second=$(getconf CLK_TCK)
: >"$result"
for _ in $(seq "$windows"); do
  start_ticks=$(cpu_ticks)
  start=$(date +%s.%N)
  sleep "$window"
  end_ticks=$(cpu_ticks)
  end=$(date +%s.%N)
  awk -v t="$((end_ticks - start_ticks))" -v hz="$ticks_per_second" -v a="$start" -v b="$end" \
    'BEGIN { printf "%.3f %.3f\n", t / hz, b - a }' >>"$result"
done
awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" >"$result.rss"
