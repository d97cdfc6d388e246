#!/bin/bash
# The program as a publisher runs it: --help, clear one-line errors, players, seasons check,
# serve printing its address, a hello counted and shown by stats, and SIGTERM ending in exit 0.
#   cli_test.sh SERVICE
set -euo pipefail
. "$(dirname "$0")/service_port.sh"
svc=$1
work=$(mktemp -d /tmp/zaqora-cli.XXXXXX)
server_pid=
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
check() {  # check NAME CONDITION...
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failed=1; fi
}

"$svc" --help >"$work/help"
check "--help lists the commands" grep -q '^  serve' "$work/help"
for cmd in serve stats players seasons backup restore version; do
  check "$cmd --help" bash -c "'$svc' $cmd --help | grep -q '^usage: zaqora-service $cmd'"
done

code=0
"$svc" serve --bogus 2>"$work/err" || code=$?
check "an unknown option exits 2" test "$code" = 2
check "with one clear line" test "$(wc -l <"$work/err")" = 1
code=0
"$svc" frobnicate 2>"$work/err" || code=$?
check "an unknown command fails" test "$code" != 0

id=$("$svc" players new --data "$work/data")
check "players new issues zp_ and 24 symbols without i, l, o, u" \
  bash -c "[[ '$id' =~ ^zp_[0-9abcdefghjkmnpqrstvwxyz]{24}$ ]]"
"$svc" players show "$id" --data "$work/data" >"$work/show"
check "players show prints the new player" grep -q '"gems": 0' "$work/show"
code=0
"$svc" players show "zk_not'a;key" --data "$work/data" 2>"$work/err" || code=$?
check "players show refuses a malformed id" test "$code" = 2
code=0
"$svc" players show zk_0123456789abcdefghjk --data "$work/data" 2>/dev/null || code=$?
check "players show of an unknown player fails" test "$code" = 1

printf '%s' '{"v":1,"updated":"2026-11-28","seasons":[{"id":"winter","name":"Winter","from":"12-01","to":"02-28","palette":{"base":"#5b8fd6"}}]}' >"$work/good.json"
printf '%s' '{"v":1,"updated":"2026-11-28","seasons":[{"id":"winter","name":"Winter","from":"02-30","to":"02-28","palette":{"base":"#5b8fd6"}}]}' >"$work/bad.json"
check "seasons check accepts a good file" "$svc" seasons check "$work/good.json"
code=0
"$svc" seasons check "$work/bad.json" 2>"$work/err" || code=$?
check "seasons check refuses an unreal date" test "$code" = 1
check "naming the field" grep -q 'from' "$work/err"

mkdir -p "$work/site"
echo '<!doctype html><title>zaqpop</title>' >"$work/site/index.html"
"$svc" serve --listen 127.0.0.1:0 --data "$work/data" --site "zaqpop=$work/site" \
  >"$work/out" 2>"$work/log" &
server_pid=$!
port=$(service_port "$work/out" || true)
check "serve logs its address" test -n "$port"
check "once" test "$(grep -c 'listening on' "$work/out")" = 1

http() {  # http REQUEST-TEXT: prints the answer
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf '%b' "$1" >&3
  cat <&3
  exec 3<&-
}
body='{"g":"zaqpop","p":"web","n":1}'
http "POST /api/hello HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: ${#body}\r\nConnection: close\r\n\r\n$body" >"$work/hello"
check "the hello is answered 204" grep -q '^HTTP/1.1 204' "$work/hello"
http "GET /zaqpop/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" >"$work/page"
check "the site is served" grep -q '<title>zaqpop</title>' "$work/page"
"$svc" stats --data "$work/data" --days 1 >"$work/stats"
check "stats shows the hello" grep -Eq 'zaqpop +web +1 +0 +1' "$work/stats"
check "the access log on standard output has one line per request, no address" \
  bash -c "grep -Eq '^[0-9-]{10}T[0-9:.]{12}Z info POST /api/hello 204 ' '$work/out' &&
           ! grep -v 'listening on' '$work/out' | grep -q '127.0.0.1'"
check "standard error stays empty" test ! -s "$work/log"

check "/healthz and /readyz answer" bash -c \
  "exec 3<>/dev/tcp/127.0.0.1/$port; printf 'GET /readyz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n' >&3; grep -q '^HTTP/1.1 200' <&3"

# Another process holds the database's write lock: a sync waits a bounded time, and SIGTERM
# still ends the service within its bound.
printf 'BEGIN EXCLUSIVE;\n.shell sleep 12\nCOMMIT;\n' | sqlite3 "$work/data/zaqora.sqlite3" &
locker=$!
for _ in $(seq 1 100); do
  sqlite3 "$work/data/zaqora.sqlite3" 'BEGIN IMMEDIATE; ROLLBACK;' 2>/dev/null || break
  sleep 0.1
