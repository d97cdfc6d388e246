#!/usr/bin/env bash
# A throwaway test authority and a server certificate for localhost and 127.0.0.1 signed by it, in
# FOLDER: ca.pem, ca.key, server.pem, server.key. Valid for two days. The tests under Wine use the
# name: Wine's check of a server certificate matches DNS names only, so an address as the host
# fails there even when the certificate names it.
set -euo pipefail
dir="${1:?usage: make-certificates.sh FOLDER}"
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem \
  -days 2 -subj "/CN=zaqpop Windows test authority" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.csr \
  -subj "/CN=localhost"
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n' >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
  -extfile server.ext
