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
win=""
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --name '^TallyRig$' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no error box appeared"
sleep 0.5  # let the box draw before the screenshot
"$app" --screenshot "$work/startup_error_box.png" || fail "no screenshot"
if [ -n "${TALLYRIG_TEST_SCREENSHOTS:-}" ]; then cp "$work/startup_error_box.png" "$TALLYRIG_TEST_SCREENSHOTS/"; fi
kill -0 "$pid" || fail "the program did not wait for the box"
xdotool windowactivate --sync "$win" key Return
status=0
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" || status=$?
[ "$status" = 1 ] || fail "exit code $status after the box"
echo "error box checks passed"