done
sync='{"game":"zaqpop","delta":5,"seq":1,"inv":[],"seasons":{},"daily":{"last":"","step":0,"total":0},"join":false,"player":"zk_0123456789abcdefghjk","device":"abcdefghjk12"}'
started=$(date +%s%N)
http "POST /api/sync HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: ${#sync}\r\nConnection: close\r\n\r\n$sync" >"$work/locked" &
syncer=$!
# Wait until the service has read the request (its side of the connection has nothing queued).
for _ in $(seq 1 200); do
  ss -tnH state established "( sport = :$port )" | awk '$1 == 0 { found = 1 } END { exit !found }' && break
  sleep 0.02
done
kill -TERM "$server_pid"
code=0
wait "$server_pid" || code=$?
server_pid=
stopped_ms=$(( ($(date +%s%N) - started) / 1000000 ))
wait "$syncer" || true
check "SIGTERM under an outside write lock exits 0" test "$code" = 0
check "within 6 s although the lock is held for 12 s (took ${stopped_ms} ms)" test "$stopped_ms" -lt 6000
check "the sync held up by the lock is answered 503 with Retry-After" \
  bash -c "grep -q '^HTTP/1.1 503' '$work/locked' && grep -qi '^Retry-After: 1' '$work/locked'"
check "the log says the service is stopping" grep -q '^[^ ]* [a-z]* stopping' "$work/out"
kill "$locker" 2>/dev/null || true
wait "$locker" 2>/dev/null || true

# The admin commands read without changing anything, and say when the schema is not theirs.
cp "$work/data/zaqora.sqlite3" "$work/newer.sqlite3"
mkdir -p "$work/newer" "$work/older"
sqlite3 "$work/data/zaqora.sqlite3" .dump | sqlite3 "$work/newer/zaqora.sqlite3"
sqlite3 "$work/newer/zaqora.sqlite3" 'PRAGMA user_version = 99'
sqlite3 "$work/older/zaqora.sqlite3" 'CREATE TABLE t (x)'
for which in newer older; do
  code=0
  "$svc" stats --data "$work/$which" 2>"$work/err" || code=$?
  check "stats on an $which schema fails" test "$code" = 1
  check "saying it is $which" grep -q "$which than this program's" "$work/err"
done
check "and leaves the older database as it was" \
  test "$(sqlite3 "$work/older/zaqora.sqlite3" 'PRAGMA user_version')" = 0
code=0
"$svc" stats --data "$work/nowhere" 2>"$work/err" || code=$?
check "stats without a database fails" test "$code" = 1
check "and makes none" test ! -e "$work/nowhere/zaqora.sqlite3"

# Out of descriptors: failed accepts back off instead of spinning, and are logged once.
(
  ulimit -n 48
  exec "$svc" serve --listen 127.0.0.1:0 --data "$work/data" --max-per-address 0 \
    >"$work/out2" 2>"$work/log2"
) &
server_pid=$!
port=$(service_port "$work/out2" || true)
(
  for _ in $(seq 1 60); do exec {fd}<>"/dev/tcp/127.0.0.1/$port" || true; done
  for _ in $(seq 1 100); do grep -q 'accept failed' "$work/out2" && break; sleep 0.05; done
  sleep 2  # the burst lasts two seconds
)
http "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" >"$work/after" || true
for _ in $(seq 1 100); do grep -q 'accept works again' "$work/out2" && break; sleep 0.05; done
failures=$(sed -n 's/.*accept works again after \([0-9]*\) failures.*/\1/p' "$work/out2" | head -n 1)
check "accept failures are logged once per burst" test "$(grep -c 'accept failed' "$work/out2")" = 1
check "and retried a few times a second, not thousands (${failures:-none})" \
  test -n "$failures" -a "${failures:-0}" -lt 200
check "the service answers again afterwards" grep -q '^HTTP/1.1 200' "$work/after"
kill -TERM "$server_pid"
wait "$server_pid" || true
server_pid=

# A store from before the daily board's counts were kept: serving builds them once and logs how
# many runs it counted; `daily verify` checks every count against the runs.
old="$work/old"
"$svc" players new --data "$old" >/dev/null
sqlite3 "$old/zaqora.sqlite3" "DROP TABLE daily_counts; DROP TABLE daily_boards;
  DROP INDEX daily_runs_order; DROP INDEX daily_runs_code; DROP INDEX daily_runs_day;
  ALTER TABLE daily_runs DROP COLUMN code;
  CREATE INDEX daily_runs_board ON daily_runs (game, day, look, hidden, won, score, ord);
  INSERT INTO players (id, created) VALUES ('zk_aaaaaaaaaaaaaaaaaaaa', '2026-12-16'),
    ('zk_bbbbbbbbbbbbbbbbbbbb', '2026-12-16');
  INSERT INTO daily_runs (game, day, look, player, score, won, stars, bombs, rainbows, shots, ord,
    hidden) VALUES ('zaqpop', '2026-12-16', 'bubble', 'zk_aaaaaaaaaaaaaaaaaaaa', 900, 1, 1, 0, 0,
    '[]', 1, 0), ('zaqpop', '2026-12-16', 'bubble', 'zk_bbbbbbbbbbbbbbbbbbbb', 400, 0, 0, 0, 0,
    '[]', 2, 1);
  PRAGMA user_version = 3;"
