# shellcheck shell=bash disable=SC2154  # globals of run.sh
# Test data for bench/run.sh, made with coreutils so that it costs seconds
# even at full size. Sourced.

# random_file PATH MIB
random_file() {
  head -c "$(($2 * 1024 * 1024))" /dev/urandom >"$1"
}

# small_files DIR COUNT BYTES [PER_FOLDER]: COUNT files of random bytes,
# PER_FOLDER (default 1000) to a subfolder "dNNN", named "fNNNN.pdf".
small_files() {
  local dir=$1 count=$2 bytes=$3 per=${4:-1000} folder=0
  mkdir -p "$dir"
  while ((count > 0)); do
    local here=$((count < per ? count : per))
    local sub
    sub=$(printf '%s/d%03d' "$dir" "$folder")
    mkdir -p "$sub"
    head -c "$((here * bytes))" /dev/urandom |
      split -b "$bytes" -a 4 -d --additional-suffix=.pdf - "$sub/f"
    count=$((count - here))
    folder=$((folder + 1))
  done
}

# flat_files DIR COUNT BYTES: COUNT files "fNNNNN.pdf" directly in DIR.
flat_files() {
  mkdir -p "$1"
  head -c "$(($2 * $3))" /dev/urandom | split -b "$3" -a 5 -d --additional-suffix=.pdf - "$1/f"
}
