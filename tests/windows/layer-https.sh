# Sourced by run-tests.sh: the WinHTTP client against real TLS servers on loopback. The test
# authorities, certificates and servers are made here on the Linux side; the Windows test trusts
# the first authority through the prefix's root store.
https_layer() {
  local dir="$work/https" pids=()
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

  # Each server prints its ports once listening and ends when its standard input closes: its
  # input is a pipe this shell holds open until the tests are done.
  local fds=()
  start_server() {  # certificates folder, request log, ports file
    local fifo="$3.in" fd
    mkfifo "$fifo"
    exec {fd}<>"$fifo"
    fds+=("$fd")
    node "$root/shell/updater/tests/https-server.mjs" "$dir/root" "$1/server.pem" \
      "$1/server.key" "$2" <"$fifo" >"$3" 2>&1 &
    pids+=($!)
  }
  start_server "$dir/trusted" "$dir/trusted-requests.log" "$dir/trusted.ports"
  start_server "$dir/untrusted" "$dir/untrusted-requests.log" "$dir/untrusted.ports"
  for ports in "$dir/trusted.ports" "$dir/untrusted.ports"; do
    for _ in $(seq 1 300); do grep -q '"https"' "$ports" 2>/dev/null && break; sleep 0.1; done
  done
  local trusted_https trusted_http untrusted_https
  trusted_https=$(node -p 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).https' "$dir/trusted.ports")
  trusted_http=$(node -p 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).http' "$dir/trusted.ports")
  untrusted_https=$(node -p 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).https' "$dir/untrusted.ports")
  ZAQPOP_TEST_CA="$(winepath -w "$dir/trusted/ca.der")" \
  ZAQPOP_TEST_HTTPS="https://127.0.0.1:$trusted_https" \
  ZAQPOP_TEST_UNTRUSTED="https://127.0.0.1:$untrusted_https" \
  ZAQPOP_TEST_HTTP="http://127.0.0.1:$trusted_http" \
  ZAQPOP_TEST_SERVER_LOG="$(winepath -w "$dir/trusted-requests.log")" \
    run_gtest "$build/updater/updater_https_winhttp_test.exe"
  for fd in "${fds[@]}"; do exec {fd}>&-; done
  # Each server inherited the other's pipe too, so closing them is not enough: they are ended
  # by their process ids.
  kill "${pids[@]}" 2>/dev/null
  wait "${pids[@]}" 2>/dev/null
}
https_layer
