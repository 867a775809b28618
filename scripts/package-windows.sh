#!/usr/bin/env bash
# package-windows.sh EXE — packages a built kavro-teleprompter.exe twice, into dist/:
#   kavro-teleprompter-<version>-windows-x64.zip  portable (the program and the font licence)
#   kavro-teleprompter-<version>-windows-x64.msi  per-machine installer (wixl, resources/windows/*.wxs)
# The version is the project's (top-level CMakeLists.txt). Called by scripts/build-windows.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "${1:?path of kavro-teleprompter.exe}")
version=${KAVRO_VERSION:-$(sed -n 's/^project(kavro-teleprompter VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")}
dist=${KAVRO_DIST:-$root/dist}
name=kavro-teleprompter-$version-windows-x64
build=$(dirname "$exe")
icon="$build/icons/icon.ico"
[ -f "$icon" ] || { echo "package-windows: $icon is missing (build the program first)" >&2; exit 1; }
command -v wixl >/dev/null || { echo "package-windows: wixl is missing (apt-get install wixl)" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$dist" "$stage/$name"
# Symbols stay in the build folder; the packages carry the stripped program.
x86_64-w64-mingw32-strip -o "$stage/$name/kavro-teleprompter.exe" "$exe"
cp "$root/resources/fonts/LICENSE-Apache-2.0.txt" "$stage/$name/LICENSE-Roboto-Apache-2.0.txt"

rm -f "$dist/$name.zip"
(cd "$stage" && zip -q -r -X "$dist/$name.zip" "$name")

rm -f "$dist/$name.msi"
# wixl resolves the files it packs relative to the working folder only (absolute names fail).
cp "$icon" "$stage/$name/icon.ico"
(cd "$stage/$name" && wixl -a x64 -D Version="$version" -D Exe=kavro-teleprompter.exe -D Icon=icon.ico \
     -D Licence=LICENSE-Roboto-Apache-2.0.txt -o "$dist/$name.msi" "$root/resources/windows/kavro-teleprompter.wxs")
echo "package-windows: $dist/$name.zip ($(du -h "$dist/$name.zip" | cut -f1)), $dist/$name.msi ($(du -h "$dist/$name.msi" | cut -f1))"
