# shellcheck shell=bash disable=SC2154  # globals of run.sh
# A folder of the size people sync: COUNT small files, PER_FOLDER to a
# folder. The client's unchanged scan against find, the size of its
# database, then the real client idle over the same synced folder. Sourced;
# expects local_rows.sh and client_rows.sh with their helpers.

scale_row() {
  local count=$1 per=$2 window=$3 dir="$scratch/data/scale" db="$scratch/work/scale.db"
  local folders=$(((count + per - 1) / per)) o r peak
  small_files "$dir" "$count" 1024 "$per"
  read -r o r peak < <(unchanged_scan "$dir" "$db")
  local rss
  rss=$(mib_of_kib "$peak")
  add_row "unchanged scan, $count files in $folders folders (s)" "$o" "$r" \
    "$(calc "o / r" "o=$o" "r=$r")" "<= 1.5 x time, RSS <= 64 MiB" \
    "$(met "o / r <= 1.5 && m <= 64" "o=$o" "r=$r" "m=$rss")" "$rss MiB"
  add_row "sync.db of those $count synced files (MiB)" \
    "$(calc "b / 1048576" "b=$(stat -c %s "$db")")" "-" "-" "printed" "-" "-"

  # The client starts on the database the scan made, so it finds the folder
  # synced instead of uploading it: its start-up pass is the same unchanged
  # scan, then it idles. The rows become the signed-in account's.
  start_service scale --auto-approve --device-interval 1
  local home="$scratch/scale-client" data user
  client_home "$home" "$dir"
  data="$(client_config_dir "$home")/data"
  mkdir -p "$data" && chmod 700 "$data"
  sqlite3 "$db" "VACUUM INTO '$data/sync.db'"
  user=$(admin GET /admin/users | jq -r '.users[] | select(.email == "demo@vellumox.test") | .id')
  sqlite3 "$data/sync.db" "UPDATE account SET user_id = '$user', email = 'demo@vellumox.test'"
  client_session "$home" 1800 bash "$here/idle_phase.sh" "$window" "$reps" "$home/result"
  local share hwm idle
  share=$(idle_share "$home/result")
  hwm=$(mib_of_kib "$(cat "$home/work/client.hwm")")
  idle=$(mib_of_kib "$(cat "$home/result.rss")")
  add_row "idle client over those $count files, ${window} s windows (% of a core)" "$share" "-" "-" \
    "<= 0.5 %, RSS <= 64 MiB" "$(met "s <= 0.5 && h <= 64" "s=$share" "h=$hwm")" \
    "$hwm MiB (idle $idle MiB)"
  [[ $(file_count demo@vellumox.test) == 0 ]] || die "the idle client sent files of a synced folder"
  stop_service "$server_pid"
  rm -rf "$home" "$dir" "$db"
}
