#!/usr/bin/env bash
# A user-level install of the build in $1 into a scratch home, as the README
# describes it:
#   cmake --install BUILD --prefix ~/.local                        the client
#   cmake --install BUILD --prefix ~/.local --component autostart  + login start
#   cmake --install BUILD --prefix ~/.local --component devserver  + devserver
# and a staged system install (DESTDIR) of the autostart entry, as the
# package has it.
set -euo pipefail

build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
unset XDG_CONFIG_HOME DESTDIR
mkdir -p "$HOME"
prefix="$HOME/.local"

fail() {
  echo "user_install_check: $*" >&2
  exit 1
}
install_into() {
  cmake --install "$build" "$@" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install $* failed"; }
}
# expect_entry FILE EXEC: a valid desktop entry that starts EXEC.
expect_entry() {
  [[ -f $1 ]] || fail "$1 is missing"
  grep -qx "Exec=$2" "$1" || fail "$1 does not start $2: $(grep '^Exec=' "$1")"
  desktop-file-validate "$1" || fail "$1 is not a valid desktop entry"
}

command -v desktop-file-validate >/dev/null ||
  fail "desktop-file-validate is missing (scripts/bootstrap.sh installs desktop-file-utils)"

install_into --prefix "$prefix"
for file in bin/vellumox-sync share/man/man1/vellumox-sync.1.gz \
  share/doc/vellumox-sync/copyright share/doc/vellumox-sync/README.md \
  share/icons/hicolor/16x16/apps/vellumox-sync.png \
  share/icons/hicolor/512x512/apps/vellumox-sync.png; do
  [[ -f $prefix/$file ]] || fail "$prefix/$file is missing"
done
expect_entry "$prefix/share/applications/vellumox-sync.desktop" "$prefix/bin/vellumox-sync"
[[ ! -e $HOME/.config/autostart ]] || fail "an autostart entry was written without being asked for"
[[ ! -e $prefix/bin/vellumox-devserver ]] ||
  fail "the devserver was installed without being asked for"
version=$("$prefix/bin/vellumox-sync" --version)
[[ $version == "Vellumox Sync "* ]] || fail "the installed client printed '$version' for --version"

install_into --prefix "$prefix" --component autostart
expect_entry "$HOME/.config/autostart/vellumox-sync.desktop" "$prefix/bin/vellumox-sync"

XDG_CONFIG_HOME="$scratch/config" install_into --prefix "$prefix" --component autostart
expect_entry "$scratch/config/autostart/vellumox-sync.desktop" "$prefix/bin/vellumox-sync"

install_into --prefix "$prefix" --component devserver
[[ -x $prefix/bin/vellumox-devserver ]] || fail "--component devserver installed no devserver"

DESTDIR="$scratch/stage" install_into --prefix /usr --component autostart
expect_entry "$scratch/stage/etc/xdg/autostart/vellumox-sync.desktop" /usr/bin/vellumox-sync
[[ $(find "$scratch/stage" -type f | wc -l) -eq 1 ]] ||
  fail "a staged autostart install wrote more than its entry: $(find "$scratch/stage" -type f)"

echo "user_install_check: every install landed where it belongs"
