#!/usr/bin/env bash
# Runs inside a private session bus (see client.sh): the real client with the
# terminal tray and an unlocked keyring signs in and syncs its folder; then
# PHASE runs with VX_CLIENT_PID naming the client, and the client quits. The
# client's peak resident memory (KiB) over the whole session is written to
# WORKDIR/client.hwm.
# Usage: client_session.sh CLIENT WORKDIR SYNC_TIMEOUT_SECS PHASE [ARGS...]
set -euo pipefail
client=$1 work=$2 sync_timeout=$3
shift 3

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
  echo "client: the client never printed \"$1\" (see $work)" >&2
  exit 1
}

mkfifo "$work/stdin"
VELLUMOX_TRAY=terminal "$client" <"$work/stdin" >"$work/client.out" 2>"$work/client.err" &
client_pid=$!
exec 3>"$work/stdin"
wait_for "item 3: Login to VELLUMOX..." 60
echo "Login to VELLUMOX..." >&3
wait_for "item 1: All files synced (disabled)" "$sync_timeout"
sleep 2

VX_CLIENT_PID=$client_pid "$@"

awk '/^VmHWM:/ { print $2 }' "/proc/$client_pid/status" >"$work/client.hwm"
echo "Quit Vellumox" >&3
for _ in $(seq 600); do
  kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.05
done
wait "$client_pid" 2>/dev/null || true
client_pid=""
