#!/usr/bin/env bash
# Cross-compiles the Win32 hot-key core with mingw-w64 and runs its test under Wine (a private prefix
# under the build folder, its own Xvfb on :96). Called by ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KAVRO_WIN32_BUILD:-build/win32}

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "test-win32: mingw-w64 (g++-mingw-w64-x86-64-posix) is not installed" >&2
  exit 1
fi
if ! command -v wine >/dev/null && ! command -v wine64 >/dev/null && [ ! -x /usr/lib/wine/wine64 ]; then
  echo "test-win32: Wine (wine64) is not installed" >&2
  exit 1
fi

# The Qt-facing Windows files cannot be linked here (no Qt for mingw), but they must compile: a syntax
# check against the host's Qt headers catches Win32/Qt mistakes early.
qt=/usr/include/x86_64-linux-gnu/qt6
if [ -d "$qt/QtCore" ]; then
  for f in src/host/platform/HotKeyBackendWin.cpp src/host/platform/HotKeyBackendFactory.cpp; do
    x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -DKAVRO_PLATFORM_WINDOWS -Isrc -I"$qt" \
      -I"$qt/QtCore" -I"$qt/QtGui" "$f"
  done
fi

# The same check for the update hand-off's and the OS version's Qt-facing Windows files.
if [ -d "$qt/QtCore" ]; then
  for f in src/host/platform/InstallerHandoffWin.cpp src/host/platform/InstallerHandoffFactory.cpp \
           src/host/platform/OsVersionWin.cpp src/host/platform/OsVersionFactory.cpp; do
    x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -DKAVRO_PLATFORM_WINDOWS -Isrc -I"$qt" \
      -I"$qt/QtCore" -I"$qt/QtGui" "$f"
  done
fi

cmake -S tests/win32 -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
# The first boot of a fresh Wine prefix takes a while; everything after it is quick.
ctest --test-dir "$build" --output-on-failure --timeout 170
