#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", Clang 14, in build/fuzz) and
# runs each for a bounded time.
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
#
# The working corpus grows in build/fuzz/corpus/<target>/ from run to run; it
# starts from the kept inputs in fuzz/regressions/<target>/. A crashing input
# is left in build/fuzz/findings/<target>/: minimise it (run the target with
# -minimize_crash=1 -runs=10000 on it), fix the parser, and move it into
# fuzz/regressions/<target>/, where the normal test run keeps checking it.
set -euo pipefail

seconds="${1:-60}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
cd "$root"

if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [seconds-per-target] [target...]" >&2
  exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build "$build" --target fuzz_all -j "${VX_FUZZ_BUILD_JOBS:-1}"

if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x \
                           -printf '%f\n' | sed 's/^fuzz_//' | sort)
fi

# Recoverable UBSan checks must stop the run, or libFuzzer never sees them.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"

summary=()
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  before="$(ls "$findings" | wc -l)"
  started="$(date +%s)"
  echo "== $target: ${seconds} s"
  # The corpus folder comes first, so new inputs are written there and never
  # into fuzz/regressions.
  if "$build/fuzz/fuzz_$target" "$corpus" "fuzz/regressions/$target" \
      -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1; then
    outcome="no findings"
  else
    outcome="FINDING (see $log)"
    status=1
  fi
  elapsed=$(( $(date +%s) - started ))
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  new=$(( $(ls "$findings" | wc -l) - before ))
  if [[ $new -gt 0 ]]; then
    outcome="$new new in build/fuzz/findings/$target/"
    status=1
  fi
  summary+=("$(printf '%-18s %12s runs %6s s  %s' "$target" "${runs:-?}" "$elapsed" "$outcome")")
done

echo
printf '%-18s %17s %8s  %s\n' target executed time findings
printf '%s\n' "${summary[@]}"
exit "$status"
