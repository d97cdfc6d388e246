#!/bin/bash
# The program as a publisher runs it: --help, clear one-line errors, players, seasons check,
# serve printing its address, a hello counted and shown by stats, and SIGTERM ending in exit 0.
#   cli_test.sh SERVICE
set -euo pipefail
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
port=
for _ in $(seq 1 600); do
  port=$(sed -n 's/^[^ ]* info listening on http:\/\/127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/out")
  [ -n "$port" ] && break
  sleep 0.1
done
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

kill -TERM "$server_pid"
code=0
wait "$server_pid" || code=$?
server_pid=
check "SIGTERM drains and exits 0" test "$code" = 0
exit $failed
