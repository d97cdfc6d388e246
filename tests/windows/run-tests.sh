#!/usr/bin/env bash
# The Windows build's tests under Wine: the portable units built for Windows, then the layers
# that need the Linux side (servers, certificates, installers). Headless: a virtual display is
# started when a test needs a window. One Wine prefix is made for the run and removed after.
# Ends with one line "N passed, N failed" counting test cases.
#
# Usage: tests/windows/run-tests.sh BUILD_DIR   (make test-windows)
set -uo pipefail
build="$(cd "${1:?usage: run-tests.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX="$(mktemp -d /tmp/zaqpop-wine.XXXXXX)"
export WINEPREFIX
work="$(mktemp -d /tmp/zaqpop-windows-tests.XXXXXX)"
cleanup() {
  wineserver -k >/dev/null 2>&1
  rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT

started=$SECONDS
wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; echo "0 passed, 1 failed"; exit 1; }
wineserver -w
echo "windows: Wine prefix ready in $((SECONDS - started)) s"

passed=0
failed=0
failures=()

# One GoogleTest program under Wine; its cases are counted from its own summary lines.
run_gtest() {
  local program="$1" log="$work/$(basename "$1").log"
  shift
  (cd "$build" && wine "$program" --gtest_color=no "$@") >"$log" 2>&1
  local rc=$?
  local ok bad
  ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n1)
  bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n1)
  ok=${ok:-0}
  bad=${bad:-0}
  if [ "$rc" -ne 0 ] && [ "$bad" -eq 0 ]; then
    bad=1  # it ended before its summary
  fi
  passed=$((passed + ok))
  failed=$((failed + bad))
  if [ "$rc" -ne 0 ]; then
    failures+=("$(basename "$program")")
    grep -E '^\[  FAILED  \]|Failure|error' "$log" | head -n 40
    tail -n 5 "$log"
  fi
  echo "windows: $(basename "$program"): $ok passed, $bad failed"
}

for program in zaqpop_native_tests.exe updater/updater_manifest_test.exe \
               updater/updater_settings_test.exe updater/updater_install_test.exe; do
  if [ ! -f "$build/$program" ]; then
    echo "windows: $program was not built"
    failed=$((failed + 1))
    continue
  fi
  run_gtest "$build/$program"
done

# Layers that need servers and certificates on the Linux side.
for layer in "$here"/layer-*.sh; do
  [ -e "$layer" ] || continue
  # shellcheck source=/dev/null
  . "$layer"
done

echo "windows: took $((SECONDS - started)) s"
[ ${#failures[@]} -eq 0 ] || echo "windows: failing: ${failures[*]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
