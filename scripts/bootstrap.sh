#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12 (run as root)
# and fetches the SQLite amalgamation and cpp-httplib's single header (which
# the tsan preset compiles). Safe to run again: it only does what is missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config clang-14 clang-format
  libclang-rt-14-dev
  libasio-dev libspdlog-dev libfmt-dev nlohmann-json3-dev libtomlplusplus-dev
  libcurl4-openssl-dev libssl-dev libsecret-1-dev libglib2.0-dev
  libdbusmenu-glib-dev libpng-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev media-types
  dbus gnome-keyring libsecret-tools curl ca-certificates sqlite3 procps
  openssl time
  # the Debian package and its checks
  file dpkg-dev lintian desktop-file-utils
  # the real-panel test: a panel with a StatusNotifierItem host under Xvfb
  xvfb xauth xfce4-panel imagemagick xdotool fonts-dejavu-core
)

"$here/scripts/install-missing.sh" "${packages[@]}"

"$here/scripts/fetch-sqlite.sh"
"$here/scripts/fetch-httplib.sh"
