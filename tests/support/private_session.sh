#!/bin/sh
# Runs one test command inside its own D-Bus session bus with its own
# unlocked gnome-keyring (Secret Service) and a throw-away HOME and no
# display, so tests never touch the user's session or keyring and may run in
# parallel.
# gnome-keyring only creates its login collection without a prompter when it
# is given a non-empty password.
set -eu

case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;  # listing the tests needs no keyring
esac

here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch" 2>/dev/null || true' EXIT
export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
export VX_PRIVATE_KEYRING=1

status=0
dbus-run-session --config-file="$here/private_session_bus.conf" -- sh -c '
  printf %s test-keyring-password |
    gnome-keyring-daemon --foreground --unlock --components=secrets \
      >"$HOME/keyring.log" 2>&1 &
  keyring=$!
  # The test must not start before the keyring serves the Secret Service.
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 400 ]; then
      echo "private_session: the keyring did not start" >&2
      cat "$HOME/keyring.log" >&2
      kill "$keyring" 2>/dev/null || true
      exit 1
    fi
    sleep 0.05
  done
  status=0
  "$@" || status=$?
  kill "$keyring" 2>/dev/null || true
  wait "$keyring" 2>/dev/null || true
  exit "$status"' private-session "$@" || status=$?
exit "$status"
