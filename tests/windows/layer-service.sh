# Sourced by run-tests.sh: the Windows updater against the real zaqora-service over TLS. The
# Linux side makes everything a publisher would (update-signing keys, a certificate authority,
# `release publish` of the stand-in installer) through zaq-release-fixture, which serves three
# releases on loopback: an honest one, one changed after signing, and an honest one whose
# authority the Wine prefix is never told to trust.
service_layer() {
  local dir="$work/service" native="$root/build/native"
  local fixture="$native/tests/support/zaq-release-fixture"
  local service="$native/server/zaqora-service"
  local installer="$build/updater/zaqpop_test_setup.exe"
  local needed
  for needed in "$fixture" "$service" "$installer"; do
    if [ ! -f "$needed" ]; then
      echo "windows: $needed was not built"
      failed=$((failed + 1))
      return
    fi
  done
  mkdir -p "$dir"

  local kind
  for kind in release tampered untrusted; do
    local extra=()
    [ "$kind" = tampered ] && extra=(--tamper)
    start_held "$dir/$kind.json" "$fixture" "$service" "$installer" 0.3.3 windows-x86_64 "${extra[@]}"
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
  ZAQPOP_TEST_INSTALLER="$(winepath -w "$installer")" \
  ZAQPOP_TEST_MARKER="$(winepath -w "$dir/installer-started.txt")" \
    run_gtest "$build/updater/updater_service_test.exe"
  unset ZAQPOP_TEST_RELEASE ZAQPOP_TEST_TAMPERED ZAQPOP_TEST_UNTRUSTED
  end_held
}
service_layer
