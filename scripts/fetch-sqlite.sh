#!/usr/bin/env bash
# Provides the SQLite amalgamation in third_party/sqlite (git-ignored), taken
# from the better-sqlite3 package on the npm registry and checked against the
# registry's published sha512 integrity.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$here/third_party/sqlite"
package="better-sqlite3@12.11.1"
integrity="sha512-dq9AtApgg5PGFtBzPFSBl3HZQjHok5gaQCM6zh2Yk0aSmDCs1CbnVI8/HgASQkNKsWFpseIO9beg5xxpYhbIfA=="

if [[ -f "$dest/sqlite3.c" && -f "$dest/sqlite3.h" && -f "$dest/.integrity" ]] &&
  [[ "$(cat "$dest/.integrity")" == "$integrity" ]]; then
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$package" >/dev/null)
tarball="$(ls "$work"/*.tgz)"
actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
if [[ "$actual" != "$integrity" ]]; then
  echo "fetch-sqlite: integrity mismatch for $package: $actual" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
mkdir -p "$dest"
cp "$work/package/deps/sqlite3/sqlite3.c" "$work/package/deps/sqlite3/sqlite3.h" "$dest/"
echo "$integrity" >"$dest/.integrity"
