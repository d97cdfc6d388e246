#!/bin/bash
# The service's benchmark: syncs per second and latency at 64 concurrent keep-alive clients, on
# SQLite and on PostgreSQL, with every balance checked exactly, plus the service's memory.
#   service_bench.sh BUILD_DIR   (BUILD_DIR holds zaqora-service and zaqora-load)
# Aims on a 2-core machine, load generator included: SQLite >= 2000 syncs/s with p99 <= 20 ms;
# PostgreSQL >= 1000 syncs/s. Figures only: this never fails on speed.
set -euo pipefail
. "$(dirname "$0")/../tests/service_port.sh"
build=$1
here=$(cd "$(dirname "$0")" && pwd)
svc="$build/zaqora-service"
load="$build/zaqora-load"
rounds=${ZAQORA_BENCH_ROUNDS:-150}
work=$(mktemp -d /tmp/zaqora-bench.XXXXXX)
pid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  bash "$here/../tests/pg_cluster.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# One client sends a chunk extension of 300 MiB, another 300 MiB of trailers: the service's
# resident memory before and after (the read buffer is capped, so it should barely move).
abuse() {  # abuse PORT
  local port=$1 what start
  for what in "chunk extension" trailers; do
    start=$(date +%s%N)
    (
      exec 3<>"/dev/tcp/127.0.0.1/$port"
      {
        printf 'POST /api/hello HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n'
        if [ "$what" = trailers ]; then printf '1\r\nx\r\n0\r\nX-T: '; else printf '1;'; fi
        head -c $((300 << 20)) /dev/zero | tr '\0' a
      } >&3 2>/dev/null || true
      head -c 200 <&3 2>/dev/null | head -n 1 >"$work/abuse.answer" || true
    ) || true
    echo "abusive client, 300 MiB of $what: answered '$(tr -d '\r' <"$work/abuse.answer" 2>/dev/null)'" \
         "after $(( ($(date +%s%N) - start) / 1000000 )) ms;" \
         "service memory: $(grep -E 'VmHWM|VmRSS' /proc/$pid/status | tr -s ' \t' ' ' | tr '\n' ' ')"
  done
}

run() {  # run NAME [serve options...]
  local name=$1
  shift
  mkdir -p "$work/$name"
  "$svc" serve --listen 127.0.0.1:0 --data "$work/$name" --api-rate 0 --new-players-per-hour 0 "$@" \
    >"$work/$name.out" 2>/dev/null &
  pid=$!
  local port=$(service_port "$work/$name.out" || true)
  [ -n "$port" ] || { echo "$name: the service did not start" >&2; return 1; }
  echo "== service $name: 64 keep-alive clients, 64 players, $rounds rounds each"
  "$load" --port "$port" --clients 64 --players 64 --rounds "$rounds" --retries 10 --stale 5 || true
  echo "service memory: $(grep -E 'VmHWM|VmRSS' /proc/$pid/status | tr -s ' \t' ' ' | tr '\n' ' ')"
  [ "$name" != sqlite ] || abuse "$port"
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
}

echo "machine load before the service benchmark: $(cut -d' ' -f1-3 /proc/loadavg)"
# SQLite runs with synchronous=FULL: every sync is on disk before it is answered.
run sqlite --threads 2 --store-threads ${ZAQORA_BENCH_SQLITE_THREADS:-2}

# The daily board: what one replay costs, then honest runs submitted by 64 keep-alive clients on
# SQLite, each answer checked against a replay made by the load generator and every stored run
# replayed afresh afterwards.
echo "== daily board"
"$build/zaqora-daily-load" --replay
mkdir -p "$work/daily"
"$svc" serve --listen 127.0.0.1:0 --data "$work/daily" --api-rate 0 --new-players-per-hour 0 --threads 2 >"$work/daily.out" 2>/dev/null &
pid=$!
port=$(service_port "$work/daily.out" || true)
[ -n "$port" ] || { echo "daily: the service did not start" >&2; exit 1; }
"$build/zaqora-daily-load" --port "$port" --clients 64 --rounds "${ZAQORA_BENCH_DAILY_ROUNDS:-20}" || true
kill -TERM "$pid"
wait "$pid" || true
pid=
"$svc" daily verify --data "$work/daily" | tail -n 1
bash "$here/../tests/pg_cluster.sh" start "$work/pg"
run postgresql --threads 2 --store-threads ${ZAQORA_BENCH_PG_THREADS:-16} \
  --database "$(cat "$work/pg/conninfo") dbname=postgres"
echo "machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# The daily board and syncs at scale: boards of 0 and 1,000,000 runs seeded into the store.
ZAQORA_BENCH_STORE_THREADS=${ZAQORA_BENCH_SCALE_STORE_THREADS:-16} \
  bash "$here/scale_bench.sh" "$svc" "$build"
ZAQORA_BENCH_STORE_THREADS=16 bash "$here/scale_bench.sh" "$svc" "$build" --postgres
