# shellcheck shell=bash disable=SC2154  # globals of run.sh
# The devserver for bench/run.sh: start and stop, admin calls, accounts,
# upload registration. Sourced; expects $scratch and $devserver.

server_pids=()

# start_service NAME [ARGS...]: a devserver with its own data dir on a free
# loopback port; sets $origin and $server_pid. Tokens and pre-signed
# addresses live for a day, so a long run never sees them expire.
start_service() {
  local name=$1
  shift
  local dir="$scratch/service-$name"
  mkdir -p "$dir"
  "$devserver" --data-dir "$dir" --listen 127.0.0.1:0 --access-ttl 86400 --url-ttl 86400 "$@" \
    >"$dir.out" 2>"$dir.log" &
  server_pid=$!
  server_pids+=("$server_pid")
  origin=""
  for _ in $(seq 400); do
    origin=$(sed -n 's/^listening on //p' "$dir.out" 2>/dev/null | head -n 1)
    [[ -n "$origin" ]] && return 0
    sleep 0.05
  done
  die "the devserver did not start (see $dir.log)"
}

stop_service() {
  local pid=$1
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

stop_all_services() {
  for pid in "${server_pids[@]}"; do stop_service "$pid"; done
  server_pids=()
}

# Peak resident memory (VmHWM) of a process, in KiB.
vm_hwm_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

# admin METHOD PATH [JSON]: an admin call of the current server; prints the answer.
admin() {
  local method=$1 path=$2 body=${3:-}
  if [[ -n "$body" ]]; then
    curl -sS -f -X "$method" -H 'Content-Type: application/json' --data "$body" "$origin$path"
  else
    curl -sS -f -X "$method" "$origin$path"
  fi
}

# new_account EMAIL: creates the account and prints "ACCESS REFRESH".
new_account() {
  admin POST /admin/users "{\"email\":\"$1\",\"name\":\"Bench\"}" >/dev/null ||
    die "cannot create $1"
  admin POST /admin/tokens "{\"email\":\"$1\"}" | jq -r '"\(.access_token) \(.refresh_token)"'
}

# file_count EMAIL: how many files the account holds.
file_count() {
  admin GET "/admin/files?email=$1" | jq '.files | length'
}

# api ACCESS METHOD PATH [JSON]: an authorised API call; prints the envelope.
api() {
  local token=$1 method=$2 path=$3 body=${4:-}
  local args=(-sS -f -X "$method" -H "Authorization: Bearer $token")
  [[ -z "$body" ]] || args+=(-H 'Content-Type: application/json' --data "$body")
  curl "${args[@]}" "$origin/api/v1$path"
}

# register_upload ACCESS NAME FILE: registers FILE under NAME; prints
# "FILE_ID UPLOAD_URL".
register_upload() {
  local token=$1 name=$2 file=$3 size sum
  size=$(stat -c %s "$file")
  sum=$(sha256sum "$file" | cut -d' ' -f1)
  api "$token" POST /sync/upload/init \
    "{\"checksum\":\"$sum\",\"file_name\":\"$name\",\"file_size\":$size,\"file_type\":\"application/octet-stream\"}" |
    jq -r '"\(.data.file_id) \(.data.upload_url)"'
}

complete_upload() {
  api "$1" POST /sync/upload/complete "{\"file_id\":\"$2\"}" >/dev/null
}

# download_url ACCESS FILE_ID
download_url() {
  api "$1" GET "/sync/download/$2" | jq -r '.data.download_url'
}

# curl's PUT and GET of a pre-signed address, as references.
# Like the client, no "Expect: 100-continue" round trip before the body.
curl_put() {
  curl -sS -f -H "Expect:" -H "Content-Type: application/octet-stream" -T "$2" "$1" -o /dev/null
}
curl_get() { curl -sS -f "$1" -o "$2"; }
