# shellcheck shell=bash disable=SC2154  # globals of run.sh
# The rows of the real vellumox-sync, signed in against the devserver with
# its watcher on and a 30 s poll: idle over a synced folder, and a burst of
# new files dropped into its folder. Sourced; expects common.sh, service.sh,
# data.sh and full_sync_row.sh, and $client and $here.

# client_home HOME FOLDER: a home for one client whose sync folder is
# FOLDER, configured for the current devserver.
client_home() {
  local home=$1 folder=$2
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run" "$home/work"
  chmod 700 "$home/run"
  local config_dir
  config_dir=$(client_config_dir "$home")
  mkdir -p "$config_dir"
  cat >"$config_dir/config.toml" <<TOML
sync_folder = "$folder"
api_url = "$origin/api/v1"
web_url = "$origin"
poll_interval_secs = 30
chunk_size = 5242880
max_concurrency = 3
TOML
}

client_config_dir() { echo "$1/config/vellumox/Vellumox Sync/config"; }

# client_session HOME SYNC_TIMEOUT_SECS PHASE [ARGS...]: the client of HOME
# signs in (device codes are approved by the devserver) and syncs, then
# PHASE runs (see client_session.sh); HOME/work/client.hwm then holds the
# client's peak resident memory in KiB.
client_session() {
  local home=$1
  shift
  (
    unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
    export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
    export XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
    dbus-run-session -- bash "$here/client_session.sh" "$client" "$home/work" "$@" \
      2>"$home/work/session.log"
  ) || die "the client session failed (see $home/work/session.log)"
}

# idle_share RESULT: the median share of a core over the windows of
# idle_phase.sh, in percent.
idle_share() {
  local shares=() cpu wall
  while read -r cpu wall; do
    shares+=("$(calc "100 * c / w" "c=$cpu" "w=$wall")")
  done <"$1"
  fmt 3 "$(median "${shares[@]}")"
}

idle_row() {
  local window=$1 files=$2 home="$scratch/idle"
  start_service idle --auto-approve --device-interval 1
  client_home "$home" "$home/Vellumox"
  small_files "$home/Vellumox" "$files" 4096 100
  client_session "$home" 300 bash "$here/idle_phase.sh" "$window" "$reps" "$home/result"
  local share
  share=$(idle_share "$home/result")
  add_row "idle client, ${window} s windows, $files files (% of a core)" "$share" "-" "-" \
    "<= 0.5 %" "$(met "s <= 0.5" "s=$share")" "$(mib_of_kib "$(cat "$home/work/client.hwm")") MiB"
  stop_service "$server_pid"
  rm -rf "$home"
}

# burst_row COUNT DELAY_MS: COUNT new 4 KiB files copied as one folder into
# the folder of a running, synced client, until the last is on the service;
# against curl replaying the same requests one after another. The devserver
# holds every request DELAY_MS, as a network round trip would.
burst_row() {
  local count=$1 delay=$2 home="$scratch/burst" drop="$scratch/data/burst" ours=() ref=() rss=0
  small_files "$drop" "$count" 4096 "$count"
  for round in $(seq "$reps"); do
    start_service "burst-$round" --auto-approve --device-interval 1
    admin POST /admin/faults "{\"path_prefix\":\"/\",\"times\":1000000000,\"delay_ms\":$delay}" >/dev/null
    client_home "$home" "$home/Vellumox"
    mkdir -p "$home/Vellumox"
    client_session "$home" 300 bash "$here/burst_phase.sh" "$drop/d000" "$home/Vellumox/burst" \
      "$scratch/service-burst-$round.log" "$count" "$home/result"
    ours+=("$(cat "$home/result")")
    rss=$(calc "p > q ? p : q" "p=$rss" "q=$(cat "$home/work/client.hwm")")
    [[ $(file_count demo@vellumox.test) == "$count" ]] || die "the client did not upload every file"
    read -r access _ < <(new_account "burst-ref@bench.test")
    ref+=("$(replay_seconds "$drop/d000" "$access" burst/)")
    [[ $(file_count burst-ref@bench.test) == "$count" ]] || die "the replay did not upload every file"
    stop_service "$server_pid"
    rm -rf "$home"
  done
  local o r
  o=$(median "${ours[@]}")
  r=$(median "${ref[@]}")
  add_row "burst of $count new 4 KiB files into a running client, each request held $delay ms (s)" \
    "$o" "$r" "$(calc "o / r" "o=$o" "r=$r")" "<= 0.5 x sequential curl" \
    "$(met "o / r <= 0.5" "o=$o" "r=$r")" "$(mib_of_kib "$rss") MiB"
  rm -rf "$drop"
}
