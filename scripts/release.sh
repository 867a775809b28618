#!/usr/bin/env bash
# Publishes a Kavro release for the program's update service: signs the Windows programs and installers
# it carries with Authenticode, signs the ZIP archive with minisign, checks that signature with
# kavro-update-verify (the program's own verifying code) against the public key the program is built
# with, checks the manifest as the program reads it, and only then moves the archive, its signature and
# latest.json into --out. A refused or failed run leaves --out exactly as it was.
#
#   scripts/release.sh --version 0.0.11 (--archive FILE.zip | --files DIR) --secret-key FILE.key \
#                      --base-url https://releases.example.com/teleprompter --out DIR \
#                      [--public-key BASE64] [--notes TEXT | --notes-file FILE] [--name ARCHIVE.zip] \
#                      [--date RFC3339] [--elevated-task] [--verify-tool PATH] \
#                      [--sign-pkcs12 FILE [--sign-password-file FILE] [--sign-ca FILE]] [--allow-unsigned]
#
# --public-key defaults to $KAVRO_UPDATE_PUBLIC_KEY (the value given to CMake); --verify-tool to
# $KAVRO_UPDATE_VERIFY, else build/release or build/test's kavro-update-verify. The folder given with
# --out is what the release server publishes under /teleprompter/ (kavro-server --releases DIR).
# Authenticode: the code-signing certificate (--sign-pkcs12, default $KAVRO_SIGN_PKCS12) and its
# password (--sign-password-file, default $KAVRO_SIGN_PASSWORD_FILE, or $KAVRO_SIGN_PASSWORD) come from
# the release environment; every .exe and .msi of the release is signed and verified (--sign-ca: the CA
# the check trusts, default the system's), and the program inside each .msi must carry a valid
# signature already (scripts/package-windows.sh signs it with the same settings). Without a
# certificate, a release with an unsigned .exe or .msi is refused unless --allow-unsigned is given.
# Exit status: 0 published, 1 refused or failed, 2 bad usage.
set -euo pipefail

usage() {
  sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//' >&2
  [ $# -gt 0 ] && echo "release: $*" >&2
  exit 2
}
fail() {
  echo "release: $*" >&2
  exit 1
}

version="" archive="" files="" secret_key="" base_url="" out="" name="" date_text="" elevated=false
public_key=${KAVRO_UPDATE_PUBLIC_KEY:-}
verify=${KAVRO_UPDATE_VERIFY:-}
notes="" notes_file=""
sign_pkcs12=${KAVRO_SIGN_PKCS12:-}
sign_password_file=${KAVRO_SIGN_PASSWORD_FILE:-}
sign_ca=${KAVRO_SIGN_CA:-}
allow_unsigned=false
while [ $# -gt 0 ]; do
  case $1 in
    --version) version=${2-}; shift 2 || usage "--version needs a value" ;;
    --archive) archive=${2-}; shift 2 || usage "--archive needs a value" ;;
    --files) files=${2-}; shift 2 || usage "--files needs a value" ;;
    --secret-key) secret_key=${2-}; shift 2 || usage "--secret-key needs a value" ;;
    --public-key) public_key=${2-}; shift 2 || usage "--public-key needs a value" ;;
    --base-url) base_url=${2-}; shift 2 || usage "--base-url needs a value" ;;
    --out) out=${2-}; shift 2 || usage "--out needs a value" ;;
    --name) name=${2-}; shift 2 || usage "--name needs a value" ;;
    --notes) notes=${2-}; shift 2 || usage "--notes needs a value" ;;
    --notes-file) notes_file=${2-}; shift 2 || usage "--notes-file needs a value" ;;
    --date) date_text=${2-}; shift 2 || usage "--date needs a value" ;;
    --elevated-task) elevated=true; shift ;;
    --verify-tool) verify=${2-}; shift 2 || usage "--verify-tool needs a value" ;;
    --sign-pkcs12) sign_pkcs12=${2-}; shift 2 || usage "--sign-pkcs12 needs a value" ;;
    --sign-password-file) sign_password_file=${2-}; shift 2 || usage "--sign-password-file needs a value" ;;
    --sign-ca) sign_ca=${2-}; shift 2 || usage "--sign-ca needs a value" ;;
    --allow-unsigned) allow_unsigned=true; shift ;;
    -h|--help) usage ;;
    *) usage "unknown argument: $1" ;;
  esac
