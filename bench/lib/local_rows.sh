# shellcheck shell=bash disable=SC2154  # globals of run.sh
# The rows that need no service: checksum, the two scans, the state store.
# Each run of ours alternates with a run of the reference, so that both meet
# the same machine load. Sourced; expects the helpers of common.sh and data.sh.

checksum_row() {
  local mib=$1 file="$scratch/data/checksum.bin" ours=() ref=()
  random_file "$file" "$mib"
  openssl dgst -sha256 "$file" >/dev/null  # both read from the page cache
  for _ in $(seq "$reps"); do
    ours+=("$(bench_seconds VX_BENCH_CHECKSUM_FILE="$file" BM_Checksum)")
    ref+=("$(seconds_of openssl dgst -sha256 "$file")")
  done
  local o r
  o=$(calc "m / t" "m=$mib" "t=$(median "${ours[@]}")")
  r=$(calc "m / t" "m=$mib" "t=$(median "${ref[@]}")")
  add_row "compute_checksum, $mib MiB file (MiB/s)" "$o" "$r" "$(calc "o / r" "o=$o" "r=$r")" \
    ">= 0.95 x throughput" "$(met "o / r >= 0.95" "o=$o" "r=$r")" "-"
  rm -f "$file"
}

# unchanged_scan DIR DB: the client's scan of the synced folder DIR, whose
# rows the first (untimed) run records in DB and marks synced, against find
# -printf of size and mtime, in turns. Prints "OURS_S FIND_S PEAK_KIB": the
# medians and the largest peak resident memory of our runs.
unchanged_scan() {
  local dir=$1 db=$2 ours=() ref=() peak=0
  bench_seconds VX_BENCH_SCAN_DIR="$dir" VX_BENCH_SCAN_DB="$db" BM_ScanUnchanged >/dev/null
  find "$dir" -type f -printf '%s %T@\n' >/dev/null
  for _ in $(seq "$reps"); do
    ours+=("$(bench_seconds VX_BENCH_SCAN_DIR="$dir" VX_BENCH_SCAN_DB="$db" BM_ScanUnchanged)")
    peak=$(calc "p > q ? p : q" "p=$peak" "q=$(last_rss_kib)")
    ref+=("$(seconds_of find "$dir" -type f -printf '%s %T@\n')")
  done
  echo "$(median "${ours[@]}") $(median "${ref[@]}") $peak"
}

scan_unchanged_row() {
  local count=$1 dir="$scratch/data/synced" o r peak
  small_files "$dir" "$count" 1024
  read -r o r peak < <(unchanged_scan "$dir" "$scratch/work/synced.db")
  add_row "scan, unchanged synced folder, $count files (s)" "$o" "$r" "$(calc "o / r" "o=$o" "r=$r")" \
    "<= 1.5 x time" "$(met "o / r <= 1.5" "o=$o" "r=$r")" "$(mib_of_kib "$peak") MiB"
  rm -rf "$dir"
}

sha256_all() { find "$1" -type f -print0 | xargs -0 sha256sum; }

first_scan_row() {
  local count=$1 dir="$scratch/data/new" ours=() ref=()
  small_files "$dir" "$count" 4096
  sha256_all "$dir" >/dev/null
  for _ in $(seq "$reps"); do
    ours+=("$(bench_seconds VX_BENCH_NEW_DIR="$dir" BM_FirstScan)")
    ref+=("$(seconds_of sha256_all "$dir")")
  done
  local o r
  o=$(median "${ours[@]}")
  r=$(median "${ref[@]}")
  add_row "first scan, $count new 4 KiB files (s)" "$o" "$r" "$(calc "o / r" "o=$o" "r=$r")" \
    "<= 1.1 x time" "$(met "o / r <= 1.1" "o=$o" "r=$r")" "-"
  rm -rf "$dir"
}

store_row() {
  local rows=$1 out="$scratch/store.json"
  VX_BENCH_STORE_ROWS=$rows "$vx_bench" --benchmark_filter='^BM_Store' \
    --benchmark_repetitions="$reps" --benchmark_format=json >"$out" 2>>"$scratch/vx_bench.err" ||
    die "vx_bench BM_Store failed (see $scratch/vx_bench.err)"
  for name in BM_StoreUpsert BM_StoreGetByPath; do
    local rate
    rate=$(jq -r --arg n "$name" '[.benchmarks[] | select((.run_name | startswith($n + "/")) and .run_type == "iteration")
      | .items_per_second] | sort | .[length / 2 | floor]' "$out")
    local label=upsert
    [[ $name == BM_StoreGetByPath ]] && label=get_by_path
    add_row "state store $label, $rows rows (rows/s)" "$(calc "r" "r=$rate")" "-" "-" "printed" "-" "-"
  done
}
