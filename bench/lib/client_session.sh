#!/usr/bin/env bash
# Runs inside a private session bus (see idle_row in run.sh): the real client
# with the terminal tray and an unlocked keyring signs in, syncs its folder,
# then idles. Writes one line per measuring window to RESULT:
# "CPU_SECONDS WALL_SECONDS" (user + system time of the whole process), and
# the client's peak resident memory (KiB) to RESULT.hwm.
# Usage: idle_client.sh CLIENT WORKDIR WINDOW_SECS WINDOWS RESULT
set -euo pipefail
client=$1 work=$2 window=$3 windows=$4 result=$5

printf %s bench-keyring |
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/keyring.log" 2>&1 &
keyring=$!
client_pid=""
cleanup() {
  [[ -z "$client_pid" ]] || kill "$client_pid" 2>/dev/null || true
  kill "$keyring" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 400); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q "boolean true" && break
  sleep 0.05
done

# wait_for LINE SECONDS: until the tray prints LINE.
wait_for() {
  for _ in $(seq $(($2 * 20))); do
    grep -qxF -- "$1" "$work/client.out" && return 0
    sleep 0.05
  done
  echo "idle: the client never printed \"$1\" (see $work)" >&2
  exit 1
}

mkfifo "$work/stdin"
VELLUMOX_TRAY=terminal "$client" <"$work/stdin" >"$work/client.out" 2>"$work/client.err" &
client_pid=$!
exec 3>"$work/stdin"
wait_for "item 3: Login to VELLUMOX..." 60
echo "Login to VELLUMOX..." >&3
wait_for "item 1: All files synced (disabled)" 300
sleep 2

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$client_pid/stat"; }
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

awk '/^VmHWM:/ { print $2 }' "/proc/$client_pid/status" >"$result.hwm"
echo "Quit Vellumox" >&3
for _ in $(seq 600); do
  kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.05
done
wait "$client_pid" 2>/dev/null || true
client_pid=""
