# Sourced by run-tests.sh: the WebView2 window of the real zaqpop.exe, run against a stand-in
# WebView2 runtime (a test double, tests/windows/webview2-stand-in/). The stand-in's library is
# laid out in the Wine prefix where the real runtime lies and recorded in the registry the way
# the real one is; a script file tells it what the page and the browser do, and it records what
# the program does (check.py reads the record).
#
# First a table of the ways the runtime is found (and the creation's one retry), each a
# self-test run; then whole runs: the table served, the bridge, the navigation gate, new windows,
# the page's process crashing and hanging, the browser process ending, a failed start, closing.
webview_layer() {
  local layer_name="WebView2 window"
  local dir="$work/webview" stand_in="$build/webview2-stand-in" exe="$build/zaqpop.exe"
  local checker="$here/webview2-stand-in/check.py" web="$root/build/web"
  local needed
  for needed in "$exe" "$stand_in/EmbeddedBrowserWebView.dll" "$stand_in/stand_in_browser.exe" \
                "$web/index.html"; do
    if [ ! -f "$needed" ]; then
      echo "windows: $needed was not built"
      failed=$((failed + 1))
      return
    fi
  done
  mkdir -p "$dir"

  # Wine shows the Unix root as Z:.
  winpath() { local path="${1//\//\\}"; printf 'Z:%s' "$path"; }
  # .reg files write a backslash in a value as two, and a quote after a backslash.
  regtext() { local text="${1//\\/\\\\}"; printf '%s' "${text//\"/\\\"}"; }

  # The runtime's library where each kind of install puts it: per machine under Program Files
  # (x86), per user under the local application data, a Fixed Version runtime wherever the
  # publisher unpacked it.
  local drive="$WINEPREFIX/drive_c" user
  user="$(id -un)"
  local machine_win='C:\Program Files (x86)\Microsoft\EdgeWebView\Application'
  local user_win="C:\\users\\$user\\AppData\\Local\\Microsoft\\EdgeWebView\\Application"
  local fixed_win='C:\zaqpop-game\Microsoft.WebView2.FixedVersionRuntime.122.0.2365.92.x64'
  local empty_win='C:\zaqpop-game\no-runtime-here'
  local gone_win='C:\Program Files (x86)\Microsoft\EdgeWebView\Application\119.0.2151.44'
  local folder
  for folder in "$machine_win\\120.0.2210.91" "$user_win\\121.0.2277.83" "$fixed_win"; do
    local unix="$drive/$(printf '%s' "${folder#C:\\}" | tr '\\' '/')"
    mkdir -p "$unix/EBWebView/x64"
    cp "$stand_in/EmbeddedBrowserWebView.dll" "$unix/EBWebView/x64/"
  done
  mkdir -p "$drive/zaqpop-game/no-runtime-here"
  local library='\EBWebView\x64\EmbeddedBrowserWebView.dll'
  local guid='{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
  local machine32='HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\EdgeUpdate'
  local machine64='HKEY_LOCAL_MACHINE\Software\Microsoft\EdgeUpdate'
  local per_user='HKEY_CURRENT_USER\Software\Microsoft\EdgeUpdate'

  # The registry as one case has it: every EdgeUpdate record removed, then LINES added
  # ("KEY|NAME|VALUE"), in one import.
  set_registry() {
    local file="$dir/registry.reg" line key name value
    {
      printf 'REGEDIT4\r\n\r\n'
      printf '[-%s]\r\n[-%s]\r\n[-%s]\r\n\r\n' "$machine32" "$machine64" "$per_user"
      for line in "$@"; do
        IFS='|' read -r key name value <<<"$line"
        printf '[%s]\r\n"%s"="%s"\r\n\r\n' "$key" "$name" "$(regtext "$value")"
      done
    } >"$file"
    if ! wine regedit /S "$(winpath "$file")" >"$dir/registry.log" 2>&1; then
      echo "windows: the registry import failed"
      cat "$dir/registry.log"
      failed=$((failed + 1))
    fi
    # The next case starts only once every value reads back as written, so a case never meets
    # the registry of the one before.
    for line in "$@"; do
      IFS='|' read -r key name value <<<"$line"
      local seen="" waited
      for waited in $(seq 1 100); do
        seen="$(wine reg query "$key" /v "$name" 2>/dev/null | tr -d '\r' |
                sed -n "s/^ *$name *REG_SZ *//p")"
        [ "$seen" = "$value" ] && break
        sleep 0.1
      done
      if [ "$seen" != "$value" ]; then
        echo "windows: the registry does not hold $key $name = $value (it reads '$seen')"
        failed=$((failed + 1))
      fi
    done
  }

  # One run of zaqpop.exe: NAME, a script for the stand-in (or ""), then VAR=VALUE pairs for
  # its environment. Leaves $dir/NAME.{record,log,self-test} and the exit status in $status.
  local status
  run_zaqpop() {
    local name="$1" script="$2"
    shift 2
    rm -f "$dir/$name".*
    env ZAQPOP_STAND_IN_RECORD="$(winpath "$dir/$name.record")" \
        ZAQPOP_STAND_IN_SCRIPT="${script:+$(winpath "$script")}" \
        ZAQPOP_STAND_IN_OPENED="$(winpath "$dir/$name.opened")" "$@" \
      timeout 60 wine "$exe" >"$dir/$name.log" 2>&1
    status=$?
  }
  self_test() {  # NAME SCRIPT [VAR=VALUE...]
    local name="$1" script="$2"
    shift 2
    run_zaqpop "$name" "$script" ZAQPOP_SELF_TEST="$(winpath "$dir/$name.self-test")" "$@"
  }

  # The page's part in the self-test, as the stand-in plays it: the self-test's script runs in
  # the page, which calls through the bridge and, once answered, says so.
  local page="$dir/script-self-test-page.jsonl"
  cat >"$page" <<'EOF'
{"do": "wait", "event": "script run", "contains": {"text": "zaqpop-self-test"}}
{"do": "call", "id": 1, "cmd": "zaqpop-self-test", "args": {}}
{"do": "await-answer", "id": 1}
{"do": "message", "json": {"selfTest": "answered"}}
EOF
  # ---- Where the runtime is found ------------------------------------------------------------
  # One case: NAME, WEBVIEW2_BROWSER_EXECUTABLE_FOLDER (or ""), the way that should find it (or
  # "missing"), the runtime's folder, the version the program should report, the runtime's kind,
  # then the registry's lines.
  local n=0
  lookup() {
    local name="$1" folder_env="$2" way="$3" runtime="$4" reported="$5" kind="$6"
    shift 6
    n=$((n + 1))
    set_registry "$@"
    local extra=()
    [ -z "$folder_env" ] || extra=(WEBVIEW2_BROWSER_EXECUTABLE_FOLDER="$folder_env")
    self_test "lookup-$n" "$page" "${extra[@]}"
    if [ "$way" = missing ]; then
      check "$name: no runtime, and the start-up says so" bash -c '
        cat "$1.self-test"; [ "$2" -ne 0 ] && [ ! -e "$1.record" ] &&
        grep -qx "webview2 runtime: missing" "$1.self-test" &&
        grep -qx "self-test failed: start-up" "$1.self-test"' _ "$dir/lookup-$n" "$status"
      return
    fi
    check "$name" bash -c '
      cat "$1.self-test"; [ "$2" -eq 0 ] &&
      grep -qxF "webview2 runtime: $3 ($4: $5$6)" "$1.self-test" &&
      grep -qxF "environment: browser ${5##*\\} (stand-in)" "$1.self-test" &&
      grep -qxF "document: loaded http://zaqpop.localhost/index.html" "$1.self-test" &&
      grep -qxF "bridge: round trip answered" "$1.self-test" &&
      [ "$(tail -n1 "$1.self-test")" = "self-test passed" ] &&
      python3 "$7" entered "$1.record" "$8" 1 "$5$6"' _ "$dir/lookup-$n" "$status" "$reported" \
      "$way" "$runtime" "$library" "$checker" "$kind"
  }
  local machine_runtime="$machine_win\\120.0.2210.91" user_runtime="$user_win\\121.0.2277.83"
  local machine_state="$machine32\\ClientState\\$guid|EBWebView|$machine_runtime"
  local user_state="$per_user\\ClientState\\$guid|EBWebView|$user_runtime"
  lookup "per machine: ClientState's EBWebView in the 32-bit view" "" "ClientState, machine" \
    "$machine_runtime" 120.0.2210.91 0 "$machine_state"
  lookup "per user: ClientState's EBWebView" "" "ClientState, user" \
    "$user_runtime" 121.0.2277.83 0 "$user_state"
  lookup "per machine before per user" "" "ClientState, machine" \
    "$machine_runtime" 120.0.2210.91 0 "$machine_state" "$user_state"
  lookup "a per-machine record whose files are gone gives way to the per-user one" "" \
    "ClientState, user" "$user_runtime" 121.0.2277.83 0 \
    "$machine32\\ClientState\\$guid|EBWebView|$gone_win" "$user_state"
  lookup "a record in the 64-bit view is not the runtime's" "" missing "" "" 0 \
    "$machine64\\ClientState\\$guid|EBWebView|$machine_runtime"
  lookup "Clients' location and pv when ClientState has none" "" "Clients, machine" \
    "$machine_runtime" 120.0.2210.91 0 \
    "$machine32\\Clients\\$guid|location|$machine_win" "$machine32\\Clients\\$guid|pv|120.0.2210.91"
  lookup "Clients' pv 0.0.0.0 is no runtime" "" missing "" "" 0 \
    "$machine32\\Clients\\$guid|location|$machine_win" "$machine32\\Clients\\$guid|pv|0.0.0.0"
  # A Fixed Version runtime's library says its version in its version resource; the stand-in's
  # has none.
  lookup "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER before the installed runtime" "$fixed_win" \
    WEBVIEW2_BROWSER_EXECUTABLE_FOLDER "$fixed_win" unknown 1 "$machine_state"

  # The variable names a folder without a runtime: that is the player's or publisher's choice,
  # so the program says so rather than take another runtime.
  set_registry "$machine_state"
  self_test lookup-empty-folder "$page" WEBVIEW2_BROWSER_EXECUTABLE_FOLDER="$empty_win"
  check "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER without a runtime: the start-up names it" bash -c '
    cat "$1.self-test"; [ "$2" -ne 0 ] && [ ! -e "$1.record" ] &&
    grep -qxF "start-up: zaqpop could not start: WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names $3, which holds no WebView2 runtime for this build (x64)" "$1.self-test"' \
    _ "$dir/lookup-empty-folder" "$status" "$empty_win"

  # ---- The creation, tried once more -----------------------------------------------------------
  # The machine's runtime from here on. OUTCOMES (of each attempt) | passes?
  local retries=("fail ok|passed" "stranger ok|passed" "refuse ok|passed" "fail fail|failed")
  for entry in "${retries[@]}"; do
    local outcomes="${entry%|*}" result="${entry#*|}" script="$dir/script-retry.jsonl" tag="${entry%|*}"
    tag="retry-${tag// /-}"
    {
      printf '{"setup": {"environment": ["%s"]}}\n' "${outcomes// /\", \"}"
      cat "$page"
    } >"$script"
    self_test "$tag" "$script"
    if [ "$result" = passed ]; then
      check "an environment that came out '${outcomes%% *}' is made again, once" bash -c '
        cat "$1.self-test"; [ "$2" -eq 0 ] && [ "$(tail -n1 "$1.self-test")" = "self-test passed" ] &&
        python3 "$3" entered "$1.record" 0 2' _ "$dir/$tag" "$status" "$checker"
    else
      check "an environment that fails twice: the start-up fails, with the reason" bash -c '
        cat "$1.self-test"; [ "$2" -ne 0 ] &&
        grep -qxF "start-up: zaqpop could not start: the WebView2 environment could not be created (0x80004005)" "$1.self-test" &&
        [ "$(tail -n1 "$1.self-test")" = "self-test failed: start-up" ] &&
        python3 "$3" entered "$1.record" 0 2' _ "$dir/$tag" "$status" "$checker"
    fi
  done

  # ---- A whole run ---------------------------------------------------------------------------
  # The system's handler for web addresses is the stand-in browser, which writes down what it
  # was given.
  local browser_command
  browser_command="\"$(winpath "$stand_in/stand_in_browser.exe")\" \"%1\""
  {
    printf 'REGEDIT4\r\n\r\n'
    local scheme
    for scheme in http https; do
      printf '[-HKEY_CLASSES_ROOT\\%s\\shell\\open\\ddeexec]\r\n' "$scheme"
      printf '[HKEY_CLASSES_ROOT\\%s\\shell\\open\\command]\r\n@="%s"\r\n\r\n' "$scheme" \
        "$(regtext "$browser_command")"
    done
  } >"$dir/browser.reg"
  wine regedit /S "$(winpath "$dir/browser.reg")" >/dev/null 2>&1

  local flow="$dir/script-flow.jsonl" index="http://zaqpop.localhost/index.html"
  {
    printf '{"do": "wait", "event": "navigation completed", "match": {"uri": "%s", "success": true}}\n' "$index"
    # Every file of the web build, an unknown one, and one elsewhere, as the page would ask.
    python3 "$checker" table-files "$web" | python3 -c '
import json, sys
for name in sys.stdin.read().split("\n"):
    if name:
        print(json.dumps({"do": "request", "uri": "http://zaqpop.localhost/" + name}))'
    cat <<EOF
{"do": "request", "uri": "http://zaqpop.localhost/no/such/file.js"}
{"do": "request", "uri": "https://www.zaqora.example/logo.png"}
{"do": "call", "id": 11, "cmd": "plugin:opener|open_url", "args": {"url": "https://www.zaqora.example/help?from=opener"}}
{"do": "await-answer", "id": 11}
{"do": "call", "id": 12, "cmd": "plugin:updater|download", "args": {"update": 987654}}
{"do": "await-answer", "id": 12}
{"do": "message", "source": "https://elsewhere.example/frame.html", "json": {"page": "$index", "call": "{\"id\":13,\"cmd\":\"plugin:app|version\",\"args\":{}}"}}
{"do": "call", "id": 14, "cmd": "plugin:app|version", "args": {}}
{"do": "await-answer", "id": 14}
{"do": "navigate", "uri": "https://www.zaqora.example/news?from=link", "user": true}
{"do": "navigate", "uri": "https://www.zaqora.example/news?from=script", "user": false}
{"do": "navigate", "uri": "https://elsewhere.example/ad.html", "frame": true}
{"do": "new-window", "uri": "https://www.zaqora.example/news?from=new-window", "user": true}
{"do": "fail", "kind": 1}
{"do": "wait", "event": "navigation completed", "count": 2, "match": {"uri": "$index", "success": true}}
{"do": "fail", "kind": 2}
{"do": "wait", "event": "navigation completed", "count": 3, "match": {"uri": "$index", "success": true}}
{"do": "fail", "kind": 1}
{"do": "wait", "event": "navigation completed", "count": 4, "match": {"uri": "$index", "success": true}}
{"do": "fail", "kind": 2}
{"do": "fail", "kind": 3}
{"do": "call", "id": 15, "cmd": "plugin:app|name", "args": {}}
{"do": "await-answer", "id": 15}
{"do": "close-window"}
EOF
  } >"$flow"
  run_zaqpop flow "$flow"
  local record="$dir/flow.record" opened="$dir/flow.opened"
  check "the whole run: the script ran through and the program ended 0 when closed" bash -c '
    tail -n 3 "$4"; [ "$2" -eq 0 ] && python3 "$3" finished "$1" && python3 "$3" closed "$1"' \
    _ "$record" "$status" "$checker" "$dir/flow.log"
  check "the view set up: settings, colour, size, visibility, hooks" \
    python3 "$checker" settings "$record"
  check "the bridge and the filter placed before the first navigation" \
    python3 "$checker" scripts-first "$record"
  check "every file of the web build served with its type, the content policy and its bytes" \
    python3 "$checker" table "$record" "$web" "$root/config/publisher.json"
  check "an unknown path answered 404" \
    python3 "$checker" unknown "$record" "http://zaqpop.localhost/no/such/file.js"
  check "an address elsewhere is not taken from the table" \
    python3 "$checker" outside "$record" "https://www.zaqora.example/logo.png"
  check "a page call to the opener answered with its id" python3 "$checker" answered "$record" 11 ok
  check "a page call to the updater answered with its id" python3 "$checker" answered "$record" 12 failed
  check "a message from another origin ignored, and the log says so" bash -c '
    python3 "$1" not-answered "$2" 13 && python3 "$1" answered "$2" 14 ok &&
    grep -F "window: a message from https://elsewhere.example/frame.html was ignored" "$3"' \
    _ "$checker" "$record" "$dir/flow.log"
  # The stand-in browser runs on its own; give it a while to write.
  local waited
  for waited in $(seq 1 100); do
    [ -f "$opened" ] && [ "$(wc -l <"$opened")" -ge 2 ] && break
    sleep 0.1
  done
  check "a link to another origin cancelled and opened in the browser instead" bash -c '
    cat "$3"; python3 "$1" navigation "$2" "https://www.zaqora.example/news?from=link" cancelled &&
    grep -qxF "https://www.zaqora.example/news?from=link" "$3" &&
    grep -qxF "https://www.zaqora.example/help?from=opener" "$3"' _ "$checker" "$record" "$opened"
  check "a navigation the page makes by itself, or a frame to another origin, cancelled and not opened" bash -c '
    python3 "$1" navigation "$2" "https://www.zaqora.example/news?from=script" cancelled &&
    python3 "$1" navigation "$2" "https://elsewhere.example/ad.html" cancelled frame &&
    ! grep -q "from=script\|elsewhere" "$3"' _ "$checker" "$record" "$opened"
  check "a new window refused, and nothing opened" bash -c '
    python3 "$1" new-window "$2" "https://www.zaqora.example/news?from=new-window" &&
    ! grep -q "from=new-window" "$3"' _ "$checker" "$record" "$opened"
  check "the page's process crashing or hanging: loaded again three times a minute, then the log says it stopped" bash -c '
    python3 "$1" reloads "$2" && grep "window: the page" "$3" &&
    [ "$(grep -c "window: the page is loaded again" "$3")" -eq 3 ] &&
    grep -q "window: the page.s process keeps ending; the page is not loaded again" "$3"' \
    _ "$checker" "$record" "$dir/flow.log"

  # ---- The browser process ends --------------------------------------------------------------
  local gone="$dir/script-browser-gone.jsonl"
  cat >"$gone" <<EOF
{"do": "wait", "event": "navigation completed", "match": {"uri": "$index", "success": true}}
{"do": "fail", "kind": 0}
{"do": "dismiss-dialog"}
EOF
  run_zaqpop browser-gone "$gone"
  check "the browser process gone: the player is told, after the handler, and the program ends non-zero" bash -c '
    tail -n 3 "$4"; [ "$2" -ne 0 ] && python3 "$3" finished "$1" &&
    python3 "$3" dialog "$1" "zaqpop has to close: its web view stopped working."' \
    _ "$dir/browser-gone.record" "$status" "$checker" "$dir/browser-gone.log"

  # ---- The view cannot be made ---------------------------------------------------------------
  local refused="$dir/script-no-controller.jsonl"
  printf '{"setup": {"controller": "fail"}}\n{"do": "dismiss-dialog"}\n' >"$refused"
  run_zaqpop no-controller "$refused"
  check "a view that cannot be made: the start-up failure shown after the handler, the program ends non-zero" bash -c '
    tail -n 3 "$4"; [ "$2" -ne 0 ] && python3 "$3" finished "$1" &&
    python3 "$3" dialog "$1" "zaqpop could not start: the web view could not be made (0x80004005)"' \
    _ "$dir/no-controller.record" "$status" "$checker" "$dir/no-controller.log"

  set_registry
  echo "windows: WebView2 window: checks done"
}
webview_layer
