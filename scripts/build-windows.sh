#!/usr/bin/env bash
# Builds the Windows program on Linux and packages it:
#   build/windows/src/main/kavro-teleprompter.exe     static, one file (mingw-w64 + static Qt)
#   dist/kavro-teleprompter-<version>-windows-x64.zip portable: the program and its licence texts
#   dist/kavro-teleprompter-<version>-windows-x64.msi per-machine installer made with wixl (msitools)
#
# The static Qt for mingw comes from, in this order: $KAVRO_QT_MINGW, ~/.cache/kavro/qt6-mingw64, the
# prepared copy ../shared/toolchains/qt-6.4.2-mingw64-static.tar.xz (unpacked into ~/.cache/kavro), or
# scripts/build-qt-mingw.sh (about an hour, once per machine). Host tools (moc, rcc, the icon renderer)
# come from a Linux build in build/host-tools.
#   scripts/build-windows.sh [--no-package]
# Extra CMake arguments of the Windows build (build settings such as -DKAVRO_API_PROD_BASE_URL=...) can
# be given in KAVRO_WINDOWS_CMAKE_ARGS; the API and update settings return to their defaults when not
# given (a test run's loopback port and test update key must not stick to a later release build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
package=1
[ "${1:-}" = "--no-package" ] && package=0
cache=${KAVRO_CACHE:-$HOME/.cache/kavro}
jobs=${KAVRO_JOBS:-2}
nice="nice -n ${KAVRO_NICE:-10}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
started=$(date +%s)

# Toolchain ----------------------------------------------------------------------------------------
qt=${KAVRO_QT_MINGW:-$cache/qt6-mingw64}
if [ ! -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
  prepared="$root/../shared/toolchains/qt-6.4.2-mingw64-static.tar.xz"
  if [ -z "${KAVRO_QT_MINGW:-}" ] && [ -f "$prepared" ]; then
    echo "build-windows: unpacking the prepared static Qt $prepared into $cache"
    mkdir -p "$cache"
    tar -C "$cache" -xJf "$prepared"
  else
    "$root/scripts/build-qt-mingw.sh"
  fi
fi
deps=$("$root/scripts/build-mingw-deps.sh" | tail -n1)

# Host tools ---------------------------------------------------------------------------------------
host=build/host-tools
cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVRO_BUILD_TESTS=OFF -DKAVRO_BUILD_BENCH=OFF \
      -DKAVRO_BUILD_SERVER=ON "${launcher[@]}" >/dev/null
$nice cmake --build "$host" --target kavro-iconpack -j"$jobs"

# The Windows program ------------------------------------------------------------------------------
out=build/windows
PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$qt/mingw-w64-toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_ADDITIONAL_PACKAGES_PREFIX_PATH="$deps" \
  -DKAVRO_ICONPACK="$root/$host/src/main/kavro-iconpack" \
  "${launcher[@]}" -U 'KAVRO_API_*' -U 'KAVRO_UPDATE_*' ${KAVRO_WINDOWS_CMAKE_ARGS:-} >/dev/null
PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" $nice cmake --build "$out" --target kavro-teleprompter -j"$jobs"
exe="$out/src/main/kavro-teleprompter.exe"
echo "build-windows: $exe ($(du -h "$exe" | cut -f1)) built in $(( $(date +%s) - started )) s"
[ $package -eq 1 ] || exit 0

# Packages -----------------------------------------------------------------------------------------
"$root/scripts/package-windows.sh" "$exe"
echo "build-windows: done in $(( $(date +%s) - started )) s"
