#!/usr/bin/env bash
# lintian on the package in $1 whose file name starts with $2: no error, and
# no warning (nor an overridden tag) unless README.md ($3) lists it with a
# reason, as a line "- `tag`: reason" below its "Lintian" heading.
set -euo pipefail

dir=$1 name=$2 readme=$3
fail() {
  echo "lintian_check: $*" >&2
  exit 1
}
command -v lintian >/dev/null || fail "lintian is missing (scripts/bootstrap.sh installs it)"
shopt -s nullglob
packages=("$dir/$name"*.deb)
[[ ${#packages[@]} -eq 1 ]] || fail "expected one $dir/$name*.deb, found ${#packages[@]}"

# Tags listed in the README's Lintian section (up to the next heading).
allowed=$(awk '/^#+ .*[Ll]intian/ {inside = 1; next} /^#/ {inside = 0}
               inside && /^- `[a-z0-9.+-]+`:/ {print}' "$readme" |
          sed -E 's/^- `([^`]+)`.*/\1/')

report=$(lintian --show-overrides --tag-display-limit 0 "${packages[0]}" 2>&1) || true
echo "$report"
status=0
while IFS= read -r line; do
  [[ $line =~ ^([EWO]):\ [^:]+:\ ([a-z0-9.+-]+) ]] || continue
  kind=${BASH_REMATCH[1]} tag=${BASH_REMATCH[2]}
  if [[ $kind == E ]]; then
    echo "lintian_check: error $tag" >&2
    status=1
  elif ! grep -qxF "$tag" <<<"$allowed"; then
    echo "lintian_check: $kind: $tag is not listed with a reason in README.md" >&2
    status=1
  fi
done <<<"$report"
[[ $status -eq 0 ]] && echo "lintian_check: no errors, no unlisted warnings"
exit "$status"
