#!/bin/sh
# A throwaway PostgreSQL cluster for the service's tests, on a free loopback port.
#   pg_cluster.sh start STATE   makes and starts a cluster; writes its conninfo to STATE/conninfo
#   pg_cluster.sh stop STATE    stops it and removes its folder
# As root (CI), the cluster runs as the unprivileged `postgres` user through runuser.
set -eu
action=$1
state=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bin" ] || { echo "pg_cluster: no PostgreSQL under /usr/lib/postgresql" >&2; exit 1; }
if [ "$(id -u)" = 0 ]; then as="runuser -u postgres --"; else as=""; fi

stop() {
  [ -f "$state/folder" ] || return 0
  dir=$(cat "$state/folder")
  if [ -d "$dir/data" ]; then $as "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$dir"
  rm -f "$state/folder" "$state/conninfo"
}

case "$action" in
start)
  mkdir -p "$state"
  stop
  dir=$(mktemp -d /tmp/zaqora-pg.XXXXXX)
  echo "$dir" >"$state/folder"
  [ -z "$as" ] || chown postgres "$dir"
  $as "$bin/initdb" -D "$dir/data" -A trust -U zaqora -E UTF8 >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2; exit 1; }
  # A free port: ask the kernel for one, then start; retry when another process took it.
  for attempt in 1 2 3 4 5; do
    port=$(node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
    if $as "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
         -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c max_connections=300 ${ZAQORA_PG_OPTIONS:-}" \
         start >/dev/null; then
      echo "host=127.0.0.1 port=$port user=zaqora" >"$state/conninfo"
      exit 0
    fi
  done
  cat "$dir/server.log" >&2
  exit 1
  ;;
stop)
  stop
  ;;
*)
  echo "usage: pg_cluster.sh start|stop STATE" >&2
  exit 2
  ;;
esac
