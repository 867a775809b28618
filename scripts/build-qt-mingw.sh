#!/usr/bin/env bash
# Cross-builds the static Qt (qtbase) that the Windows program links, from Debian's own source package
# of the Qt installed on this machine, with Debian's mingw-w64 (POSIX threads), and installs it under
#   ${KAVRO_QT_MINGW:-~/.cache/kavro/qt6-mingw64}
# with the CMake toolchain file it was built with (mingw-w64-toolchain.cmake). About an hour on two
# cores, once per machine; a no-op when the result is there.
#
# Modules: Core, Gui, Widgets, Network (Schannel TLS), OpenGL, OpenGLWidgets, Test, Concurrent, Xml;
# plugins: qwindows, qwindowsvistastyle, the image formats, the Schannel TLS backend. Host tools (moc,
# rcc, uic) are Debian's (qt6-base-dev-tools), found through QT_HOST_PATH=/usr.
#
# What the build needs, learnt the hard way:
#  - Debian's +dfsg tarball lacks src/3rdparty/wintab: resources/qt-mingw/qtbase-no-wintab-dfsg.patch
#    builds qwindows without the legacy Wintab tablet backend (QTabletEvent and WM_POINTER pen input
#    remain);
#  - FEATURE_direct2d stays ON (only direct2d1_1 is off): without it Qt 6.4 leaves out the DirectWrite
#    font database that qwindows references, and programs fail to link;
#  - Debian's cross.patch and force_shared_libzstd.patch are left out, and the bundled zlib, libpng,
#    libjpeg, freetype, harfbuzz and pcre2 are forced (Debian's libz-mingw-w64 would be linked as a
#    DLL import);
#  - Qt SVG is not built: the program needs it only in a build-machine tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${KAVRO_QT_MINGW:-$HOME/.cache/kavro/qt6-mingw64}
work=${KAVRO_QT_MINGW_WORK:-$HOME/.cache/kavro/qt6-mingw64-src}
jobs=${KAVRO_JOBS:-2}
if [ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
  echo "build-qt-mingw: $prefix is there already"
  exit 0
fi
for tool in x86_64-w64-mingw32-g++-posix cmake ninja /usr/lib/qt6/libexec/moc; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] || {
    echo "build-qt-mingw: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
started=$(date +%s)

# The source of the installed Qt version, with Debian's patches except the two that break this build.
src=$(KAVRO_SKIP_PATCHES=1 "$root/scripts/debian-source.sh" qt6-base "$work")
if [ ! -f "$src/.kavro-patched" ]; then
  if [ -f "$src/debian/patches/series" ]; then
    grep -v -e '^#' -e '^$' "$src/debian/patches/series" | while read -r patch _; do
      case $patch in cross.patch | force_shared_libzstd.patch) continue ;; esac
      patch -d "$src" -p1 --forward <"$src/debian/patches/$patch" >/dev/null
    done
  fi
  patch -d "$src" -p1 <"$root/resources/qt-mingw/qtbase-no-wintab-dfsg.patch"
  touch "$src/.kavro-patched"
fi

mkdir -p "$prefix"
cp "$root/resources/qt-mingw/mingw-w64-toolchain.cmake" "$prefix/mingw-w64-toolchain.cmake"
cp "$root/resources/qt-mingw/qtbase-no-wintab-dfsg.patch" "$prefix/"

nice -n 10 cmake -S "$src" -B "$work/build-qtbase" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-toolchain.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=OFF \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DINPUT_opengl=desktop \
  -DINPUT_openssl=no -DFEATURE_schannel=ON \
  -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF \
  -DFEATURE_png=ON -DFEATURE_jpeg=ON -DFEATURE_ico=ON \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
nice -n 10 cmake --build "$work/build-qtbase" -j"$jobs"
cmake --install "$work/build-qtbase"
echo "build-qt-mingw: installed $prefix in $(( $(date +%s) - started )) s"
