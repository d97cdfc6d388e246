# Sourced by run-tests.sh: the Windows updater against the real zaqora-service over TLS. The
# Linux side makes everything a publisher would (update-signing keys, a certificate authority,
# `release publish`) through zaq-release-fixture, which serves four releases on loopback: the
# stand-in installer honest, changed after signing, and behind an authority the Wine prefix is
# never told to trust; and the game's own installer.
service_layer() {
  local dir="$work/service" native="$root/build/native"
  local fixture="$native/tests/support/zaq-release-fixture"
  local service="$native/server/zaqora-service"
  local installer="$build/updater/zaqpop_test_setup.exe"
  local setup="$root/build/dist/zaqpop-$(head -n1 "$root/VERSION")-setup.exe"
  local needed
  for needed in "$fixture" "$service" "$installer" "$setup"; do
    if [ ! -f "$needed" ]; then
      echo "windows: $needed was not built"
      failed=$((failed + 1))
      return
    fi
  done
  mkdir -p "$dir"

  local kind
  for kind in release tampered untrusted real; do
    local package="$installer" extra=()
    [ "$kind" = tampered ] && extra=(--tamper)
    [ "$kind" = real ] && package="$setup"
    start_held "$dir/$kind.json" "$fixture" "$service" "$package" 0.3.3 windows-x86_64 "${extra[@]}"
    if ! wait_for_line "$dir/$kind.json" "${held_pids[-1]}"; then
      echo "windows: the $kind release was not served"
      cat "$dir/$kind.json.log"
      failed=$((failed + 1))
      end_held
      return
    fi
    # "<manifest address> <public key> <authority, DER>" for the test.
    local field endpoint key
    field() { node -p 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"))[process.argv[2]]' "$@"; }
    endpoint="$(field "$dir/$kind.json" endpoint)"
    key="$(field "$dir/$kind.json" public_key)"
    openssl x509 -in "$(field "$dir/$kind.json" ca)" -outform DER -out "$dir/$kind-ca.der"
    export "ZAQPOP_TEST_${kind^^}=$endpoint $key $(winepath -w "$dir/$kind-ca.der")"
  done
  # The game the real installer starts has no WebView2 runtime here: it writes its start-up to
  # the self-test file and ends.
  ZAQPOP_TEST_INSTALLER="$(winepath -w "$installer")" \
  ZAQPOP_TEST_MARKER="$(winepath -w "$dir/installer-started.txt")" \
  ZAQPOP_SELF_TEST="$(winepath -w "$dir/game-started.txt")" \
    run_gtest "$build/updater/updater_service_test.exe"
  unset ZAQPOP_TEST_RELEASE ZAQPOP_TEST_TAMPERED ZAQPOP_TEST_UNTRUSTED ZAQPOP_TEST_REAL
  end_held
}
service_layer
