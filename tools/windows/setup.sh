#!/usr/bin/env bash
# Installs the Debian packages of tools/windows/debian-packages.txt that are missing: what the
# Windows program's cross build and its tests under Wine need beyond the Linux build's own.
set -euo pipefail
cd "$(dirname "$0")/../.."

wanted=$(grep -v '^\s*#' tools/windows/debian-packages.txt | awk 'NF {print $1}')
missing=()
for pkg in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
