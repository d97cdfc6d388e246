#!/usr/bin/env bash
# Signs a Windows program in place with Authenticode (osslsigncode, SHA-256): `make windows` runs
# it on zaqpop.exe, on the uninstaller while the installer is made, and on the installer.
#
# Usage: tools/windows/sign.sh FILE [DESCRIPTION [ADDRESS]]
#   DESCRIPTION and ADDRESS are the program's name and the publisher's page that Windows shows
#   beside the signature.
#
# The publisher's code-signing certificate comes from the environment; without one the file is
# left as it is and this says so (the build goes on, unsigned):
#   ZAQPOP_SIGN_CERT            the certificate: PEM (the certificate, then its intermediate
#                               authorities) or PKCS#12 (.p12/.pfx, holding the key as well)
#   ZAQPOP_SIGN_KEY             the PEM private key beside a PEM certificate; with
#                               ZAQPOP_SIGN_PKCS11_MODULE, the key's id in the token (pkcs11:…)
#   ZAQPOP_SIGN_PKCS11_MODULE   a hardware token's PKCS#11 module: the key never leaves the token
#   ZAQPOP_SIGN_PASSPHRASE_FILE a file whose first line is the passphrase (PKCS#12, an encrypted
#                               PEM key) or the token's PIN
#   ZAQPOP_SIGN_PASSPHRASE      the same, from the environment
#   ZAQPOP_SIGN_TIMESTAMP       an RFC 3161 time-stamping server, so that the signature outlives
#                               the certificate
# The passphrase reaches osslsigncode as a file or a pipe, never on a command line; every word
# goes to it as one argument, through no shell.
set -euo pipefail

file="${1:?usage: sign.sh FILE [DESCRIPTION [ADDRESS]]}"
description="${2:-}"
address="${3:-}"
what="${description:-$(basename "$file")}"

if [ -z "${ZAQPOP_SIGN_CERT:-}" ]; then
  echo "zaqpop: $what is NOT signed (no code-signing certificate in ZAQPOP_SIGN_CERT;" \
       "Windows will name no publisher for it)" >&2
  exit 0
fi
command -v osslsigncode >/dev/null || { echo "sign.sh: osslsigncode is missing (Debian's osslsigncode)" >&2; exit 1; }
[ -r "$ZAQPOP_SIGN_CERT" ] || { echo "sign.sh: cannot read the certificate $ZAQPOP_SIGN_CERT" >&2; exit 1; }

args=(sign)
if [ -n "${ZAQPOP_SIGN_PKCS11_MODULE:-}" ]; then
  [ -n "${ZAQPOP_SIGN_KEY:-}" ] || { echo "sign.sh: ZAQPOP_SIGN_KEY names no key in the token" >&2; exit 1; }
  args+=(-pkcs11module "$ZAQPOP_SIGN_PKCS11_MODULE" -certs "$ZAQPOP_SIGN_CERT" -key "$ZAQPOP_SIGN_KEY")
elif grep -q -- '-----BEGIN' "$ZAQPOP_SIGN_CERT"; then
  [ -n "${ZAQPOP_SIGN_KEY:-}" ] || { echo "sign.sh: a PEM certificate needs its key in ZAQPOP_SIGN_KEY" >&2; exit 1; }
  args+=(-certs "$ZAQPOP_SIGN_CERT" -key "$ZAQPOP_SIGN_KEY")
else
  args+=(-pkcs12 "$ZAQPOP_SIGN_CERT")
fi
passphrase_from_environment=""
if [ -n "${ZAQPOP_SIGN_PASSPHRASE_FILE:-}" ]; then
  args+=(-readpass "$ZAQPOP_SIGN_PASSPHRASE_FILE")
elif [ -n "${ZAQPOP_SIGN_PASSPHRASE:-}" ]; then
  passphrase_from_environment=1
fi
args+=(-h sha256)
[ -z "$description" ] || args+=(-n "$description")
[ -z "$address" ] || args+=(-i "$address")
if [ -n "${ZAQPOP_SIGN_TIMESTAMP:-}" ]; then
  args+=(-ts "$ZAQPOP_SIGN_TIMESTAMP")
fi

# Signed beside the file, then put in its place: a failed signing leaves the unsigned file and
# fails the build, never half a file.
signed="$(mktemp "$(dirname "$file")/.signing.XXXXXX")"
trap 'rm -f "$signed" "$signed.log"' EXIT
rm -f "$signed"
if [ -n "$passphrase_from_environment" ]; then
  # A pipe that osslsigncode reads as a file (Debian 12's osslsigncode reads no standard input).
  osslsigncode "${args[@]}" -readpass <(printf '%s' "$ZAQPOP_SIGN_PASSPHRASE") -in "$file" \
    -out "$signed" </dev/null >"$signed.log" 2>&1 || status=$?
else
  osslsigncode "${args[@]}" -in "$file" -out "$signed" </dev/null >"$signed.log" 2>&1 || status=$?
fi
if [ "${status:-0}" -ne 0 ]; then
  echo "sign.sh: signing $what failed:" >&2
  cat "$signed.log" >&2
  rm -f "$signed.log"
  exit 1
fi
rm -f "$signed.log"
chmod --reference="$file" "$signed"
mv -f "$signed" "$file"
echo "zaqpop: signed $what (Authenticode, SHA-256)" >&2
