#!/usr/bin/env bash
# Installs what is missing, builds the client and the local service, and runs
# the client against the service in a sandboxed home folder (build/run/), so
# that nothing of the user's own configuration, keyring or files is touched.
#
# Choose "Login to VELLUMOX..." and the sign-in is approved at once for the
# demo user; files put in the sync folder then reach the service, and files
# added on the service come down after the next poll (every 5 s here). Without
# a desktop the tray is the terminal tray: type a menu entry's label (e.g.
# "Quit Vellumox").
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$(pwd)

if [[ "${VX_RUN_INSIDE_SESSION:-}" != 1 ]]; then
  bash scripts/bootstrap.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target vellumox-sync vellumox-devserver
fi

sandbox="$repo/build/run"
export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

# The client keeps its sign-in in the Secret Service on the session bus.
# Without a session bus, run again inside a private one with an unlocked
# keyring of the sandbox.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" && "${VX_RUN_INSIDE_SESSION:-}" != 1 ]]; then
  export XDG_RUNTIME_DIR="$sandbox/runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  exec dbus-run-session -- env VX_RUN_INSIDE_SESSION=1 bash "$0" "$@"
fi
if [[ "${VX_RUN_INSIDE_SESSION:-}" == 1 ]]; then
  printf %s vellumox-demo |
    gnome-keyring-daemon --foreground --unlock --components=secrets \
      >"$sandbox/keyring.log" 2>&1 &
  keyring=$!
  for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q "boolean true" && break
    sleep 0.05
  done
fi

# The local service on a free loopback port, approving every sign-in for the
# demo user.
server="$repo/build/default/devserver/vellumox-devserver"
mkdir -p "$sandbox/service"
"$server" --data-dir "$sandbox/service" --listen 127.0.0.1:0 --auto-approve \
  --device-interval 2 >"$sandbox/service.out" 2>"$sandbox/service.log" &
service=$!
cleanup() {
  kill "$service" 2>/dev/null || true
  if [[ -n "${keyring:-}" ]]; then kill "$keyring" 2>/dev/null || true; fi
}
trap cleanup EXIT
origin=""
for _ in $(seq 200); do
  origin=$(sed -n 's/^listening on //p' "$sandbox/service.out" 2>/dev/null | head -n 1)
  [[ -n "$origin" ]] && break
  sleep 0.05
done
if [[ -z "$origin" ]]; then
  echo "run: the local service did not start; see $sandbox/service.log" >&2
  exit 1
fi

# The service's port changes from run to run, so the configuration is
# written afresh each time.
config_dir="$XDG_CONFIG_HOME/vellumox/Vellumox Sync/config"
folder="$HOME/Vellumox"
mkdir -p "$config_dir"
cat >"$config_dir/config.toml" <<EOF
sync_folder = "$folder"
api_url = "$origin/api/v1"
web_url = "$origin"
poll_interval_secs = 5
chunk_size = 5242880
max_concurrency = 3
EOF

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  export VELLUMOX_TRAY=terminal
fi

cat >&2 <<EOF
Vellumox Sync demo
  sync folder:  $folder
  service:      $origin (request log: $sandbox/service.log)
  client log:   $config_dir/logs/
  files on the service:
    $server admin --server $origin GET '/admin/files?email=demo@vellumox.test'
  add a file on the service (it arrives with the next poll):
    $server admin --server $origin PUT '/admin/files?email=demo@vellumox.test&file_name=note.txt' 'hello'
EOF
if [[ "${VELLUMOX_TRAY:-}" == terminal ]]; then
  echo '  no desktop: type a menu label below, e.g. "Login to VELLUMOX..." or "Quit Vellumox"' >&2
fi

status=0
"$repo/build/default/src/main/vellumox-sync" "$@" || status=$?
exit "$status"
