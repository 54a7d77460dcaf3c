#!/usr/bin/env bash
# A phase of client_session.sh: copies the folder SOURCE, holding COUNT new
# files, to TARGET inside the running client's sync folder, and writes to
# RESULT the seconds until the service's request log shows COUNT more
# completed uploads.
# Usage: burst_phase.sh SOURCE TARGET SERVICE_LOG COUNT RESULT
set -euo pipefail
source=$1 target=$2 log=$3 count=$4 result=$5
completion=' POST /api/v1/sync/upload/complete 200 '

before=$(grep -cF -- "$completion" "$log" || true)
# The log is followed rather than read again and again: a loop of greps
# took a third of the two cores from the client it was timing.
exec {follow}< <(exec tail -n +1 -F "$log" 2>/dev/null)
follower=$!
trap 'kill "$follower" 2>/dev/null || true' EXIT
start=$(date +%s.%N)
cp -r "$source" "$target"
# Counted, not sent to /dev/null: grep then reads on to the end of the input.
seen=$(timeout 900 grep -c -m "$((before + count))" -F -- "$completion" <&"$follow" || true)
if ((seen < before + count)); then
  echo "burst: $((before + count - seen)) files still not on the service after 900 s" >&2
  exit 1
fi
end=$(date +%s.%N)
awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }' >"$result"
