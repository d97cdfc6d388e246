# Sourced by run-tests.sh: the WinHTTP client against real TLS servers on loopback. The test
# authorities, certificates and servers are made here on the Linux side; the Windows test trusts
# the first authority through the prefix's root store.
https_layer() {
  local dir="$work/https"
  mkdir -p "$dir/root" "$dir/trusted" "$dir/untrusted"
  node -e '
    const fs = require("fs");
    for (const [name, size] of [["small.bin", 1000], ["big.bin", 300000]]) {
      const bytes = Buffer.alloc(size);
      for (let i = 0; i < size; i++) bytes[i] = i % 251;
      fs.writeFileSync(process.argv[1] + "/" + name, bytes);
    }' "$dir/root"
  for which in trusted untrusted; do
    "$here/make-certificates.sh" "$dir/$which" >"$dir/$which.log" 2>&1 || {
      cat "$dir/$which.log"; failed=$((failed + 1)); return; }
  done
  openssl x509 -in "$dir/trusted/ca.pem" -outform DER -out "$dir/trusted/ca.der"

  # Each server prints its ports once listening and ends when its standard input closes.
  local which
  for which in trusted untrusted; do
    start_held "$dir/$which.ports" node "$root/shell/updater/tests/https-server.mjs" "$dir/root" \
      "$dir/$which/server.pem" "$dir/$which/server.key" "$dir/$which-requests.log"
    if ! wait_for_line "$dir/$which.ports" "${held_pids[-1]}"; then
      echo "windows: the $which test server did not start"
      cat "$dir/$which.ports.log"
      failed=$((failed + 1))
      end_held
      return
    fi
  done
  local trusted_https trusted_http untrusted_https
  trusted_https=$(node -p 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).https' "$dir/trusted.ports")
  trusted_http=$(node -p 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).http' "$dir/trusted.ports")
  untrusted_https=$(node -p 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).https' "$dir/untrusted.ports")
  ZAQPOP_TEST_CA="$(winepath -w "$dir/trusted/ca.der")" \
  ZAQPOP_TEST_HTTPS="https://localhost:$trusted_https" \
  ZAQPOP_TEST_UNTRUSTED="https://localhost:$untrusted_https" \
  ZAQPOP_TEST_HTTP="http://127.0.0.1:$trusted_http" \
  ZAQPOP_TEST_SERVER_LOG="$(winepath -w "$dir/trusted-requests.log")" \
    run_gtest "$build/updater/updater_https_winhttp_test.exe"
  end_held
}
https_layer
