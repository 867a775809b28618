#!/usr/bin/env bash
# sign-windows.sh FILE... — signs Windows programs and installers (.exe, .msi) in place with Authenticode
# (osslsigncode, SHA-256) and checks each signature with `osslsigncode verify`. The certificate and its
# password come from the release environment, never from the repository:
#   KAVRO_SIGN_PKCS12         the code-signing certificate with its private key (.p12/.pfx)   required
#   KAVRO_SIGN_PASSWORD_FILE  a file holding its password, or
#   KAVRO_SIGN_PASSWORD       the password itself (handed to osslsigncode through a pipe, not its
#                             command line, so that it never shows in the process list)
#   KAVRO_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping service (signatures then outlive the certificate)
#   KAVRO_SIGN_CA             the CA certificates the check trusts (default: the system's); a test
#                             certificate made at test time is its own CA
# Exit status: 0 all signed and verified, 1 a file could not be signed or verified, 2 bad usage.
set -euo pipefail
[ $# -gt 0 ] || { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
pkcs12=${KAVRO_SIGN_PKCS12:-}
[ -n "$pkcs12" ] || { echo "sign-windows: KAVRO_SIGN_PKCS12 is not set" >&2; exit 2; }
[ -r "$pkcs12" ] || { echo "sign-windows: cannot read the certificate $pkcs12" >&2; exit 1; }
command -v osslsigncode >/dev/null || { echo "sign-windows: osslsigncode is not installed" >&2; exit 1; }

password() {
  if [ -n "${KAVRO_SIGN_PASSWORD_FILE:-}" ]; then cat "$KAVRO_SIGN_PASSWORD_FILE"
  else printf '%s' "${KAVRO_SIGN_PASSWORD:-}"; fi
}
ca=()
[ -n "${KAVRO_SIGN_CA:-}" ] && ca=(-CAfile "$KAVRO_SIGN_CA")
timestamp=()
[ -n "${KAVRO_SIGN_TIMESTAMP_URL:-}" ] && timestamp=(-ts "$KAVRO_SIGN_TIMESTAMP_URL")

for file in "$@"; do
  [ -f "$file" ] || { echo "sign-windows: $file is not a file" >&2; exit 1; }
  signed="$file.signing.$$"
  rm -f "$signed"
  if ! osslsigncode sign -pkcs12 "$pkcs12" -readpass <(password) -h sha256 -n "Kavro提词器" \
       "${timestamp[@]}" -in "$file" -out "$signed" >/dev/null; then
    rm -f "$signed"
    echo "sign-windows: could not sign $file" >&2
    exit 1
  fi
  if ! osslsigncode verify "${ca[@]}" -in "$signed" >/dev/null 2>&1; then
    rm -f "$signed"
    echo "sign-windows: the signature of $file does not verify" >&2
    exit 1
  fi
  mv "$signed" "$file"
  echo "sign-windows: signed $file"
done
