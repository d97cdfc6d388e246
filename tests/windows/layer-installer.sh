# Sourced by run-tests.sh: the installer in this run's Wine prefix. Silent install into the
# per-user folder with its uninstall entry and Start-menu entry, an existing data folder left as it
# is; passive install with /R, which starts the game; an install that waits for a running game;
# the uninstaller, which keeps the data.
installer_layer() {
  local layer_name=installer
  local version setup dir="$work/installer"
  version="$(head -n1 "$root/VERSION")"
  setup="$root/build/dist/zaqpop-$version-setup.exe"
  mkdir -p "$dir"
  if [ ! -f "$setup" ]; then
    echo "windows: the installer $setup was not built"
    failed=$((failed + 1))
    return
  fi
  # Wine runs a Linux path only when the file may be executed.
  cp "$setup" "$dir/setup.exe"
  chmod +x "$dir/setup.exe"
  setup="$dir/setup.exe"
  local local_data roaming
  local_data="$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")"
  roaming="$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")"
  local program="$local_data/Programs/zaqpop"
  local data="$roaming/com.zaqora.zaqpop"
  local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\zaqpop'
  mkdir -p "$data/EBWebView"
  echo "the player's progress" >"$data/EBWebView/marker"

  registry_value() { wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n {print $3}'; }

  # /S: nothing shown, everything in place.
  wine "$setup" /S >"$dir/silent.log" 2>&1
  local status=$?
  wineserver -w
  check "/S ends with success" test "$status" -eq 0
  check "/S puts the program into the per-user folder" cmp "$build/zaqpop.exe" "$program/zaqpop.exe"
  check "/S writes the uninstall entry" bash -c '
    [ "$(wine reg query "$1" /v DisplayVersion 2>/dev/null | tr -d "\r" | awk "\$1 == \"DisplayVersion\" {print \$3}")" = "$2" ] &&
    wine reg query "$1" /v UninstallString 2>/dev/null | grep -q "uninstall.exe"' _ "$key" "$version"
  check "/S adds the Start-menu entry" test -f "$roaming/Microsoft/Windows/Start Menu/Programs/zaqpop.lnk"
  check "/S leaves the data folder as it was" grep -qx "the player's progress" "$data/EBWebView/marker"

  # /P /R on a display: only progress, closes itself, then starts the game (which, without a
  # WebView2 runtime here, writes its start-up failure to the self-test file).
  local report="$dir/started.txt"
  ZAQPOP_SELF_TEST="$(winepath -w "$report")" \
    bash -c 'wine "$1" /P /R; status=$?; wineserver -w; exit $status' _ "$setup" >"$dir/passive.log" 2>&1
  status=$?
  check "/P /R ends by itself with success" test "$status" -eq 0
  check "/P /R starts the installed game" grep -qx "start: zaqpop $version" "$report"

  # A game still running holds its program file: the installer waits for it to end. Without a
  # WebView2 runtime the game shows its start-up failure in a message box and stays until that
  # box is closed, which here is ending the process.
  local display_log="$dir/waiting.log"
  bash -c '
    wine "$1/zaqpop.exe" & game=$!
    # The game is up once Wine holds its program file open.
    for _ in $(seq 1 600); do
      if fuser "$1/zaqpop.exe" >/dev/null 2>&1; then break; fi
      sleep 0.1
    done
    fuser "$1/zaqpop.exe" >/dev/null 2>&1 || { echo "the game did not start"; exit 10; }
    wine "$2" /S & setup=$!
    # Observed for five seconds: the installer must still be waiting.
    for _ in $(seq 1 50); do
      kill -0 "$setup" 2>/dev/null || { echo "the installer did not wait"; exit 11; }
      sleep 0.1
    done
    kill "$game"
    wait "$game"
    wait "$setup"
    status=$?
    wineserver -w
    exit $status' _ "$program" "$setup" >"$display_log" 2>&1
  status=$?
  check "waits for a running game, then installs" bash -c '
    cat "$3"; [ "$1" -eq 0 ] && cmp "$2/zaqpop.exe" "$4"' _ "$status" "$program" "$display_log" "$build/zaqpop.exe"

  # The uninstaller removes the program and its entries and keeps the data.
  wine "$program/uninstall.exe" /S >"$dir/uninstall.log" 2>&1
  wineserver -w
  check "the uninstaller removes the program" test ! -e "$program"
  check "the uninstaller removes the uninstall entry" bash -c '! wine reg query "$1" >/dev/null 2>&1' _ "$key"
  check "the uninstaller removes the Start-menu entry" test ! -e "$roaming/Microsoft/Windows/Start Menu/Programs/zaqpop.lnk"
  check "the uninstaller keeps the data folder" grep -qx "the player's progress" "$data/EBWebView/marker"
  echo "windows: installer: checks done"
}
installer_layer
