# shellcheck shell=bash disable=SC2154  # globals of run.sh
# A full pass of a fresh folder to an empty account, against the same
# requests replayed by one curl process per phase, one request after another
# over a kept-alive connection. Sourced; expects common.sh, service.sh, data.sh.

# The client registers "fNNNN.pdf" files under this media type.
replay_type=application/pdf

# curl_config: a curl config file for the requests on standard input, one a
# line as TAB-separated OPTION=VALUE pairs. Values are quoted with curl's
# escapes for \ and "; each request is silent but for errors.
curl_config() {
  sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' | awk -F'\t' '{
    if (NR > 1) print "next"
    for (i = 1; i <= NF; i++) {
      split_at = index($i, "=")
      printf "%s = \"%s\"\n", substr($i, 1, split_at - 1), substr($i, split_at + 1)
    }
    print "silent"
    print "show-error"
  }'
}

# replay_seconds DIR ACCESS [PREFIX]: the client's requests for the files
# below DIR (named PREFIX and their path below DIR), replayed; prints the
# seconds the three curl runs took together (preparing them is untimed).
replay_seconds() {
  local dir=$1 token=$2 prefix=${3:-} work="$scratch/replay" api="$origin/api/v1"
  rm -rf "$work" && mkdir -p "$work"
  local auth="header=Authorization: Bearer $token" json="header=Content-Type: application/json"
  # "PATH<TAB>SIZE<TAB>CHECKSUM" for every file, in one order for every
  # phase; hidden names (the client's folder marker) are never sent.
  (cd "$dir" && find . -type f ! -path '*/.*' -printf '%P\t%s\n' | LC_ALL=C sort) >"$work/files"
  (cd "$dir" && cut -f1 "$work/files" | tr '\n' '\0' | xargs -0 sha256sum | cut -d' ' -f1) |
    paste "$work/files" - >"$work/plan"
  {
    printf 'url=%s\t%s\twrite-out=\\n\n' "$api/sync/delta?cursor=1970-01-01T00:00:00Z" "$auth"
    awk -F'\t' -v OFS='\t' -v url="url=$api/sync/upload/init" -v auth="$auth" -v json="$json" \
      -v prefix="$prefix" -v type="$replay_type" '{
        printf "%s\t%s\t%s\twrite-out=\\n\tdata-binary={\"checksum\":\"%s\",\"file_name\":\"%s%s\",\"file_size\":%s,\"file_type\":\"%s\"}\n",
          url, auth, json, $3, prefix, $1, $2, type }' "$work/plan"
  } | curl_config >"$work/init.cfg"
  local total init
  init=$(now)
  curl -K "$work/init.cfg" >"$work/init.out" 2>>"$scratch/reference.err" || die "replayed init failed"
  total=$(calc "b - a" "a=$init" "b=$(now)")

  jq -r 'select(.data.file_id? != null) | "\(.data.file_id)\t\(.data.upload_url)"' \
    "$work/init.out" | paste "$work/plan" - >"$work/tickets"
  awk -F'\t' -v dir="$dir" '{
    printf "url=%s\tupload-file=%s/%s\theader=Content-Type: application/octet-stream\theader=Expect:\toutput=/dev/null\n",
      $5, dir, $1 }' "$work/tickets" | curl_config >"$work/put.cfg"
  awk -F'\t' -v url="url=$api/sync/upload/complete" -v auth="$auth" -v json="$json" '{
    printf "%s\t%s\t%s\tdata-binary={\"file_id\":\"%s\"}\toutput=/dev/null\n", url, auth, json, $4
  }' "$work/tickets" | curl_config >"$work/complete.cfg"

  total=$(calc "t + s" "t=$total" "s=$(seconds_of curl -f -K "$work/put.cfg")")
  total=$(calc "t + s" "t=$total" "s=$(seconds_of curl -f -K "$work/complete.cfg")")
  echo "$total"
}

# full_sync_row COUNT DELAY_MS PER_FOLDER GOAL WHAT: a pass of COUNT new
# 4 KiB files (PER_FOLDER to a folder; 0: all in the top folder); GOAL
# bounds ours / curl, e.g. "< 1". With
# DELAY_MS above 0 the devserver holds every request (ours and curl's alike)
# that long before answering, as a network round trip would; on bare
# loopback the devserver, not the network, sets the pace, so only a delayed
# row shows what sending several at a time is for.
full_sync_row() {
  local count=$1 delay=$2 per=$3 goal=$4 what=$5 dir="$scratch/data/fresh" ours=() ref=()
  if ((per > 0)); then small_files "$dir" "$count" 4096 "$per"; else flat_files "$dir" "$count" 4096; fi
  start_service "full-sync-$count-$delay"
  if ((delay > 0)); then
    admin POST /admin/faults "{\"path_prefix\":\"/\",\"times\":1000000000,\"delay_ms\":$delay}" >/dev/null
  fi
  local access
  for round in $(seq "$reps"); do
    read -r access _ < <(new_account "ours-$round@bench.test")
    ours+=("$(bench_seconds VX_BENCH_API_URL="$origin/api/v1" VX_BENCH_SYNC_DIR="$dir" \
      VX_BENCH_SYNC_ACCESS_TOKEN="$access" BM_FullSync)")
    [[ $(file_count "ours-$round@bench.test") == "$count" ]] || die "the pass did not upload every file"
    read -r access _ < <(new_account "ref-$round@bench.test")
    ref+=("$(replay_seconds "$dir" "$access")")
    [[ $(file_count "ref-$round@bench.test") == "$count" ]] || die "the replay did not upload every file"
  done
  local o r
  o=$(median "${ours[@]}")
  r=$(median "${ref[@]}")
  add_row "$what (s)" "$o" "$r" "$(calc "o / r" "o=$o" "r=$r")" \
    "$goal x sequential curl" "$(met "o / r $goal" "o=$o" "r=$r")" "-"
  stop_service "$server_pid"
  rm -rf "$dir"
}
