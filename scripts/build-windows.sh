#!/usr/bin/env bash
# Builds the Windows program on Linux and packages it:
#   build/windows/src/main/kavro-teleprompter.exe     static, one file (mingw-w64 + static Qt)
#   dist/kavro-teleprompter-<version>-windows-x64.zip portable: the program and its licence texts
#   dist/kavro-teleprompter-<version>-windows-x64.msi per-user installer made with wixl (msitools)
#
# The static Qt for mingw comes from, in this order: $KAVRO_QT_MINGW, ~/.cache/kavro/qt6-mingw64, the
# prepared copy ../shared/toolchains/qt-6.4.2-mingw64-static.tar.xz (unpacked into ~/.cache/kavro), or
# scripts/build-qt-mingw.sh (about an hour, once per machine). Host tools (moc, rcc, the icon renderer)
# come from a Linux build in build/host-tools.
#   scripts/build-windows.sh [--no-package] [--release]
# Extra CMake arguments of the Windows build (build settings such as -DKAVRO_API_PROD_BASE_URL=...) can
# be given in KAVRO_WINDOWS_CMAKE_ARGS; the API and update settings return to their defaults when not
# given (a test run's loopback port and test update key must not stick to a later release build).
# --release: a package for users. The configuration then refuses an empty KAVRO_UPDATE_PUBLIC_KEY and a
# manifest address (KAVRO_UPDATE_MANIFEST_URL) over plain http:// to another machine, naming the
# setting; a developer build only warns. With KAVRO_SIGN_PKCS12 set the packages are signed
# (scripts/sign-windows.sh). Each phase's time is printed ("build-windows: phase ...").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
package=1
release=OFF
for argument in "$@"; do
  case $argument in
    --no-package) package=0 ;;
    --release) release=ON ;;
    *) echo "build-windows: unknown argument $argument (--no-package, --release)" >&2; exit 2 ;;
  esac
done
cache=${KAVRO_CACHE:-$HOME/.cache/kavro}
jobs=${KAVRO_JOBS:-2}
nice="nice -n ${KAVRO_NICE:-10}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
started=$(date +%s)
phase_started=$started
phase() { # phase NAME: prints how long the phase that just ended took
  local now
  now=$(date +%s)
  echo "build-windows: phase $1 $((now - phase_started)) s"
  phase_started=$now
}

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
phase "static Qt"
deps=$("$root/scripts/build-mingw-deps.sh" | tail -n1)
phase "Windows libraries"

# Host tools ---------------------------------------------------------------------------------------
host=build/host-tools
cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVRO_BUILD_TESTS=OFF -DKAVRO_BUILD_BENCH=OFF \
      -DKAVRO_BUILD_SERVER=ON "${launcher[@]}" >/dev/null
$nice cmake --build "$host" --target kavro-iconpack -j"$jobs"
phase "host tools"

# The Windows program ------------------------------------------------------------------------------
out=build/windows
PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$qt/mingw-w64-toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_ADDITIONAL_PACKAGES_PREFIX_PATH="$deps" \
  -DKAVRO_ICONPACK="$root/$host/src/main/kavro-iconpack" \
  "${launcher[@]}" -U 'KAVRO_API_*' -U 'KAVRO_UPDATE_*' -DKAVRO_RELEASE_PACKAGE=$release \
  ${KAVRO_WINDOWS_CMAKE_ARGS:-} >/dev/null
PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" $nice cmake --build "$out" --target kavro-teleprompter -j"$jobs"
phase "Windows program"
exe="$out/src/main/kavro-teleprompter.exe"
echo "build-windows: $exe ($(du -h "$exe" | cut -f1)) built in $(( $(date +%s) - started )) s"
[ $package -eq 1 ] || exit 0

# Packages -----------------------------------------------------------------------------------------
"$root/scripts/package-windows.sh" "$exe"
phase "packages"
echo "build-windows: done in $(( $(date +%s) - started )) s"
