#!/usr/bin/env bash
# On a private desktop (run through tests/support/desktop-session.sh): a second start
# hands over to the running instance (restores and activates its minimised window) and
# exits 0; a killed instance's lock does not block the next start; SIGTERM ends an
# instance cleanly; without a display the program says so and exits 1.
#   instance_handover_test.sh <shell_test_app>
set -euo pipefail
app=$1
work=$(mktemp -d)
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then echo "  process $pid still runs" >&2; else echo "  process $pid has ended" >&2; fi
  done
  ls -l "$work" >&2
  for id in $(xdotool search --name '.' 2>/dev/null); do echo "  window $id: $(xdotool getwindowname "$id")" >&2; done
  exit 1
}

# The id of the window titled exactly TallyRig, waiting up to 30 s for it (a sanitised
# GTK start on a loaded machine can take many seconds).
find_window() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name '^TallyRig$' 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
wait_for() {  # wait_for <seconds> <command...>
  local tries=$(( $1 * 10 )); shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
iconic() { xprop -id "$1" WM_STATE | grep -q 'window state: Iconic'; }
normal() { xprop -id "$1" WM_STATE | grep -q 'window state: Normal'; }
active() { [ "$(printf '%d' "$(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')")" = "$1" ]; }

echo "== a second start hands over to the first and exits 0"
"$app" "$work/first.pid" & pids+=($!)
first=$!
win=$(find_window) || fail "the first instance shows no window"
[ "$(cat "$work/first.pid")" = "$first" ] || fail "the first instance did not run the application"
xdotool windowminimize "$win"
wait_for 15 iconic "$win" || fail "the window did not minimise"
status=0
timeout 20 "$app" "$work/second.pid" || status=$?
[ "$status" = 0 ] || fail "the second start exited with $status"
[ ! -e "$work/second.pid" ] || fail "the second start ran an application of its own"
wait_for 15 normal "$win" || fail "the first instance's window was not restored"
wait_for 15 active "$win" || fail "the first instance's window was not activated"
[ "$(xdotool search --name '^TallyRig$' | wc -l)" = 1 ] || fail "more than one TallyRig window"

echo "== a second start waits for a first instance that is still starting"
kill -TERM "$first"; wait "$first" 2>/dev/null || true
"$app" "$work/slow.pid" 1500 & pids+=($!)
slow=$!
wait_for 30 test -s "$work/slow.pid" || fail "the slow instance did not start"
status=0
timeout 20 "$app" "$work/waiting.pid" || status=$?
[ "$status" = 0 ] || fail "the waiting start exited with $status"
[ ! -e "$work/waiting.pid" ] || fail "the waiting start ran an application of its own"
win=$(find_window) || fail "the slow instance shows no window"
wait_for 15 active "$win" || fail "the slow instance's window was not activated"
first=$slow

echo "== a killed first instance does not block the next start"
kill -9 "$first"
wait "$first" 2>/dev/null || true
[ -e "$XDG_RUNTIME_DIR/TallyRig.SingleInstance.6F3A9C2D.lock" ] || fail "no lock file was left behind"
"$app" "$work/third.pid" & pids+=($!)
third=$!
wait_for 30 test -s "$work/third.pid" || fail "the start after a crash did not run"
find_window >/dev/null || fail "the start after a crash shows no window"

echo "== SIGTERM ends the instance with exit code 0"
kill -TERM "$third"
status=0
wait "$third" || status=$?
[ "$status" = 0 ] || fail "SIGTERM ended the instance with $status"

echo "== without a display the program says so and exits 1"
status=0
message=$(env -u DISPLAY "$app" "$work/nodisplay.pid" 2>&1) || status=$?
[ "$status" = 1 ] || fail "without a display the exit code was $status"
grep -q "no X display" <<<"$message" || fail "without a display the message was: $message"
echo "all hand-over checks passed"
