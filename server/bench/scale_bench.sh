#!/bin/bash
# The daily board and syncs at a popular game's scale. Today's "bubble" board is seeded straight
# into the store (not through HTTP) with each size of board given, then 64 keep-alive clients
# measure: honest daily submissions on all three looks, board reads as a seeded player asks for
# them, a run watched at the board's first rank and at its middle, syncs alone (synchronous=FULL
# on SQLite), and syncs while submissions run beside them.
#   scale_bench.sh SERVICE LOADS_DIR [--postgres] [RUNS...]   (default RUNS: 0 1000000)
# LOADS_DIR holds zaqora-load and zaqora-daily-load. Aims on a 2-core machine, load generators
# included, SQLite at 1,000,000 runs: >= 1,000 submissions/s with p99 <= 100 ms, within 20 % of
# the empty board; board reads p99 <= 5 ms; syncs >= 8,000/s, p99 <= 20 ms, none over 250 ms;
# syncs beside submissions within 25 % of syncs alone. Figures only: this never fails on speed.
set -euo pipefail
svc=$1
loads=$2
shift 2
postgres=
if [ "${1:-}" = --postgres ]; then postgres=1; shift; fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(0 1000000)
here=$(cd "$(dirname "$0")" && pwd)
rounds=${ZAQORA_BENCH_SCALE_ROUNDS:-40}
work=$(mktemp -d /tmp/zaqora-scale.XXXXXX)
pid=
port=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  [ -z "$postgres" ] || bash "$here/../tests/pg_cluster.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
today=$(date -u +%F)
load() { echo "load $(cut -d' ' -f1-3 /proc/loadavg)"; }

database=()
if [ -n "$postgres" ]; then
  bash "$here/../tests/pg_cluster.sh" start "$work/pg" >/dev/null
  conninfo="$(cat "$work/pg/conninfo") dbname=postgres"
  database=(--database "$conninfo")
fi

start() {  # start DIR: the service on a free port, its store in DIR (or PostgreSQL)
  "$svc" serve --listen 127.0.0.1:0 --data "$1" --api-rate 0 --new-players-per-hour 0 --threads 2 \
    --max-per-address 0 \
    --store-threads "${ZAQORA_BENCH_STORE_THREADS:-$([ -n "$postgres" ] && echo 16 || echo 2)}" \
    "${database[@]}" >"$1.out" 2>/dev/null &
  pid=$!
  port=
  for _ in $(seq 1 3000); do
    port=$(sed -n 's/^[^ ]* info listening on http:\/\/127\.0\.0\.1:\([0-9]*\)$/\1/p' "$1.out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the service did not start" >&2; exit 1; }
}
stop() {
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
}

# N players with one run each on today's bubble board: scores in steps of 10 up to 20,000, a
# third of them lost, and the board's counts rebuilt where the store keeps them.
seed_sql() {  # seed_sql N
  local n=$1
  if [ -n "$postgres" ]; then
    cat <<EOF
INSERT INTO players (id, created)
  SELECT 'zk_seed' || lpad(g::text, 16, '0'), '$today' FROM generate_series(1, $n) g;
INSERT INTO daily_runs (game, day, look, player, score, won, stars, bombs, rainbows, shots, ord)
  SELECT 'zaqpop', '$today', 'bubble', 'zk_seed' || lpad(g::text, 16, '0'),
         ((g::bigint * 7919) % 2000) * 10, CASE WHEN g % 3 = 0 THEN 0 ELSE 1 END, 1, 0, 0, '[]', g
  FROM generate_series(1, $n) g;
EOF
  else
    cat <<EOF
BEGIN;
WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < $n)
INSERT INTO players (id, created) SELECT 'zk_seed' || printf('%016d', n), '$today' FROM g;
WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < $n)
INSERT INTO daily_runs (game, day, look, player, score, won, stars, bombs, rainbows, shots, ord)
  SELECT 'zaqpop', '$today', 'bubble', 'zk_seed' || printf('%016d', n), ((n * 7919) % 2000) * 10,
         CASE WHEN n % 3 = 0 THEN 0 ELSE 1 END, 1, 0, 0, '[]', n FROM g;
COMMIT;
EOF
  fi
}
recount_sql() {
  cat <<EOF
DELETE FROM daily_counts;
DELETE FROM daily_boards;
INSERT INTO daily_counts (game, day, look, won, score, runs)
  SELECT game, day, look, won, score, count(*) FROM daily_runs WHERE hidden = 0
  GROUP BY game, day, look, won, score;
INSERT INTO daily_boards (game, day, look, runs)
  SELECT game, day, look, count(*) FROM daily_runs WHERE hidden = 0 GROUP BY game, day, look;
EOF
}
query() {  # query SQL: on the store in use
  if [ -n "$postgres" ]; then psql -q -v ON_ERROR_STOP=1 "$conninfo" -c "$1" >/dev/null
  else sqlite3 "$dir/zaqora.sqlite3" "$1" >/dev/null; fi
}
has_counts() {
  if [ -n "$postgres" ]; then
    [ "$(psql -tA "$conninfo" -c "SELECT to_regclass('daily_counts') IS NOT NULL")" = t ]
  else
    [ -n "$(sqlite3 "$dir/zaqora.sqlite3" "SELECT name FROM sqlite_master WHERE name = 'daily_counts'")" ]
  fi
}

store=$([ -n "$postgres" ] && echo PostgreSQL || echo SQLite)
echo "== $store at scale: $(basename "$svc") $("$svc" version 2>/dev/null | head -n 1)"
for size in "${sizes[@]}"; do
  dir="$work/store-$size"
  mkdir -p "$dir"
  if [ -n "$postgres" ]; then
    PGOPTIONS="-c client_min_messages=warning" psql -q "$conninfo" \
      -c "DROP SCHEMA public CASCADE; CREATE SCHEMA public;" >/dev/null
  fi
  start "$dir"  # makes the schema
  stop
  if [ "$size" -gt 0 ]; then
    t0=$(date +%s)
    query "$(seed_sql "$size")"
    has_counts && query "$(recount_sql)"
    echo "seeded $size runs in $(( $(date +%s) - t0 )) s"
  fi
  start "$dir"
  echo "-- board of $size runs"
  echo "$(load) | $("$loads/zaqora-daily-load" --port "$port" --clients 64 --rounds "$rounds" || true)"
  echo "$(load) | $("$loads/zaqora-daily-load" --port "$port" --clients 64 --rounds $((rounds * 4)) \
                      --reads zk_seed0000000000000007 || true)"
  # A run watched from the top of the board, and from its middle: the place is walked to on the
  # board's index, so the second shows what a deep rank costs on a board this size.
  for rank in 1 $(( size / 2 + 1 )); do
    echo "$(load) | $("$loads/zaqora-daily-load" --port "$port" --clients 64 --rounds $((rounds * 4)) \
                        --watch "$rank" || true)"
  done
  echo "$(load) | syncs alone: $("$loads/zaqora-load" --port "$port" --clients 64 --players 64 \
                      --rounds $((rounds * 4)) --retries 10 --stale 5 | head -n 1 || true)"
  "$loads/zaqora-daily-load" --port "$port" --clients 32 --rounds $((rounds * 2)) >"$work/beside" 2>&1 &
  beside=$!
  echo "$(load) | syncs beside submissions: $("$loads/zaqora-load" --port "$port" --clients 64 \
                      --players 64 --rounds $((rounds * 4)) --retries 10 --stale 5 --seed 7 | head -n 1 || true)"
  wait "$beside" || true
  echo "        (the submissions beside: $(cat "$work/beside"))"
  stop
done
