#!/usr/bin/env bash
# Runs a command on a private virtual desktop: its own Xvfb display (chosen by the
# server, so tests can run side by side), the openbox window manager (without one
# nothing minimises) and a session bus. Everything started here is stopped on exit.
#   desktop-session.sh [--size WxH] command [args...]
set -euo pipefail

size=1920x1080
if [ "${1:-}" = "--size" ]; then
  size=$2
  shift 2
fi

workdir=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

exec {displayfd}>"$workdir/display"
Xvfb -displayfd "$displayfd" -screen 0 "${size}x24" -nolisten tcp +extension Composite \
  >"$workdir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$workdir/display" ] && break
  sleep 0.05
done
if [ ! -s "$workdir/display" ]; then
  echo "desktop-session: Xvfb did not start" >&2
  cat "$workdir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$workdir/display")"
unset WAYLAND_DISPLAY

openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
pids+=($!)
# The window manager is ready once it owns the screen's manager selection.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
