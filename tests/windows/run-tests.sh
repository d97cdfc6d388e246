#!/usr/bin/env bash
# The Windows build's tests under Wine: the portable units built for Windows, then the layers
# that need the Linux side (servers, certificates, installers). Headless: the whole run shares
# one virtual display, so every Wine process (and the prefix's desktop, which lives as long as
# the Wine server) has the same one. One Wine prefix is made for the run and removed after.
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
display_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1
  [ -z "$display_pid" ] || kill "$display_pid" 2>/dev/null
  rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
display_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "0 passed, 1 failed"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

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
    # Each failure with the lines that say what was expected and what came.
    grep -E -A8 ': Failure' "$log" | tr -d '\r' | head -n 80
    tail -n 5 "$log"
  fi
  echo "windows: $(basename "$program"): $ok passed, $bad failed"
}

# ZAQPOP_WINDOWS_LAYERS="https service" runs only the layers named, and none of the units: for
# work on one of them.
only="${ZAQPOP_WINDOWS_LAYERS:-}"
[ -n "$only" ] || for program in zaqpop_native_tests.exe updater/updater_manifest_test.exe \
               updater/updater_settings_test.exe updater/updater_install_test.exe \
               ../lib/zaq_base64_test.exe ../lib/zaq_version_test.exe ../lib/zaq_rfc3339_test.exe \
               ../lib/zaq_trusted_comment_test.exe ../lib/zaq_content_type_test.exe; do
  if [ ! -f "$build/$program" ]; then
    echo "windows: $program was not built"
    failed=$((failed + 1))
    continue
  fi
  run_gtest "$build/$program"
done

# One check of a layer's: NAME, then a command that succeeds when the check holds; its output is
# shown only when it fails. The layer's name goes in front of NAME in every report.
check() {
  local name="$layer_name: $1"
  shift
  if "$@" >"$work/check.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "windows: $name failed"
    cat "$work/check.log"
  fi
}

# A Linux-side server for the layers, started with its standard input on a pipe only this shell
# holds open: such a server ends, tidying up after itself, when its input closes. Its output goes
# to OUTPUT, its errors to OUTPUT.log.
held_pids=()
held_fds=()
start_held() {  # OUTPUT COMMAND...
  local output="$1" fifo="$1.in" fd
  shift
  mkfifo "$fifo"
  exec {fd}<>"$fifo"
  held_fds+=("$fd")
  # The server keeps none of the held pipes, or one server's input would never close.
  (
    for fd in "${held_fds[@]}"; do exec {fd}>&-; done
    exec "$@"
  ) <"$fifo" >"$output" 2>"$output.log" &
  held_pids+=($!)
}
# Closes every held server's input, gives them half a minute to end, then ends the rest.
end_held() {
  local fd pid
  for fd in "${held_fds[@]}"; do exec {fd}>&-; done
  for _ in $(seq 1 300); do
    for pid in "${held_pids[@]}"; do kill -0 "$pid" 2>/dev/null && break; done
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ ${#held_pids[@]} -eq 0 ] || { kill "${held_pids[@]}" 2>/dev/null; wait "${held_pids[@]}" 2>/dev/null; }
  held_pids=()
  held_fds=()
}
# Waits until OUTPUT holds a whole line from the held server that writes it; false when that
# server ended first or a minute passed.
wait_for_line() {  # OUTPUT PID
  for _ in $(seq 1 600); do
    # Not empty, and its last byte a newline (which $(...) drops).
    [ -s "$1" ] && [ -z "$(tail -c1 "$1")" ] && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Layers that need servers and certificates on the Linux side.
for layer in "$here"/layer-*.sh; do
  [ -e "$layer" ] || continue
  name="$(basename "$layer" .sh)"
  [ -z "$only" ] || [[ " $only " == *" ${name#layer-} "* ]] || continue
  # shellcheck source=/dev/null
  . "$layer"
done

echo "windows: took $((SECONDS - started)) s"
[ ${#failures[@]} -eq 0 ] || echo "windows: failing: ${failures[*]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
