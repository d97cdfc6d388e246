#!/usr/bin/env bash
# Installs the Debian packages of tools/windows/debian-packages.txt that are missing: what the
# Windows program's cross build and its tests under Wine need beyond the Linux build's own.
set -euo pipefail
cd "$(dirname "$0")/../.."

tools/install-debian-packages.sh tools/windows/debian-packages.txt