# Its runs are of a fixed day, so they are kept for as long as this test may be run.
"$svc" serve --listen 127.0.0.1:0 --data "$old" --daily-keep-days 3660 >"$work/out3" 2>/dev/null &
server_pid=$!
for _ in $(seq 1 600); do grep -q 'daily boards: deleted' "$work/out3" && break; sleep 0.1; done
kill -TERM "$server_pid"
wait "$server_pid" || true
server_pid=
check "serving an older store builds the board counts and says from how many runs" \
  grep -q ' info daily boards: built the kept counts from 1 shown run$' "$work/out3"
check "and gives every kept run a share code" \
  grep -q ' info daily boards: gave 2 kept runs a share code$' "$work/out3"
check "and deletes no run of a day still kept" \
  grep -q ' info daily boards: deleted 0 runs of days before .* (kept 3660 days)$' "$work/out3"
"$svc" daily verify --data "$old" >"$work/verify" || true
check "daily verify finds the counts equal to the runs" \
  grep -q '^2 board counts checked, 0 differ from the runs$' "$work/verify"
sqlite3 "$old/zaqora.sqlite3" "UPDATE daily_counts SET runs = 5"
code=0
"$svc" daily verify --data "$old" >"$work/verify" || code=$?
check "and a wrong count makes it fail, naming the count" \
  bash -c "test $code = 1 && grep -q '^2026-12-16  zaqpop  bubble  won 900  counted 5, runs 1$' '$work/verify'"

# Runs are kept --daily-keep-days days (default 30): serving deletes older ones, with their counts,
# and says how many; what is left still checks out.
code=0
"$svc" serve --daily-keep-days 1 2>"$work/err" || code=$?
check "a keep of less than 2 days is refused with one line" \
  bash -c "test $code = 2 && test \"\$(wc -l <'$work/err')\" = 1 && grep -q 'daily-keep-days' '$work/err'"
kept="$work/kept"
"$svc" players new --data "$kept" >/dev/null
recent=$(date -u -d '-30 days' +%F)
older=$(date -u -d '-31 days' +%F)
sqlite3 "$kept/zaqora.sqlite3" "
  INSERT INTO players (id, created) VALUES ('zk_aaaaaaaaaaaaaaaaaaaa', '$older'),
    ('zk_bbbbbbbbbbbbbbbbbbbb', '$older');
  INSERT INTO daily_runs (game, day, look, player, score, won, stars, bombs, rainbows, shots, ord,
    hidden, code) VALUES
    ('zaqpop', '$recent', 'bubble', 'zk_aaaaaaaaaaaaaaaaaaaa', 900, 1, 1, 0, 0, '[]', 1, 0, 'aaaaaaaaa1'),
    ('zaqpop', '$older', 'bubble', 'zk_aaaaaaaaaaaaaaaaaaaa', 800, 1, 1, 0, 0, '[]', 2, 0, 'aaaaaaaaa2'),
    ('zaqpop', '$older', 'bubble', 'zk_bbbbbbbbbbbbbbbbbbbb', 700, 1, 1, 0, 0, '[]', 3, 1, 'aaaaaaaaa3');
  INSERT INTO daily_counts (game, day, look, won, score, runs) SELECT game, day, look, won,
    score, count(*) FROM daily_runs WHERE hidden = 0 GROUP BY game, day, look, won, score;
  INSERT INTO daily_boards (game, day, look, runs) SELECT game, day, look, count(*) FROM
    daily_runs WHERE hidden = 0 GROUP BY game, day, look;"
"$svc" serve --listen 127.0.0.1:0 --data "$kept" >"$work/out4" 2>/dev/null &
server_pid=$!
for _ in $(seq 1 600); do grep -q 'daily boards: deleted' "$work/out4" && break; sleep 0.1; done
kill -TERM "$server_pid"
wait "$server_pid" || true
server_pid=
check "serving deletes the runs of days past keeping and says how many" \
  grep -q " info daily boards: deleted 2 runs of days before $recent (kept 30 days)$" "$work/out4"
check "the last kept day stays" \
  test "$(sqlite3 "$kept/zaqora.sqlite3" 'SELECT group_concat(day) FROM daily_runs')" = "$recent"
"$svc" daily verify --data "$kept" >"$work/verify" || true
check "and daily verify finds the counts left equal to the runs" \
  grep -q '^2 board counts checked, 0 differ from the runs$' "$work/verify"
exit $failed
