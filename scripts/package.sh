#!/usr/bin/env bash
# Builds the Debian package of the client: an optimised, hardened build in
# build/package (preset "package"), packed by CPack with the runtime
# dependencies that dpkg-shlibdeps finds. Prints the package's path last.
#
#   scripts/package.sh
#   sudo apt install ./build/package/vellumox-sync_*.deb
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/bootstrap.sh >&2
cmake --preset package >&2
cmake --build --preset package >&2
rm -f build/package/vellumox-sync_*.deb
(cd build/package && cpack -G DEB >&2)
ls "$PWD"/build/package/vellumox-sync_*.deb