done

# The version in normal form: leading "v"s dropped, MAJOR.MINOR.PATCH[-pre][+build].
while [ "${version#v}" != "$version" ]; do version=${version#v}; done
num='(0|[1-9][0-9]*)'
ident='[0-9A-Za-z-]+'
[[ $version =~ ^$num\.$num\.$num(-$ident(\.$ident)*)?(\+$ident(\.$ident)*)?$ ]] ||
  usage "--version must be a semantic version such as 0.0.11 or 1.2.0-beta.1 (got '$version')"
if [ -n "$archive" ] && [ -n "$files" ]; then usage "give --archive or --files, not both"; fi
if [ -z "$archive" ] && [ -z "$files" ]; then usage "--archive or --files is required"; fi
[ -n "$secret_key" ] || usage "--secret-key is required"
[ -n "$out" ] || usage "--out is required"
[ -n "$base_url" ] || usage "--base-url is required"
[[ $base_url =~ ^https?://[^/[:space:]]+(/[^[:space:]]*)?$ ]] || usage "--base-url must be an http(s) address"
[ -n "$public_key" ] || usage "no public key: pass --public-key or set KAVRO_UPDATE_PUBLIC_KEY"
if [ -n "$notes_file" ]; then
  [ -r "$notes_file" ] || usage "cannot read $notes_file"
  notes=$(cat "$notes_file")
fi
if [ -n "$date_text" ]; then
  [[ $date_text =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}[Tt][0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?([Zz]|[+-][0-9]{2}:[0-9]{2})$ ]] ||
    usage "--date must be an RFC 3339 date-time such as 2026-12-01T08:00:00Z"
fi
command -v minisign >/dev/null || fail "minisign is not installed (Debian package minisign)"
if [ -z "$verify" ]; then
  root=$(cd "$(dirname "$0")/.." && pwd)
  for candidate in "$root/build/release/src/main/kavro-update-verify" "$root/build/test/src/main/kavro-update-verify"; do
    if [ -x "$candidate" ]; then verify=$candidate; break; fi
  done
fi
[ -n "$verify" ] && [ -x "$verify" ] || fail "kavro-update-verify not found: build it or pass --verify-tool"
if [ -n "$date_text" ]; then
  # The program's own reading: a month, day or time that does not exist is refused here, not by every
  # installed program's update check.
  "$verify" --check-date "$date_text" >/dev/null ||
    usage "--date must be an RFC 3339 date-time that exists, such as 2026-12-01T08:00:00Z (got '$date_text')"
else
  date_text=$(date -u +%Y-%m-%dT%H:%M:%SZ)
fi
[ -n "$name" ] || name="kavro-teleprompter_${version}_x64.zip"
[[ $name =~ ^[A-Za-z0-9._+-]+\.zip$ && $name != .* ]] || usage "--name must be a plain file name ending in .zip"

[ -r "$secret_key" ] || fail "cannot read the secret key $secret_key"

if [ -n "$sign_pkcs12" ]; then
  [ -r "$sign_pkcs12" ] || fail "cannot read the code-signing certificate $sign_pkcs12"
  [ -z "$sign_password_file" ] || [ -r "$sign_password_file" ] || fail "cannot read $sign_password_file"
fi
if [ -n "$files" ]; then
  [ -d "$files" ] || usage "--files must be a folder"
else
  [ -f "$archive" ] || usage "--archive must be a file"
fi
command -v zip >/dev/null || fail "zip is not installed (Debian package zip)"
command -v unzip >/dev/null || fail "unzip is not installed (Debian package unzip)"

mkdir -p "$out"
out=$(cd "$out" && pwd)
# Everything is made in a scratch folder inside --out (the same file system, so the last step is a
# rename) and moved into place only once every check has passed.
scratch=$(mktemp -d "$out/.release-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
payload="$scratch/payload"
mkdir -p "$payload"
if [ -n "$files" ]; then
  # -L: links are stored as the files they point to.
  cp -R -L "$files/." "$payload/" || fail "could not copy $files"
else
  unzip -q "$archive" -d "$payload" || fail "$archive is not a ZIP archive"
fi

# Authenticode ---------------------------------------------------------------------------------------
ca=()
[ -n "$sign_ca" ] && ca=(-CAfile "$sign_ca")
signature_valid() { osslsigncode verify "${ca[@]}" -in "$1" >/dev/null 2>&1; }
mapfile -d '' windows_files < <(find "$payload" -type f \( -iname '*.exe' -o -iname '*.msi' \) -print0)
if [ ${#windows_files[@]} -gt 0 ]; then
  command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (Debian package osslsigncode)"
  if [ -n "$sign_pkcs12" ]; then
    KAVRO_SIGN_PKCS12=$sign_pkcs12 KAVRO_SIGN_PASSWORD_FILE=$sign_password_file KAVRO_SIGN_CA=$sign_ca \
      "$(dirname "$0")/sign-windows.sh" "${windows_files[@]}" >/dev/null || fail "refusing to publish: signing failed"
  fi
  for file in "${windows_files[@]}"; do
    shown=${file#"$payload"/}
    if ! signature_valid "$file"; then
      $allow_unsigned || fail "refusing to publish: $shown has no valid Authenticode signature (give --sign-pkcs12, or --allow-unsigned for a test release)"
      continue
    fi
    case $file in
      *.msi|*.MSI)
        command -v msiextract >/dev/null || fail "msiextract is not installed (Debian package msitools)"
        inner="$scratch/inner"
        rm -rf "$inner"
        mkdir -p "$inner"
        msiextract -C "$inner" "$file" >/dev/null || fail "could not read the files of $shown"
        while IFS= read -r -d '' program; do
          signature_valid "$program" ||
            fail "refusing to publish: the program ${program##*/} inside $shown is not signed (package it with KAVRO_SIGN_PKCS12 set)"
        done < <(find "$inner" -type f -iname '*.exe' -print0)
        ;;
    esac
  done
fi

# The archive and its minisign signature -------------------------------------------------------------
staged="$scratch/$name"
# -X: no extra file attributes.
(cd "$payload" && zip -q -r -X "$staged" .) || fail "zip failed"
# A password-protected key makes minisign ask for the password here.
minisign -S -s "$secret_key" -m "$staged" -x "$staged.minisig" -t "kavro-teleprompter $version $name" >/dev/null ||
  fail "minisign could not sign $name"
signature_b64=$(base64 -w0 "$staged.minisig")

if ! result=$("$verify" --public-key "$public_key" --signature "$signature_b64" "$staged"); then
  fail "refusing to publish: kavro-update-verify did not accept the signed archive with the configured public key ($result)"
fi
[ "$result" = "verified" ] || fail "refusing to publish: unexpected answer from kavro-update-verify: $result"

json_string() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//$'\n'/\\n}
  s=${s//$'\r'/\\r}
  s=${s//$'\t'/\\t}
  if [[ $s =~ [[:cntrl:]] ]]; then fail "the notes contain control characters"; fi
  printf '"%s"' "$s"
}

url="${base_url%/}/$name"
manifest="$scratch/latest.json"
notes_json=$(json_string "$notes")
{
  printf '{"version":%s,"notes":%s,"pub_date":%s,"platforms":{"windows-x86_64":{"url":%s,"signature":%s' \
    "$(json_string "$version")" "$notes_json" "$(json_string "$date_text")" "$(json_string "$url")" \
    "$(json_string "$signature_b64")"
  if [ "$elevated" = true ]; then printf ',"with_elevated_task":true'; fi
  printf '}}}\n'
} >"$manifest"
if ! result=$("$verify" --check-manifest "$manifest"); then
  fail "refusing to publish: the program would reject this latest.json ($result)"
fi

# Publishing: the archive and its signature first, the manifest that points at them last.
mv -f "$staged" "$out/$name"
mv -f "$staged.minisig" "$out/$name.minisig"
mv -f "$manifest" "$out/latest.json"
echo "release: published $version: $out/latest.json -> $url"
