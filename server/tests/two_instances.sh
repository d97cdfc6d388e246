#!/bin/bash
# Two service instances on one PostgreSQL database, many clients syncing through both at once
# with duplicated retries and stale requests; every balance must come out exact. Both instances
# must then drain and exit 0 on SIGTERM.
#   two_instances.sh SERVICE LOADGEN CONNINFO_FILE [load options...]
set -euo pipefail
. "$(dirname "$0")/service_port.sh"
service=$1 load=$2 conninfo_file=$3
shift 3
work=$(mktemp -d /tmp/zaqora-two.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

conninfo=$(cat "$conninfo_file")
database="$conninfo dbname=postgres"

# The instance's port, once it has logged that it listens.
port_of() {
  local out=$1
  service_port "$out" && return 0
  echo "the service did not start:" >&2
  cat "$out" "$out.err" >&2 || true
  return 1
}

ports=()
for i in 1 2; do
  mkdir -p "$work/data$i"
  "$service" serve --listen 127.0.0.1:0 --data "$work/data$i" --database "$database" \
    --api-rate 0 --threads 4 >"$work/out$i" 2>"$work/out$i.err" &
  pids+=($!)
done
for i in 1 2; do ports+=(--port "$(port_of "$work/out$i")"); done

"$load" "${ports[@]}" "$@"

for pid in "${pids[@]}"; do kill -TERM "$pid"; done
for pid in "${pids[@]}"; do
  code=0
  wait "$pid" || code=$?
  if [ "$code" != 0 ]; then
    echo "an instance exited with $code after SIGTERM" >&2
    exit 1
  fi
done
pids=()
echo "both instances drained and exited 0"
