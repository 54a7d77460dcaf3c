# shellcheck shell=bash disable=SC2154  # globals of run.sh
# Shared helpers of bench/run.sh: timing, medians, the vx_bench runner and
# the result table. Sourced; expects $scratch, $reps and $vx_bench.

die() {
  echo "bench: $*" >&2
  exit 1
}

# Seconds since the epoch, with nanoseconds.
now() { date +%s.%N; }

# Prints the seconds that running "$@" took; its output is discarded and a
# failure ends the script.
seconds_of() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>>"$scratch/reference.err" || die "reference failed: $* (see $scratch/reference.err)"
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

# The median of the numbers given as arguments.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Evaluates an awk expression over the named values: calc "a / b" a=1 b=2.
calc() {
  local expression=$1
  shift
  local args=()
  for assignment in "$@"; do args+=(-v "$assignment"); done
  awk "${args[@]}" "BEGIN { printf \"%.6g\\n\", ($expression) }"
}

# Runs one vx_bench benchmark once (a single iteration) and prints its time
# in seconds. Extra environment assignments may precede the name:
#   bench_seconds VX_BENCH_UPLOAD_URL=... BM_Upload
# The peak resident memory of that run (KiB) is left in $scratch/last.rss.
bench_seconds() {
  local assignments=()
  while [[ "$1" == *=* ]]; do assignments+=("$1"); shift; done
  local name=$1 out="$scratch/last.json"
  env "${assignments[@]}" /usr/bin/time -f %M -o "$scratch/last.rss" \
    "$vx_bench" --benchmark_filter="^$name/" --benchmark_format=json \
    >"$out" 2>>"$scratch/vx_bench.err" || die "vx_bench $name failed (see $scratch/vx_bench.err)"
  local error
  error=$(jq -r '.benchmarks[0].error_message // empty' "$out")
  [[ -z "$error" ]] || die "vx_bench $name: $error"
  jq -r '.benchmarks[0] | .real_time * ({"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[.time_unit])' \
    "$out" | awk '{ printf "%.6f\n", $1 }'
}

# Peak resident memory of the last bench_seconds run, in KiB.
last_rss_kib() { tr -d '\n' <"$scratch/last.rss"; }

mib_of_kib() { fmt 1 "$(calc "k / 1024" "k=$1")"; }

# --- the table -------------------------------------------------------------

table="$scratch/table.tsv"
: >"$table"

# add_row WHAT OURS REFERENCE RATIO GOAL MET PEAK_RSS ("—" where nothing applies)
add_row() {
  local what=$1 ours ref ratio
  ours=$(pretty "$2")
  ref=$(pretty "$3")
  ratio=$(pretty "$4" 2)
  shift 4
  set -- "$what" "$ours" "$ref" "$ratio" "$@"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$table"
  printf '  %s: ours %s, reference %s, ratio %s (%s) %s\n' "$1" "$2" "$3" "$4" "$5" "$6" >&2
}

# pretty VALUE [DECIMALS]: numbers rounded to a readable width, other text as is.
pretty() {
  if [[ "$1" =~ ^-?[0-9.]+(e[-+]?[0-9]+)?$ ]]; then
    awk -v v="$1" -v d="${2:-}" 'BEGIN {
      if (d != "") printf "%.*f\n", d, v
      else if (v >= 1000) printf "%.0f\n", v
      else if (v >= 10) printf "%.1f\n", v
      else printf "%.3f\n", v }'
  else
    echo "$1"
  fi
}

# yes/no for an awk condition over named values.
met() {
  local condition=$1
  shift
  [[ $(calc "($condition) ? 1 : 0" "$@") == 1 ]] && echo yes || echo NO
}

print_table() {
  # The first and the goal columns as wide as their longest entry.
  local what_width goal_width
  what_width=$(cut -f1 "$table" | awk '{ if (length($0) > w) w = length($0) } END { print (w > 4 ? w : 4) }')
  goal_width=$(cut -f5 "$table" | awk '{ if (length($0) > w) w = length($0) } END { print (w > 4 ? w : 4) }')
  local format="%-${what_width}s  %-14s  %-14s  %-8s  %-${goal_width}s  %-5s  %s\n"
  # shellcheck disable=SC2059
  printf "$format" what ours reference ratio goal met? "peak RSS"
  while IFS=$'\t' read -r what ours ref ratio goal ok rss; do
    # shellcheck disable=SC2059
    printf "$format" "$what" "$ours" "$ref" "$ratio" "$goal" "$ok" "$rss"
  done <"$table"
}

# fmt DECIMALS VALUE: the value rounded for the table.
fmt() { awk -v v="$2" "BEGIN { printf \"%.$1f\\n\", v }"; }
