#!/usr/bin/env bash
# Installs the Windows cross toolchain (MinGW-w64, posix threads), Wine and
# Xvfb on Debian 12 (run as root), and stages what the Windows build takes
# from elsewhere into third_party/windows (git-ignored): the header-only
# libraries, GoogleTest's sources and the SQLite amalgamation. Nothing of the
# host's /usr/include is put on the cross compiler's path: only the headers
# listed here are copied. Safe to run again: it only does what is missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
stage="$here/third_party/windows"

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 xvfb xauth
  # the header-only libraries and GoogleTest's sources, staged below
  libasio-dev nlohmann-json3-dev libtomlplusplus-dev libfmt-dev googletest
  cmake ninja-build openssl ca-certificates curl xz-utils
)

"$here/scripts/install-missing.sh" "${packages[@]}"

"$here/scripts/fetch-sqlite.sh"
"$here/scripts/fetch-httplib.sh"

# The staged copy is made again whenever this script changes; the copies keep
# their packages' timestamps, so an unchanged header rebuilds nothing.
stamp="$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)"
if [[ -f "$stage/.stamp" && "$(cat "$stage/.stamp")" == "$stamp" ]]; then
  exit 0
fi
rm -rf "$stage"
mkdir -p "$stage/include" "$stage/src"
cp -a /usr/include/asio /usr/include/asio.hpp "$stage/include/"
cp -a /usr/include/nlohmann "$stage/include/"
cp -a /usr/include/toml++ "$stage/include/"
cp -a /usr/include/fmt "$stage/include/"
cp -a "$here/third_party/httplib/httplib.h" "$stage/include/"
cp -a /usr/src/googletest "$stage/src/googletest"
echo "$stamp" >"$stage/.stamp"
