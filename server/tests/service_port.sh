# Sourced by the service's shell scripts: the one wait for a starting zaqora-service.
# service_port OUT: waits (up to a minute) for the line "<time> info listening on
# http://127.0.0.1:<port>" in the file OUT and prints the port; prints nothing and fails if the
# line never comes.
service_port() {
  local out=$1 port=
  for _ in $(seq 1 600); do
    port=$(sed -n 's/^[^ ]* info listening on http:\/\/127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out" 2>/dev/null)
    if [ -n "$port" ]; then
      echo "$port"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
