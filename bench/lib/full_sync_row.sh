# shellcheck shell=bash disable=SC2154  # globals of run.sh
# A full pass of a fresh folder to an empty account, against the same
# requests replayed by one curl process per phase, one request after another
# over a kept-alive connection. Sourced; expects common.sh, service.sh, data.sh.

# The client registers "fNNNNN.pdf" files under this media type.
replay_type=application/pdf

# config_entry FIRST? KEY=VALUE...: one request of a curl config file.
# Values are quoted with curl's escapes for \ and ".
curl_entry() {
  local first=$1
  shift
  [[ "$first" == first ]] || echo next
  for pair in "$@"; do
    local value=${pair#*=}
    value=${value//\\/\\\\}
    printf '%s = "%s"\n' "${pair%%=*}" "${value//\"/\\\"}"
  done
  echo silent
  echo show-error
}

# replay_seconds DIR ACCESS: the client's requests for DIR, replayed; prints
# the seconds the three curl runs took together (preparing them is untimed).
replay_seconds() {
  local dir=$1 token=$2 work="$scratch/replay" api="$origin/api/v1"
  rm -rf "$work" && mkdir -p "$work"
  local auth="Authorization: Bearer $token"
  {
    curl_entry first url="$api/sync/delta?cursor=1970-01-01T00:00:00Z" header="$auth" \
      write-out='\n'
    (cd "$dir" && sha256sum -- *) | while read -r sum name; do
      curl_entry next url="$api/sync/upload/init" header="$auth" \
        header="Content-Type: application/json" write-out='\n' \
        data-binary="{\"checksum\":\"$sum\",\"file_name\":\"$name\",\"file_size\":$(stat -c %s "$dir/$name"),\"file_type\":\"$replay_type\"}"
    done
  } >"$work/init.cfg"
  local total init
  init=$(now)
  curl -K "$work/init.cfg" >"$work/init.out" 2>>"$scratch/reference.err" || die "replayed init failed"
  total=$(calc "b - a" "a=$init" "b=$(now)")

  (cd "$dir" && ls -1) >"$work/names"
  jq -r 'select(.data.file_id? != null) | "\(.data.file_id) \(.data.upload_url)"' \
    "$work/init.out" >"$work/tickets"
  paste -d' ' "$work/names" "$work/tickets" >"$work/plan"
  local first=first
  while read -r name id url; do
    curl_entry "$first" url="$url" upload-file="$dir/$name" \
      header="Content-Type: application/octet-stream" header="Expect:" output=/dev/null
    first=next
  done <"$work/plan" >"$work/put.cfg"
  first=first
  while read -r name id url; do
    curl_entry "$first" url="$api/sync/upload/complete" header="$auth" \
      header="Content-Type: application/json" data-binary="{\"file_id\":\"$id\"}" output=/dev/null
    first=next
  done <"$work/plan" >"$work/complete.cfg"

  total=$(calc "t + s" "t=$total" "s=$(seconds_of curl -f -K "$work/put.cfg")")
  total=$(calc "t + s" "t=$total" "s=$(seconds_of curl -f -K "$work/complete.cfg")")
  echo "$total"
}

# full_sync_row COUNT [DELAY_MS]: with DELAY_MS, the devserver holds every
# request (ours and curl's alike) that long before answering, as a network
# round trip would; on bare loopback the serial devserver, not the network,
# sets the pace, so only the delayed row shows what sending several at a
# time is for.
full_sync_row() {
  local count=$1 delay=${2:-0} dir="$scratch/data/fresh" ours=() ref=() access refresh
  flat_files "$dir" "$count" 4096
  start_service "full-sync-$delay"
  if ((delay > 0)); then
    admin POST /admin/faults "{\"path_prefix\":\"/\",\"times\":1000000000,\"delay_ms\":$delay}" >/dev/null
  fi
  for round in $(seq "$reps"); do
    read -r access refresh < <(new_account "ours-$round@bench.test")
    ours+=("$(bench_seconds VX_BENCH_API_URL="$origin/api/v1" VX_BENCH_SYNC_DIR="$dir" \
      VX_BENCH_SYNC_ACCESS_TOKEN="$access" BM_FullSync)")
    [[ $(file_count "ours-$round@bench.test") == "$count" ]] || die "the pass did not upload every file"
    read -r access refresh < <(new_account "ref-$round@bench.test")
    ref+=("$(replay_seconds "$dir" "$access")")
    [[ $(file_count "ref-$round@bench.test") == "$count" ]] || die "the replay did not upload every file"
  done
  local o r what="full sync, $count new 4 KiB files, 3 at a time (s)"
  ((delay == 0)) || what="full sync as above, each request held $delay ms (s)"
  o=$(median "${ours[@]}")
  r=$(median "${ref[@]}")
  add_row "$what" "$o" "$r" "$(calc "o / r" "o=$o" "r=$r")" \
    "< 1 x sequential curl" "$(met "o < r" "o=$o" "r=$r")" "-"
  stop_service "$server_pid"
  rm -rf "$dir"
}
