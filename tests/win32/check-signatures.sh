#!/usr/bin/env bash
# check-signatures.sh CA FILE... — every Windows program and installer given (an .msi also for the
# programs inside it, a .zip for the programs and installers inside it, at any depth) carries an
# Authenticode signature that `osslsigncode verify` accepts against the certificates in CA. Prints one
# line per file; exit 0 all signed, 1 otherwise, 2 bad usage.
set -u
[ $# -ge 2 ] || { echo "usage: check-signatures.sh CA FILE..." >&2; exit 2; }
ca=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
n=0
verify() { # verify FILE SHOWN-NAME
  local output
  if output=$(osslsigncode verify -CAfile "$ca" -in "$1" 2>&1) && grep -q "^Signature verification: ok" <<<"$output"; then
    echo "ok: $2 is signed ($(sed -n 's/^[[:space:]]*Subject: //p' <<<"$output" | head -n1))"
  else
    echo "FAIL: $2 has no valid signature"
    status=1
  fi
}
look_into() { # look_into FILE SHOWN-NAME
  local file=$1 shown=$2 dir inner
  case $file in
    *.exe|*.EXE) verify "$file" "$shown" ;;
    *.msi|*.MSI|*.zip|*.ZIP)
      [[ $file == *.[zZ][iI][pP] ]] || verify "$file" "$shown"
      n=$((n + 1))
      dir="$work/$n"
      mkdir -p "$dir"
      if [[ $file == *.[zZ][iI][pP] ]]; then unzip -q "$file" -d "$dir"; else msiextract -C "$dir" "$file" >/dev/null; fi \
        || { echo "FAIL: cannot unpack $shown"; status=1; return; }
      while IFS= read -r -d '' inner; do
        look_into "$inner" "$shown:${inner#"$dir"/}"
      done < <(find "$dir" -type f \( -iname '*.exe' -o -iname '*.msi' \) -print0)
      ;;
    *) echo "FAIL: $shown is not a Windows program, installer or archive"; status=1 ;;
  esac
}
for file in "$@"; do
  look_into "$file" "$(basename "$file")"
done
exit $status
