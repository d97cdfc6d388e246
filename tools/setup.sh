#!/usr/bin/env bash
# Installs what the build and the tests need: the Debian packages of tools/debian-packages.txt
# that are missing, then the pinned npm packages. Safe to run again; nothing else downloads.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-debian-packages.sh tools/debian-packages.txt

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.zaqpop-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
