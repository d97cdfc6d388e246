#!/bin/bash
# server/deploy/'s units as systemd reads them: systemd-analyze verify on copies that name the
# built program (verify checks that every command exists). Skipped (77) without systemd-analyze.
#   deploy_test.sh SERVICE
set -euo pipefail
svc=$(readlink -f "$1")
deploy=$(dirname "$0")/../deploy
command -v systemd-analyze >/dev/null || { echo "no systemd-analyze here: skipped"; exit 77; }
work=$(mktemp -d /tmp/zaqora-deploy.XXXXXX)
trap 'rm -rf "$work"' EXIT
for f in "$deploy"/*.service "$deploy"/*.timer; do
  sed "s|/usr/local/bin/zaqora-service|$svc|g" "$f" >"$work/$(basename "$f")"
done
grep -q '^MemoryMax=' "$work/zaqora-service.service"
grep -q -- '--metrics-listen' "$work/zaqora-service.service"
grep -q '^ExecReload=' "$work/zaqora-service.service"
cd "$work"
out=$(SYSTEMD_LOG_LEVEL=warning systemd-analyze verify ./*.service ./*.timer 2>&1) || {
  echo "$out"
  exit 1
}
# verify exits 0 on some warnings; any line about our files is a fault.
if grep -E 'zaqora-service' <<<"$out"; then exit 1; fi
echo "systemd-analyze verify: the units and the timer pass"
