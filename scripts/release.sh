#!/usr/bin/env bash
# Publishes a Kavro release for the program's update service: signs the ZIP archive with minisign,
# checks the signature with kavro-update-verify (the program's own verifying code) against the public
# key the program is built with, and only then writes latest.json beside the archive.
#
#   scripts/release.sh --version 0.0.11 (--archive FILE.zip | --files DIR) --secret-key FILE.key \
#                      --base-url https://releases.example.com/teleprompter --out DIR \
#                      [--public-key BASE64] [--notes TEXT | --notes-file FILE] [--name ARCHIVE.zip] \
#                      [--date RFC3339] [--elevated-task] [--verify-tool PATH]
#
# --public-key defaults to $KAVRO_UPDATE_PUBLIC_KEY (the value given to CMake); --verify-tool to
# $KAVRO_UPDATE_VERIFY, else build/release or build/test's kavro-update-verify. The folder given with
# --out is what the release server publishes under /teleprompter/ (kavro-server --releases DIR).
# Exit status: 0 published, 1 refused or failed, 2 bad usage.
set -euo pipefail

usage() {
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2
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
else
  date_text=$(date -u +%Y-%m-%dT%H:%M:%SZ)
fi
[ -n "$name" ] || name="kavro-teleprompter_${version}_x64.zip"
[[ $name =~ ^[A-Za-z0-9._+-]+\.zip$ && $name != .* ]] || usage "--name must be a plain file name ending in .zip"

command -v minisign >/dev/null || fail "minisign is not installed (Debian package minisign)"
if [ -z "$verify" ]; then
  root=$(cd "$(dirname "$0")/.." && pwd)
  for candidate in "$root/build/release/src/main/kavro-update-verify" "$root/build/test/src/main/kavro-update-verify"; do
    if [ -x "$candidate" ]; then verify=$candidate; break; fi
  done
fi
[ -n "$verify" ] && [ -x "$verify" ] || fail "kavro-update-verify not found: build it or pass --verify-tool"
[ -r "$secret_key" ] || fail "cannot read the secret key $secret_key"

mkdir -p "$out"
out=$(cd "$out" && pwd)
target="$out/$name"
signature="$target.minisig"
made=()
cleanup() {
  # A refused release leaves nothing of its own behind.
  for f in "${made[@]}"; do rm -f "$f"; done
}
trap cleanup EXIT

if [ -n "$files" ]; then
  [ -d "$files" ] || usage "--files must be a folder"
  command -v zip >/dev/null || fail "zip is not installed (Debian package zip)"
  rm -f "$target"
  made+=("$target")
  # -X: no extra file attributes; -y is not given, so links are stored as the files they point to.
  (cd "$files" && zip -q -r -X "$target" .) || fail "zip failed"
else
  [ -f "$archive" ] || usage "--archive must be a file"
  if [ "$(cd "$(dirname "$archive")" && pwd)/$(basename "$archive")" != "$target" ]; then
    made+=("$target")
    cp "$archive" "$target"
  fi
fi

made+=("$signature")
# A password-protected key makes minisign ask for the password here.
minisign -S -s "$secret_key" -m "$target" -x "$signature" -t "kavro-teleprompter $version $name" ||
  fail "minisign could not sign $target"
signature_b64=$(base64 -w0 "$signature")

if ! result=$("$verify" --public-key "$public_key" --signature "$signature_b64" "$target"); then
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
manifest="$out/.latest.json.$$"
made+=("$manifest")
{
  printf '{"version":%s,"notes":%s,"pub_date":%s,"platforms":{"windows-x86_64":{"url":%s,"signature":%s' \
    "$(json_string "$version")" "$(json_string "$notes")" "$(json_string "$date_text")" "$(json_string "$url")" \
    "$(json_string "$signature_b64")"
  if [ "$elevated" = true ]; then printf ',"with_elevated_task":true'; fi
  printf '}}}\n'
} >"$manifest"
mv "$manifest" "$out/latest.json"
made=()
echo "release: published $version: $out/latest.json -> $url"
