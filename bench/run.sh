#!/usr/bin/env bash
# Builds the release build and runs every benchmark next to its reference in
# the same run, then prints one table. Each figure is the median of
# VX_BENCH_REPS runs (default 3); ours and the reference take turns, so both
# meet the same machine load. VX_BENCH_SCALE=small shrinks every data size
# for a quick run; each size can also be set on its own (see below). All data
# lives in a temporary folder that is removed at exit.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$(pwd)
here="$repo/bench/lib"

reps=${VX_BENCH_REPS:-3}
case "${VX_BENCH_SCALE:-full}" in
  full) sizes=(1024 100000 20000 1024 2000 60 2048 100000 100 100000 1000 1000000) ;;
  small) sizes=(64 5000 2000 64 200 10 128 10000 20 2000 200 20000) ;;
  *) echo "bench: VX_BENCH_SCALE is full or small" >&2; exit 2 ;;
esac
checksum_mib=${VX_BENCH_CHECKSUM_MIB:-${sizes[0]}}
scan_files=${VX_BENCH_SCAN_FILES:-${sizes[1]}}
new_files=${VX_BENCH_NEW_FILES:-${sizes[2]}}
transfer_mib=${VX_BENCH_TRANSFER_MIB:-${sizes[3]}}
sync_files=${VX_BENCH_SYNC_FILES:-${sizes[4]}}
idle_secs=${VX_BENCH_IDLE_SECS:-${sizes[5]}}
devserver_mib=${VX_BENCH_DEVSERVER_MIB:-${sizes[6]}}
store_rows=${VX_BENCH_STORE_ROWS:-${sizes[7]}}
idle_files=${VX_BENCH_IDLE_FILES:-${sizes[8]}}
first_sync_files=${VX_BENCH_FIRST_SYNC_FILES:-${sizes[9]}}
burst_files=${VX_BENCH_BURST_FILES:-${sizes[10]}}
scale_files=${VX_BENCH_SCALE_FILES:-${sizes[11]}}
scale_per_folder=${VX_BENCH_SCALE_PER_FOLDER:-300}
sync_delay_ms=${VX_BENCH_SYNC_DELAY_MS:-2}
# VX_BENCH_ONLY: a space-separated subset of the rows below.
rows=(checksum scan first_scan store transfer full_sync first_sync devserver idle burst scale)
only=" ${VX_BENCH_ONLY:-${rows[*]}} "

build="${VX_BENCH_BUILD_DIR:-$repo/build/release}"
if [[ "${VX_BENCH_NO_BUILD:-}" != 1 ]]; then
  bash scripts/bootstrap.sh
  cmake --preset release >/dev/null
  cmake --build "$build" --target vx_bench vellumox-devserver vellumox-sync -j"${VX_BENCH_JOBS:-$(nproc)}"
fi
vx_bench="$build/bench/vx_bench"
devserver="$build/devserver/vellumox-devserver"
client="$build/src/main/vellumox-sync"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vx-bench.XXXXXX")
# shellcheck source=lib/common.sh
source "$here/common.sh"
# shellcheck source=lib/data.sh
source "$here/data.sh"
# shellcheck source=lib/service.sh
source "$here/service.sh"
# shellcheck source=lib/local_rows.sh
source "$here/local_rows.sh"
# shellcheck source=lib/network_rows.sh
source "$here/network_rows.sh"
# shellcheck source=lib/full_sync_row.sh
source "$here/full_sync_row.sh"
# shellcheck source=lib/client_rows.sh
source "$here/client_rows.sh"
# shellcheck source=lib/scale_row.sh
source "$here/scale_row.sh"
cleanup() {
  local status=$?
  stop_all_services
  if ((status != 0)); then
    # Keep the logs (not the data) to show what went wrong.
    local kept
    kept=$(mktemp -d "${TMPDIR:-/tmp}/vx-bench-logs.XXXXXX")
    (cd "$scratch" && find . \( -name '*.log' -o -name '*.err' -o -name '*.out' -o -name 'vellumox.log.*' \) \
      -exec cp --parents {} "$kept" \;)
    echo "bench: failed; logs kept in $kept" >&2
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# vx_bench logs like the client, into a configuration folder of its own.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config"
export XDG_DATA_HOME="$scratch/home/data" XDG_CACHE_HOME="$scratch/home/cache"
export VX_BENCH_WORK="$scratch/work"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$VX_BENCH_WORK" "$scratch/data"

echo "bench: $reps runs each, data in $scratch" >&2
for row in "${rows[@]}"; do
  [[ "$only" == *" $row "* ]] || continue
  echo "bench: $row" >&2
  case $row in
    checksum) checksum_row "$checksum_mib" ;;
    scan) scan_unchanged_row "$scan_files" ;;
    first_scan) first_scan_row "$new_files" ;;
    store) store_row "$store_rows" ;;
    transfer) transfer_rows "$transfer_mib" ;;
    full_sync)
      full_sync_row "$sync_files" 0 0 "< 1" "full sync, $sync_files new 4 KiB files, 3 at a time"
      full_sync_row "$sync_files" "$sync_delay_ms" 0 "< 1" \
        "full sync as above, each request held $sync_delay_ms ms"
      ;;
    first_sync)
      full_sync_row "$first_sync_files" "$sync_delay_ms" 1000 "<= 0.5" \
        "first sync, $first_sync_files new 4 KiB files in folders, each request held $sync_delay_ms ms"
      ;;
    devserver) devserver_row "$devserver_mib" ;;
    idle) idle_row "$idle_secs" "$idle_files" ;;
    burst) burst_row "$burst_files" "$sync_delay_ms" ;;
    scale) scale_row "$scale_files" "$scale_per_folder" "$idle_secs" ;;
  esac
done

echo
echo "Vellumox Sync benchmarks ($(date -u +%Y-%m-%dT%H:%MZ), ${VX_BENCH_SCALE:-full} scale, median of $reps)"
print_table
