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

# The window manager is ready once it owns the screen's manager selection. On a loaded
# machine openbox now and then fails to open a display that has only just come up
# ("Failed to open the display"), so it is started again; without it nothing lists,
# activates or minimises the windows the tests look for.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
openbox_starts=0
start_openbox() {
  openbox --sm-disable >>"$workdir/openbox.log" 2>&1 &
  openbox_pid=$!
  pids+=("$openbox_pid")
  openbox_starts=$((openbox_starts + 1))
}
start_openbox
for _ in $(seq 600); do
  wm_ready && break
  if ! kill -0 "$openbox_pid" 2>/dev/null; then
    [ "$openbox_starts" -lt 5 ] || break
    start_openbox
  fi
  sleep 0.05
done
if ! wm_ready; then
  echo "desktop-session: openbox did not take the screen (started $openbox_starts times)" >&2
  cat "$workdir/openbox.log" >&2
  exit 1
fi

status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
