#!/usr/bin/env bash
# wine-fixture.sh start|stop DISPLAY — the Wine instance of the Win32 tests: an X server for Wine's
# windows, a persistent wineserver and a booted prefix (WINEPREFIX from the environment) that reports
# Windows 10 at 96 dpi. Every helper
# runs detached with its output closed, so none of them holds ctest's pipes open.
set -u
cmd=${1:?start|stop}
display=${2:-:96}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=${WINEDEBUG:--all}
case $cmd in
  start)
    : "${WINEPREFIX:?WINEPREFIX must be set}"
    mkdir -p "$WINEPREFIX"
    "$root/scripts/xvfb.sh" start "$display" || exit 1
    export DISPLAY=$display
    setsid "$wineserver" -p </dev/null >/dev/null 2>&1
    # The first boot of a fresh prefix creates it (about half a minute); later ones are quick.
    timeout 140 "$wine" wineboot -i </dev/null >/dev/null 2>&1
    status=$?
    [ $status -eq 0 ] || { echo "wineboot failed ($status)" >&2; exit 1; }
    # The Windows the program is made for: Windows 10 (Wine's default prefix says Windows 7), at 100 %.
    "$wine" reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f </dev/null >/dev/null 2>&1 &&
      "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f </dev/null >/dev/null 2>&1 ||
      { echo "could not set the Windows version and dpi of the prefix" >&2; exit 1; }
    ;;
  stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1
    "$root/scripts/xvfb.sh" stop "$display"
    ;;
esac
exit 0
