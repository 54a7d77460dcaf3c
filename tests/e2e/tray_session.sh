#!/bin/sh
# Runs one test command inside its own D-Bus session bus with its own
# unlocked gnome-keyring (the Secret Service that the client keeps its
# sign-in in), so tests never touch a user's session and may run in parallel.
# gnome-keyring creates its login collection without a prompter only when it
# is given a non-empty password.
set -eu

case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;  # listing the tests needs no session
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

status=0
dbus-run-session --config-file="$here/tray_session_bus.conf" -- sh -c '
  printf %s tray-test-keyring |
    gnome-keyring-daemon --foreground --unlock --components=secrets \
      >"$HOME/keyring.log" 2>&1 &
  keyring=$!
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 400 ]; then
      echo "tray_session: the keyring did not start" >&2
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
  exit "$status"' tray-session "$@" || status=$?
exit "$status"
