#!/usr/bin/env bash
# Installs the Debian packages named in LIST (one a line, first word; # starts a comment) that
# are not installed yet, through apt without recommends. Safe to run again.
#   tools/install-debian-packages.sh LIST
set -euo pipefail
list="${1:?usage: install-debian-packages.sh LIST}"

wanted=$(grep -v '^\s*#' "$list" | awk 'NF {print $1}')
missing=()
for pkg in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
