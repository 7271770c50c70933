#!/usr/bin/env bash
# On a private desktop (run through tests/support/desktop-session.sh): when the engine
# cannot start, an error box titled TallyRig appears, and once the user presses Enter the
# program ends with exit code 1. Set TALLYRIG_TEST_SCREENSHOTS to a folder to keep a
# screenshot of the box.
#   startup_error_box_test.sh <shell_test_app>
set -euo pipefail
app=$1
work=$(mktemp -d)
trap 'kill -9 "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$app" --engine-fails & pid=$!
# Generous waits: a sanitised GTK start on a loaded machine can take many seconds.
win=""
for _ in $(seq 300); do
  win=$(xdotool search --onlyvisible --name '^TallyRig$' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before showing a box"
  sleep 0.1
done
[ -n "$win" ] || fail "no error box appeared"
sleep 0.5  # let the box draw before the screenshot
"$app" --screenshot "$work/startup_error_box.png" || fail "no screenshot"
if [ -n "${TALLYRIG_TEST_SCREENSHOTS:-}" ]; then cp "$work/startup_error_box.png" "$TALLYRIG_TEST_SCREENSHOTS/"; fi
kill -0 "$pid" || fail "the program did not wait for the box"
# Pressed again until the box is gone: the first press can land before it takes focus.
for _ in $(seq 30); do
  xdotool windowactivate --sync "$win" key Return 2>/dev/null || true
  for _ in $(seq 10); do kill -0 "$pid" 2>/dev/null || break 2; sleep 0.1; done
done
kill -0 "$pid" 2>/dev/null && fail "the box did not close on Enter"
status=0
wait "$pid" || status=$?
[ "$status" = 1 ] || fail "exit code $status after the box"
echo "error box checks passed"
