# shellcheck shell=bash disable=SC2154  # globals of run.sh
# The idle client: the real vellumox-sync, signed in with its watcher on and
# a 30 s poll, measured from /proc over repeated windows. Sourced; expects
# common.sh, service.sh and data.sh, and $client.

idle_row() {
  local window=$1 files=$2 home="$scratch/idle" here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  start_service idle --auto-approve --device-interval 1
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run" "$home/work"
  chmod 700 "$home/run"
  small_files "$home/Vellumox" "$files" 4096 100
  local config_dir="$home/config/vellumox/Vellumox Sync/config"
  mkdir -p "$config_dir"
  cat >"$config_dir/config.toml" <<TOML
sync_folder = "$home/Vellumox"
api_url = "$origin/api/v1"
web_url = "$origin"
poll_interval_secs = 30
chunk_size = 5242880
max_concurrency = 3
TOML
  (
    unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
    export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
    export XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
    dbus-run-session -- bash "$here/idle_client.sh" "$client" "$home/work" "$window" "$reps" \
      "$home/result" 2>"$home/work/session.log"
  ) || die "the idle client run failed (see $home/work/session.log)"
  local shares=() cpu wall
  while read -r cpu wall; do
    shares+=("$(calc "100 * c / w" "c=$cpu" "w=$wall")")
  done <"$home/result"
  local share
  share=$(fmt 3 "$(median "${shares[@]}")")
  add_row "idle client, ${window} s windows, $files files (% of a core)" "$share" "-" "-" \
    "<= 0.5 %" "$(met "s <= 0.5" "s=$share")" "$(mib_of_kib "$(cat "$home/result.hwm")") MiB"
  stop_service "$server_pid"
}
