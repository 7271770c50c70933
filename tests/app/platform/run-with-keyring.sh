#!/usr/bin/env bash
# Runs a command on a private session bus with an unlocked keyring daemon of its own,
# in a throw-away home folder, so no keyring of the machine's user is touched.
#   run-with-keyring.sh command [args...]
set -euo pipefail
home=$(mktemp -d)
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$home" "$runtime"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$runtime"
inner() {
  printf 'tallyrig-test' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  local daemon=$!
  for _ in $(seq 50); do
    if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
         --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
      break
    fi
    sleep 0.1
  done
  local status=0
  "$@" || status=$?
  kill "$daemon" 2>/dev/null || true
  wait "$daemon" 2>/dev/null || true
  return $status
}
export -f inner
dbus-run-session -- bash -c 'inner "$@"' inner "$@"
