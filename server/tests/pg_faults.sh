#!/bin/bash
# The service on the throwaway PostgreSQL cluster when the database misbehaves:
#  - restarted: the pool's dead connections are dropped, the first request after succeeds;
#  - paused (SIGSTOP on the postmaster and its backends, at most 20 s): the site, /healthz and
#    /seasons.json keep answering, /readyz and syncs answer 503 in time, and SIGTERM ends the
#    service within its bound.
#   pg_faults.sh SERVICE STATE   (STATE: the folder pg_cluster.sh start wrote)
set -euo pipefail
. "$(dirname "$0")/service_port.sh"
svc=$1
state=$2
conninfo=$(cat "$state/conninfo")
dir=$(cat "$state/folder")
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
if [ "$(id -u)" = 0 ]; then as="runuser -u postgres --"; else as=""; fi
work=$(mktemp -d /tmp/zaqora-pgfault.XXXXXX)
server_pid=
paused=
resume() {
  [ -z "$paused" ] || kill -CONT $paused 2>/dev/null || true
  paused=
}
cleanup() {
  resume
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
check() {
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failed=1; fi
}
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

mkdir -p "$work/site" "$work/data"
echo '<!doctype html><title>zaqpop</title>' >"$work/site/index.html"
printf '%s' '{"v":1,"updated":"2026-11-28","seasons":[{"id":"winter","name":"Winter","from":"12-01","to":"02-28","palette":{"base":"#5b8fd6"}}]}' >"$work/data/seasons.json"
"$svc" serve --listen 127.0.0.1:0 --data "$work/data" --database "$conninfo dbname=postgres" \
  --site "zaqpop=$work/site" --store-threads 4 --api-rate 0 >"$work/out" 2>"$work/log" &
server_pid=$!
port=$(service_port "$work/out" || true)
check "serve on PostgreSQL prints its address" test -n "$port"
base="http://127.0.0.1:$port"
status() { curl -s -o /dev/null -w '%{http_code}' --max-time "${2:-5}" "$base$1" || true; }
sync_body() {
  printf '{"game":"zaqpop","delta":1,"seq":%d,"inv":[],"seasons":{},"daily":{"last":"","step":0,"total":0},"join":false,"player":"zk_0123456789abcdefghjk","device":"abcdefghjk12"}' "$1"
}
sync() {
  curl -s -o /dev/null -w '%{http_code}' --max-time "${2:-30}" -H 'Content-Type: application/json' \
    --data "$(sync_body "$1")" "$base/api/sync" || true
}

# Fill the pool with connections: several syncs at once.
warm=()
for seq in 1 2 3 4 5 6 7 8; do sync "$seq" >"$work/warm.$seq" & warm+=($!); done
wait "${warm[@]}"
check "syncs answer 200" test "$(sync 9)" = 200
check "/readyz answers 200" test "$(status /readyz)" = 200

# Restart: every pooled connection is dead now.
$as "$bin/pg_ctl" -D "$dir/data" -m fast -w restart >/dev/null
check "after a restart the first /readyz answers 200" test "$(status /readyz)" = 200
check "and so does the first sync" test "$(sync 10)" = 200

# Pause the database: the postmaster and every backend stop.
pm=$(head -n 1 "$dir/data/postmaster.pid")
paused="$pm $(pgrep -P "$pm" | tr '\n' ' ')"
kill -STOP $paused
held=()
for seq in $(seq 11 30); do sync "$seq" 40 >"$work/paused.$seq" & held+=($!); done
for path in /healthz /zaqpop/ /seasons.json; do
  t=$(date +%s%N)
  got=$(status "$path" 3)
  check "$path answers while the database is paused ($got in $(ms_since "$t") ms)" test "$got" = 200
done
t=$(date +%s%N)
ready=$(status /readyz 5)
check "/readyz answers 503 within its deadline ($ready in $(ms_since "$t") ms)" test "$ready" = 503
t=$(date +%s%N)
kill -TERM "$server_pid"
code=0
wait "$server_pid" || code=$?
stopped=$(ms_since "$t")
server_pid=
check "SIGTERM ends the service while the database is paused (${stopped} ms)" test "$stopped" -lt 13000
check "with exit 0" test "$code" = 0
check "and says it left store calls behind" grep -q 'without waiting for the store' "$work/out"
resume
wait "${held[@]}"
codes=$(for f in "$work"/paused.*; do cat "$f"; echo; done | sort | uniq -c | tr -s ' \n' ' ')
answered=$(for f in "$work"/paused.*; do cat "$f"; echo; done | grep -c '^503$' || true)
check "the syncs held up by the pause were answered 503, not left hanging ($answered of 20: $codes)" \
  test "$answered" = 20
exit $failed
