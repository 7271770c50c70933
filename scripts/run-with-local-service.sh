#!/usr/bin/env bash
# Starts the program with the local service beside it: the service on a free loopback
# port, the program pointed at it through TALLYRIG_SERVICE_HOST; the service stops when
# the program ends. With TALLYRIG_SERVICE_HOST already set (a real service), the program
# starts alone and talks to that one.
#   scripts/run-with-local-service.sh PROGRAM [ARGS...]
set -uo pipefail

program=${1:?usage: run-with-local-service.sh PROGRAM [ARGS...]}
shift
if [ -n "${TALLYRIG_SERVICE_HOST:-}" ]; then
  exec "$program" "$@"
fi

repo=$(cd "$(dirname "$0")/.." && pwd)
log_dir=$(mktemp -d)
service_out="$log_dir/service.out"
node "$repo/tools/local-service/server.mjs" --port 0 >"$service_out" 2>"$log_dir/service.err" &
service_pid=$!
stop_service() {
  kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$log_dir"
}
trap stop_service EXIT

address=
for _ in $(seq 1 100); do
  address=$(sed -n 's/^TallyRig local service: \(http:\/\/127\.0\.0\.1:[0-9]*\)$/\1/p' "$service_out")
  [ -n "$address" ] && break
  if ! kill -0 "$service_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$address" ]; then
  echo "The local service did not start:" >&2
  cat "$log_dir/service.err" >&2
  exit 1
fi
echo "Local service at $address (SMS login code 123456)"

# Not exec: the service is stopped once the program has ended. A SIGTERM or SIGINT sent
# to this script alone is passed on to the program, which closes as on its own quit.
TALLYRIG_SERVICE_HOST=$address "$program" "$@" &
program_pid=$!
trap 'kill -TERM "$program_pid" 2>/dev/null' TERM INT
while true; do
  wait "$program_pid"
  status=$?
  # wait returns early (above 128) when a trapped signal arrives; the program goes on.
  kill -0 "$program_pid" 2>/dev/null || break
done
exit "$status"
