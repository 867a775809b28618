#!/usr/bin/env bash
# check-imports.sh FILE... — fails when a Windows executable imports a DLL that a clean Windows 10/11
# does not have. Everything the program needs besides the system must be linked in statically: a DLL
# such as zlib1.dll or libstdc++-6.dll is missing on a clean PC ("zlib1.dll is missing"), or, worse,
# loaded from whatever file of that name sits beside the program or on PATH (DLL planting). Wine ships
# many such DLLs of its own, so only this check sees the fault. An .msi or .zip is unpacked and its
# executables checked. Prints one line per import; exit 0 all allowed, 1 otherwise, 2 bad usage.
set -u
[ $# -gt 0 ] || { echo "usage: check-imports.sh FILE..." >&2; exit 2; }
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
# DLLs of Windows itself (10 and 11), matched without regard to case; api-ms-win-* are its API sets.
allowed=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll d3d11.dll d3d12.dll d3d9.dll
  dcomp.dll dnsapi.dll dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll iphlpapi.dll kernel32.dll mpr.dll
  msvcrt.dll ncrypt.dll netapi32.dll ntdll.dll ole32.dll oleaut32.dll opengl32.dll powrprof.dll rpcrt4.dll
  secur32.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll ucrtbase.dll user32.dll userenv.dll
  uxtheme.dll version.dll winhttp.dll wininet.dll winmm.dll winspool.drv wldap32.dll ws2_32.dll
  wtsapi32.dll authz.dll cfgmgr32.dll propsys.dll normaliz.dll "
allowed=" $(tr -s '[:space:]' ' ' <<<"$allowed") "
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
check() { # check EXE SHOWN-NAME
  local dlls dll lower
  if ! dlls=$("$objdump" -p "$1" 2>/dev/null | sed -n 's/^[[:space:]]*DLL Name: //p'); then
    echo "FAIL: $2 is not a Windows executable"
    status=1
    return
  fi
  [ -n "$dlls" ] || { echo "FAIL: $2 imports nothing (not a Windows program?)"; status=1; return; }
  while IFS= read -r dll; do
    dll=${dll%$'\r'}
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
    case $lower in
      api-ms-win-*) echo "ok: $2 imports $dll" ;;
      *)
        if [[ $allowed == *" $lower "* ]]; then
          echo "ok: $2 imports $dll"
        else
          echo "FAIL: $2 imports $dll, which is not allowed: $dll is not part of Windows"
          status=1
        fi
        ;;
    esac
  done <<<"$dlls"
}
n=0
for file in "$@"; do
  case $file in
    *.msi|*.zip)
      n=$((n + 1))
      mkdir -p "$work/$n"
      if [[ $file == *.msi ]]; then msiextract -C "$work/$n" "$file" >/dev/null; else unzip -q "$file" -d "$work/$n"; fi \
        || { echo "FAIL: cannot unpack $file"; status=1; continue; }
      found=0
      while IFS= read -r -d '' exe; do
        found=1
        check "$exe" "$(basename "$file"):${exe##*/}"
      done < <(find "$work/$n" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
      [ $found -eq 1 ] || { echo "FAIL: $file holds no executable"; status=1; }
      ;;
    *) check "$file" "$(basename "$file")" ;;
  esac
done
exit $status
