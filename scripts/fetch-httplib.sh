#!/usr/bin/env bash
# Provides cpp-httplib's single header in third_party/httplib (git-ignored)
# for the Windows test support (the Windows tests' admin calls to the
# devserver) and for the tsan preset, which compiles it into our binaries.
# Debian packages cpp-httplib as a split header plus a Linux library, so the
# header is taken from the same version's Debian source tarball, checked
# against the SHA-256 that its source description gives.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$here/third_party/httplib"
url="http://deb.debian.org/debian/pool/main/c/cpp-httplib/cpp-httplib_0.11.4+ds.orig.tar.xz"
sha256="8b1a5df569003b6a4f24c68489bbda5c64aec94697bdc9ebba5d79408b2ae7eb"

if [[ -f "$dest/httplib.h" && "$(cat "$dest/.sha256" 2>/dev/null)" == "$sha256" ]]; then
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
curl --fail --silent --show-error --location --retry 3 -o "$work/source.tar.xz" "$url"
if [[ "$(sha256sum "$work/source.tar.xz" | cut -d' ' -f1)" != "$sha256" ]]; then
  echo "fetch-httplib: checksum mismatch for $url" >&2
  exit 1
fi
tar -xJf "$work/source.tar.xz" -C "$work" --wildcards '*/httplib.h'
mkdir -p "$dest"
cp "$work"/*/httplib.h "$dest/"
echo "$sha256" >"$dest/.sha256"
