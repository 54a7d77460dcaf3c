# shellcheck shell=bash disable=SC2154  # globals of run.sh
# The rows against the devserver: the client's storage transfers, a full
# pass of a fresh folder, and the server's own memory over a large transfer.
# Sourced; expects the helpers of common.sh, service.sh and data.sh.

transfer_rows() {
  local mib=$1 file="$scratch/data/transfer.bin" access id url
  random_file "$file" "$mib"
  start_service transfer
  read -r access _ < <(new_account transfer@bench.test)
  # Ours and curl send to the same address: an upload stays open until it
  # is completed, and each PUT replaces the bytes it received before.
  read -r id url < <(register_upload "$access" transfer.bin "$file")
  local api="VX_BENCH_API_URL=$origin/api/v1" ours=() ref=() peak=0
  for _ in $(seq "$reps"); do
    ours+=("$(bench_seconds "$api" VX_BENCH_UPLOAD_URL="$url" VX_BENCH_TRANSFER_FILE="$file" BM_Upload)")
    peak=$(calc "p > q ? p : q" "p=$peak" "q=$(last_rss_kib)")
    ref+=("$(seconds_of curl_put "$url" "$file")")
  done
  transfer_row upload "$mib" "$(median "${ours[@]}")" "$(median "${ref[@]}")" "$peak"

  complete_upload "$access" "$id"
  url=$(download_url "$access" "$id")
  ours=() ref=() peak=0
  for _ in $(seq "$reps"); do
    ours+=("$(bench_seconds "$api" VX_BENCH_DOWNLOAD_URL="$url" \
      VX_BENCH_DOWNLOAD_TO="$scratch/data/ours.bin" BM_Download)")
    peak=$(calc "p > q ? p : q" "p=$peak" "q=$(last_rss_kib)")
    ref+=("$(seconds_of curl_get "$url" "$scratch/data/curl.bin")")
  done
  cmp -s "$file" "$scratch/data/ours.bin" || die "the client's download differs from the upload"
  transfer_row download "$mib" "$(median "${ours[@]}")" "$(median "${ref[@]}")" "$peak"
  stop_service "$server_pid"
  rm -f "$file" "$scratch/data/ours.bin" "$scratch/data/curl.bin"
}

# transfer_row DIRECTION MIB OURS_S REF_S PEAK_KIB
transfer_row() {
  local o r rss
  o=$(calc "m / t" "m=$2" "t=$3")
  r=$(calc "m / t" "m=$2" "t=$4")
  rss=$(mib_of_kib "$5")
  add_row "$1 of a $2 MiB file via devserver (MiB/s)" "$o" "$r" "$(calc "o / r" "o=$o" "r=$r")" \
    ">= 0.9 x, RSS <= 64 MiB" "$(met "o / r >= 0.9 && m <= 64" "o=$o" "r=$r" "m=$rss")" "$rss MiB"
}

devserver_row() {
  local mib=$1 file="$scratch/data/devserver.bin" access id url before after_put after_get
  random_file "$file" "$mib"
  start_service memory
  read -r access _ < <(new_account memory@bench.test)
  read -r id url < <(register_upload "$access" big.bin "$file")
  before=$(vm_hwm_kib "$server_pid")
  local put get
  put=$(seconds_of curl_put "$url" "$file")
  after_put=$(vm_hwm_kib "$server_pid")
  complete_upload "$access" "$id"
  get=$(seconds_of curl_get "$(download_url "$access" "$id")" "$scratch/data/devserver-down.bin")
  after_get=$(vm_hwm_kib "$server_pid")
  cmp -s "$file" "$scratch/data/devserver-down.bin" || die "the devserver returned other bytes"
  echo "  devserver: PUT $(calc "m / t" "m=$mib" "t=$put") MiB/s," \
    "GET $(calc "m / t" "m=$mib" "t=$get") MiB/s; VmHWM before $before KiB," \
    "after PUT $after_put KiB, after GET $after_get KiB" >&2
  local b a
  b=$(mib_of_kib "$before")
  a=$(mib_of_kib "$after_get")
  add_row "devserver: $mib MiB PUT then GET (server VmHWM)" "$b -> $a MiB" "-" "-" \
    "flat (+<= 16 MiB)" "$(met "a - b <= 16" "a=$a" "b=$b")" "$a MiB"
  stop_service "$server_pid"
  rm -f "$file" "$scratch/data/devserver-down.bin"
}
