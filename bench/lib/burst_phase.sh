#!/usr/bin/env bash
# A phase of client_session.sh: copies the folder SOURCE, holding COUNT new
# files, to TARGET inside the running client's sync folder, and writes to
# RESULT the seconds until the service's request log shows COUNT more
# completed uploads.
# Usage: burst_phase.sh SOURCE TARGET SERVICE_LOG COUNT RESULT
set -euo pipefail
source=$1 target=$2 log=$3 count=$4 result=$5
completion=' POST /api/v1/sync/upload/complete 200 '

completed() { grep -cF -- "$completion" "$log" || true; }

before=$(completed)
start=$(date +%s.%N)
cp -r "$source" "$target"
deadline=$(($(date +%s) + 900))
while (($(completed) < before + count)); do
  if (($(date +%s) > deadline)); then
    echo "burst: $((before + count - $(completed))) files still not on the service" >&2
    exit 1
  fi
  sleep 0.01
done
end=$(date +%s.%N)
awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }' >"$result"
