# Sourced by run-tests.sh: the Windows release as a player meets it. With a throwaway authority
# and code-signing certificate made by openssl, zaqpop.exe, the uninstaller and the installer are
# signed exactly as `make windows` signs them (tools/windows/sign.sh, the installer's SIGN) and
# checked with osslsigncode against that authority; then the signed installer is driven through
# its pages under Wine by a small helper that reads the controls' texts and presses buttons as a
# click does: welcome, the WebView2 runtime page (shown only when the runtime is missing,
# whichever place the program would find it in), folder, finish with "Start zaqpop" ticked, which
# starts the game; and the uninstall entry's values. ZAQPOP_INSTALLER_SHOTS=<folder> keeps a
# picture of each page there (bitmaps).
release_layer() {
  local layer_name=release
  local dir="$work/release" version site
  version="$(head -n1 "$root/VERSION")"
  site="$(node -p 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).siteOrigin' "$root/config/publisher.json")"
  mkdir -p "$dir"
  local tool
  for tool in osslsigncode openssl makensis x86_64-w64-mingw32-gcc; do
    command -v "$tool" >/dev/null || { echo "windows: release: $tool is missing"; failed=$((failed + 1)); return; }
  done
  local icon="$build/generated/zaqpop.ico" bitmap="$build/generated/installer-welcome.bmp"
  local needed
  for needed in "$build/zaqpop.exe" "$icon" "$bitmap"; do
    [ -f "$needed" ] || { echo "windows: release: $needed was not built"; failed=$((failed + 1)); return; }
  done

  # --- Signing, as `make windows` does it with a publisher's certificate ------------------------
  local certs="$dir/certs"
  mkdir -p "$certs"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$certs/sign.ext"
  printf 'a passphrase for the test key\n' >"$certs/pass"
  if ! {
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$certs/ca.key" -out "$certs/ca.pem" -days 2 \
      -subj "/CN=zaqpop test authority" -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign" &&
    openssl req -newkey rsa:2048 -nodes -keyout "$certs/sign.key" -out "$certs/sign.csr" \
      -subj "/CN=zaqora test publisher/O=zaqora" &&
    openssl x509 -req -in "$certs/sign.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" \
      -CAcreateserial -out "$certs/sign.pem" -days 2 -extfile "$certs/sign.ext" &&
    openssl pkcs12 -export -in "$certs/sign.pem" -inkey "$certs/sign.key" -out "$certs/sign.p12" \
      -passout "file:$certs/pass"
  } >"$certs/openssl.log" 2>&1; then
    cat "$certs/openssl.log"
    echo "windows: release: the test certificates could not be made"
    failed=$((failed + 1))
    return
  fi
  local signer="/CN=zaqora test publisher/O=zaqora"
  # osslsigncode on its own: the file is signed, under the test authority, by the test publisher.
  signed_by_publisher() {
    local report
    report="$(osslsigncode verify -in "$1" -CAfile "$certs/ca.pem" 2>&1)" || { echo "$report"; return 1; }
    grep -q "Subject: $signer" <<<"$report" && grep -q "Message digest algorithm  : SHA256" <<<"$report" ||
      { echo "$report"; return 1; }
  }

  # Without a certificate nothing changes, and the build says so.
  cp "$build/zaqpop.exe" "$dir/unsigned.exe"
  ZAQPOP_SIGN_CERT='' "$root/tools/windows/sign.sh" "$dir/unsigned.exe" zaqpop "$site" >"$dir/unsigned.log" 2>&1
  check "without a certificate the program is left unsigned, and the build says so" bash -c '
    cat "$3"; cmp "$1" "$2" && grep -q "zaqpop is NOT signed" "$3" && ! osslsigncode verify -in "$2" >/dev/null 2>&1' \
    _ "$build/zaqpop.exe" "$dir/unsigned.exe" "$dir/unsigned.log"

  local program="$dir/zaqpop.exe" setup="$dir/setup.exe"
  cp "$build/zaqpop.exe" "$program"
  (
    export ZAQPOP_SIGN_CERT="$certs/sign.p12" ZAQPOP_SIGN_PASSPHRASE_FILE="$certs/pass"
    "$root/tools/windows/sign.sh" "$program" zaqpop "$site" &&
    makensis -V2 -NOCD "-DVERSION=$version" "-DPROGRAM=$program" "-DICON=$icon" \
      "-DWELCOME_BITMAP=$bitmap" "-DSITE=$site" "-DSIGN=$root/tools/windows/sign.sh" \
      "-DOUTFILE=$setup" "$root/shell/platform/windows/installer.nsi"
  ) >"$dir/signing.log" 2>&1
  local status=$?
  check "a PKCS#12 certificate signs the program and the installer" bash -c 'cat "$2"; [ "$1" -eq 0 ]' _ "$status" "$dir/signing.log"
  [ "$status" -eq 0 ] || return
  chmod +x "$setup"
  check "zaqpop.exe carries the publisher's SHA-256 signature" signed_by_publisher "$program"
  check "the installer carries the publisher's SHA-256 signature" signed_by_publisher "$setup"
  cp "$setup" "$dir/changed.exe"
  printf 'Z' | dd of="$dir/changed.exe" bs=1 seek=$(( $(stat -c %s "$setup") / 3 )) conv=notrunc 2>/dev/null
  check "an installer with one byte changed is refused" bash -c '
    report="$(osslsigncode verify -in "$1" -CAfile "$2" 2>&1)"; status=$?
    echo "$report"; [ "$status" -ne 0 ] && grep -q MISMATCH <<<"$report"' _ "$dir/changed.exe" "$certs/ca.pem"

  # The signed installer published as the update package: its signature is checked first, and
  # the release names its signer.
  local service="$root/build/native/server/zaqora-service"
  if [ -x "$service" ]; then
    check "release publish takes the signed installer and names its signer" bash -c '
      service="$1" dir="$2"
      "$service" release keygen --out "$dir/keys" --unencrypted >/dev/null 2>&1 &&
      "$service" release publish --data "$dir/data" --game zaqpop --version "$3" --platform windows-x86_64 \
        --package "$4" --secret-key "$dir/keys/zaqora-release.key" --authenticode-ca "$5" &&
      "$service" release list --data "$dir/data" --game zaqpop | tee "$dir/list.txt" &&
      grep -qx "    Authenticode: signed by $6" "$dir/list.txt"' \
      _ "$service" "$dir" "$version" "$setup" "$certs/ca.pem" "$signer"
  else
    echo "windows: release: $service was not built"
    failed=$((failed + 1))
  fi

  # --- The pages, driven as a player clicks -----------------------------------------------------
  x86_64-w64-mingw32-gcc -O2 -municode -o "$dir/driver.exe" "$here/installer-driver.c" -luser32 -lgdi32 \
    >"$dir/driver.log" 2>&1 || { cat "$dir/driver.log"; echo "windows: release: the driver did not build"; failed=$((failed + 1)); return; }
  local title="zaqpop $version" shots="${ZAQPOP_INSTALLER_SHOTS:-}"
  driver() { wine "$dir/driver.exe" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
  shot() { [ -z "$shots" ] || { mkdir -p "$shots"; driver shot "$title" "$(winepath -w "$shots")\\$1.bmp" >/dev/null; }; }

  local runtime_key='Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
  local places=("HKCU\\$runtime_key" "HKLM\\$runtime_key" "HKLM\\Software\\WOW6432Node\\${runtime_key#Software\\}")
  # Another layer's stand-in runtime may have registered itself: kept aside and put back after.
  local kept=() i
  for i in "${!places[@]}"; do
    if wine reg query "${places[$i]}" >/dev/null 2>&1; then
      wine reg export "${places[$i]}" "$(winepath -w "$dir/kept-$i.reg")" /y >/dev/null 2>&1 && kept+=("$dir/kept-$i.reg")
      wine reg delete "${places[$i]}" /f >/dev/null 2>&1
    fi
  done
  no_runtime() { local p; for p in "${places[@]}"; do wine reg delete "$p" /f >/dev/null 2>&1; done; true; }

  # Runtime missing: welcome, the runtime page with its button, folder, finish; the finish page's
  # ticked box starts the game.
  no_runtime
  # The runtime page's button opens Microsoft's page in the system's browser: here a script that
  # writes down the address it was given.
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$dir/browsed.txt" >"$dir/browser.sh"
  chmod +x "$dir/browser.sh"
  wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$dir/browser.sh" /f >/dev/null 2>&1
  local started="$dir/started.txt"
  ZAQPOP_SELF_TEST="$(winepath -w "$started")" wine "$setup" >"$dir/interactive.log" 2>&1 &
  local setup_pid=$!
  check "the welcome page comes first" driver wait "$title" "Welcome to zaqpop" 60
  shot 1-welcome
  driver click "$title" "Next >" >/dev/null
  check "without a runtime the runtime page says so" driver wait "$title" "does not have the Microsoft Edge WebView2 runtime" 20
  shot 2-runtime
  driver click "$title" "Get WebView2 from Microsoft" >/dev/null
  check "its button opens Microsoft's download page" bash -c '
    for _ in $(seq 1 200); do grep -qx "https://developer.microsoft.com/microsoft-edge/webview2/" "$1" 2>/dev/null && exit 0; sleep 0.1; done
    cat "$1"; exit 1' _ "$dir/browsed.txt"
  driver click "$title" "Next >" >/dev/null
  check "then the folder page" driver wait "$title" "Destination Folder" 20
  shot 3-folder
  driver click "$title" "Install" >/dev/null
  check "the finish page follows the progress" driver wait "$title" "Start zaqpop" 60
  shot 5-finish
  check "the finish page's \"Start zaqpop\" box starts ticked" bash -c '[ "$(wine "$1" checked "$2" "Start zaqpop" 2>/dev/null | tr -d "\r")" = 1 ]' _ "$dir/driver.exe" "$title"
  driver click "$title" "Finish" >/dev/null
  driver gone "$title" 30 >/dev/null
  wait "$setup_pid"
  status=$?
  check "Finish with the box ticked starts the game" bash -c '
    [ "$1" -eq 0 ] || { echo "the installer ended with $1"; exit 1; }
    for _ in $(seq 1 600); do grep -qx "start: zaqpop $2" "$3" 2>/dev/null && exit 0; sleep 0.1; done
    cat "$3"; exit 1' _ "$status" "$version" "$started"
  wineserver -w

  # The entry under the user's installed apps.
  local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\zaqpop'
  wine reg query "$key" 2>/dev/null | tr -d '\r' >"$dir/entry.txt"
  local local_data program_dir
  local_data="$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")"
  program_dir="$local_data/Programs/zaqpop"
  # The folder as the installer named it (the same place as $program_dir).
  local windows_dir
  windows_dir="$(awk '$1 == "InstallLocation" { $1 = ""; $2 = ""; sub(/^  */, ""); print }' "$dir/entry.txt")"
  # The wanted value goes through the environment: awk would read the backslashes of -v values.
  entry_is() {
    N="$1" T="$2" V="$3" awk '$1 == ENVIRON["N"] && $2 == ENVIRON["T"] { $1 = ""; $2 = ""; sub(/^  */, ""); if ($0 == ENVIRON["V"]) found = 1 } END { exit !found }' "$dir/entry.txt" ||
      { cat "$dir/entry.txt"; return 1; }
  }
  check "the entry names the install folder" test -n "$windows_dir"
  check "the entry names the game's icon" entry_is DisplayIcon REG_SZ "$windows_dir\\zaqpop.exe,0"
  check "the entry names the version" entry_is DisplayVersion REG_SZ "$version"
  check "the entry names the publisher" entry_is Publisher REG_SZ "zaqora"
  check "the entry links the game's page" entry_is URLInfoAbout REG_SZ "$site/games/zaqpop/"
  check "the entry offers no change" entry_is NoModify REG_DWORD 0x1
  check "the entry offers no repair" entry_is NoRepair REG_DWORD 0x1
  # EstimatedSize is in KiB: what the program folder holds, give or take one block per file.
  check "the entry's size is the program folder's" bash -c '
    size=$(awk "\$1 == \"EstimatedSize\" {print \$3}" "$1"); size=$((size))
    files=$(( ($(stat -c %s "$2/zaqpop.exe") + $(stat -c %s "$2/uninstall.exe")) / 1024 ))
    echo "entry $size KiB, files $files KiB"; [ "$size" -ge "$files" ] && [ "$size" -le $((files + 8)) ]' _ "$dir/entry.txt" "$program_dir"
  check "the installed uninstaller carries the publisher's signature" signed_by_publisher "$program_dir/uninstall.exe"
  check "the installed program is the signed one" cmp "$program" "$program_dir/zaqpop.exe"

  # Runtime present, in each place the program looks: the runtime page is left out. A version
  # of 0.0.0.0 is a runtime being removed, which counts as none.
  local case place value expect_page
  for case in "HKCU 0 120.0.2210.91 folder" "HKLM-32 2 120.0.2210.91 folder" "HKLM-64 1 120.0.2210.91 folder" \
              "HKLM-32 2 0.0.0.0 runtime"; do
    read -r place i value expect_page <<<"$case"
    no_runtime
    wine reg add "${places[$i]}" /v pv /d "$value" /f >/dev/null 2>&1
    wine "$setup" >"$dir/present.log" 2>&1 &
    setup_pid=$!
    driver wait "$title" "Welcome to zaqpop" 60 >/dev/null
    driver click "$title" "Next >" >/dev/null
    if [ "$expect_page" = folder ]; then
      check "with pv $value under $place the runtime page is left out" bash -c '
        wine "$1" wait "$2" "Destination Folder" 20 && ! wine "$1" texts "$2" | grep -q WebView2' _ "$dir/driver.exe" "$title"
    else
      check "with pv $value under $place the runtime page is shown" driver wait "$title" "does not have the Microsoft Edge WebView2 runtime" 20
    fi
    driver click "$title" "Cancel" >/dev/null
    driver gone "$title" 20 >/dev/null || kill "$setup_pid" 2>/dev/null
    wait "$setup_pid" 2>/dev/null
  done
  no_runtime

  # The progress page, as the updater's passive install shows it while the old game still runs.
  if [ -n "$shots" ]; then
    wine "$program_dir/zaqpop.exe" >/dev/null 2>&1 &
    local game=$!
    for _ in $(seq 1 600); do fuser "$program_dir/zaqpop.exe" >/dev/null 2>&1 && break; sleep 0.1; done
    wine "$setup" /P >/dev/null 2>&1 &
    setup_pid=$!
    driver wait "$title" "Waiting for a running zaqpop to end" 30 >/dev/null && shot 4-progress
    kill "$game"
    wait "$game" "$setup_pid" 2>/dev/null
  fi

  wine "$program_dir/uninstall.exe" /S >/dev/null 2>&1
  wineserver -w
  wine reg delete 'HKCU\Software\Wine\WineBrowser' /v Browsers /f >/dev/null 2>&1
  local file
  for file in "${kept[@]}"; do wine reg import "$(winepath -w "$file")" >/dev/null 2>&1; done
  echo "windows: release: checks done"
}
release_layer
