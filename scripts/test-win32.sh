#!/usr/bin/env bash
# The Windows side of the tests, under Wine (a private prefix under the build folder, its own Xvfb).
# Called by ./test.sh.
#  1. the plain Win32 parts (hot keys, capture exclusion), cross-compiled with mingw-w64 (always);
#  2. the real Windows program, built with the static Qt for mingw by scripts/build-windows.sh, run
#     against kavro-server on loopback, and its MSI installed, upgraded and removed (only when that Qt
#     is available: ~/.cache/kavro/qt6-mingw64, $KAVRO_QT_MINGW or ../shared/toolchains/), and updated
#     through its own update service from a release made by scripts/release.sh. The packages and the
#     release are signed with a throw-away certificate made here (openssl), and the signatures checked
#     with `osslsigncode verify`; every shipped executable imports only Windows' own DLLs.
# Wine runs as Windows 10; the program test runs once at 100 % and once at 150 % (144 dpi).
# Each phase's time is printed ("test-win32: phase ...").
# KAVRO_WINE_DISPLAY (default :96) and KAVRO_WINE_API_PORT (default 8787, the program's built-in API
# port) may be set to keep parallel runs apart.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KAVRO_WIN32_BUILD:-build/win32}
display=${KAVRO_WINE_DISPLAY:-:96}
port=${KAVRO_WINE_API_PORT:-8787}
started=$(date +%s)
phase_started=$started
phase() { # phase NAME: prints how long the phase that just ended took
  local now
  now=$(date +%s)
  echo "test-win32: phase $1 $((now - phase_started)) s"
  phase_started=$now
}

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "test-win32: mingw-w64 (g++-mingw-w64-x86-64-posix) is not installed" >&2
  exit 1
fi
if ! command -v wine >/dev/null && ! command -v wine64 >/dev/null && [ ! -x /usr/lib/wine/wine64 ]; then
  echo "test-win32: Wine (wine64) is not installed" >&2
  exit 1
fi

# --- The Windows program -----------------------------------------------------------------------
program_args=()
qt=${KAVRO_QT_MINGW:-$HOME/.cache/kavro/qt6-mingw64}
if [ -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ] || [ -f ../shared/toolchains/qt-6.4.2-mingw64-static.tar.xz ]; then
  # The update test signs its release with a key of its own, made once per build folder (no password:
  # a test key, never a release key). The program under test carries its public half and looks for
  # updates on the test server.
  keys="$build/update-key"
  if [ ! -f "$keys/test.key" ]; then
    command -v minisign >/dev/null || { echo "test-win32: minisign is not installed" >&2; exit 1; }
    mkdir -p "$keys"
    minisign -G -W -f -p "$keys/test.pub" -s "$keys/test.key" >/dev/null
  fi
  public_key=$(base64 -w0 "$keys/test.pub")
  # Authenticode: a throw-away code-signing certificate, made for this run only (its password a random
  # one in a file beside it), never a release certificate.
  signing="$PWD/$build/signing"
  rm -rf "$signing"
  mkdir -p "$signing"
  command -v osslsigncode >/dev/null || { echo "test-win32: osslsigncode is not installed" >&2; exit 1; }
  openssl rand -hex 16 | tr -d '\n' >"$signing/password"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$signing/test.key" -out "$signing/test.crt" -days 2 \
    -subj "/CN=Kavro Test Signing $(date +%s)" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
  openssl pkcs12 -export -out "$signing/test.p12" -inkey "$signing/test.key" -in "$signing/test.crt" \
    -passout "file:$signing/password"
  rm -f "$signing/test.key"
  export KAVRO_SIGN_PKCS12="$signing/test.p12" KAVRO_SIGN_PASSWORD_FILE="$signing/password" \
    KAVRO_SIGN_CA="$signing/test.crt"
  KAVRO_WINDOWS_CMAKE_ARGS="-DKAVRO_API_PROD_BASE_URL=http://127.0.0.1:$port -DKAVRO_API_DEV_BASE_URL=http://127.0.0.1:$port
    -DKAVRO_UPDATE_MANIFEST_URL=http://127.0.0.1:$port/teleprompter/latest.json -DKAVRO_UPDATE_PUBLIC_KEY=$public_key" \
    ./scripts/build-windows.sh --no-package
  phase "Windows program (libraries, host tools, program)"
  exe=build/windows/src/main/kavro-teleprompter.exe
  version=$(sed -n 's/^project(kavro-teleprompter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  # The test program's packages (loopback addresses, the test key) stay in the build folder, never in
  # dist/: the current version, an older one (the upgrade) and a newer one (the update).
  packages=$PWD/build/windows/test-packages
  KAVRO_DIST="$packages/current" ./scripts/package-windows.sh "$exe"
  # The same version packaged again (another ProductCode): reinstalling it must leave one entry.
  KAVRO_DIST="$packages/rebuilt" ./scripts/package-windows.sh "$exe"
  KAVRO_VERSION=0.0.1 KAVRO_DIST="$packages/older" ./scripts/package-windows.sh "$exe"
  newer=0.0.$(( ${version##*.} + 1 ))
  KAVRO_VERSION=$newer KAVRO_DIST="$packages/newer" ./scripts/package-windows.sh "$exe"
  server=build/test/server/kavro-server
  verify=build/test/src/main/kavro-update-verify
  if [ ! -x "$server" ] || [ ! -x "$verify" ]; then
    nice -n 10 cmake --build build/host-tools --target kavro-server kavro-update-verify -j2
    server=build/host-tools/server/kavro-server
    verify=build/host-tools/src/main/kavro-update-verify
  fi
  # The newer MSI published as scripts/release.sh publishes a release, for kavro-server --releases.
  rm -rf "$packages/releases" "$packages/newer-files"
  mkdir -p "$packages/newer-files"
  cp "$packages/newer/kavro-teleprompter-$newer-windows-x64.msi" "$packages/newer-files/"
  ./scripts/release.sh --version "$newer" --files "$packages/newer-files" --secret-key "$keys/test.key" \
    --public-key "$public_key" --base-url "http://127.0.0.1:$port/teleprompter" --out "$packages/releases" \
    --verify-tool "$PWD/$verify" --notes "Wine update test" --sign-pkcs12 "$KAVRO_SIGN_PKCS12" \
    --sign-password-file "$KAVRO_SIGN_PASSWORD_FILE" --sign-ca "$KAVRO_SIGN_CA" >/dev/null
  program_args=(-DKAVRO_WINDOWS_EXE="$PWD/$exe" -DKAVRO_SERVER="$PWD/$server" -DKAVRO_SERVER_PORT="$port"
                -DKAVRO_MSI="$packages/current/kavro-teleprompter-$version-windows-x64.msi"
                -DKAVRO_MSI_REBUILT="$packages/rebuilt/kavro-teleprompter-$version-windows-x64.msi"
                -DKAVRO_ZIP="$packages/current/kavro-teleprompter-$version-windows-x64.zip"
                -DKAVRO_SIGNING_CA="$KAVRO_SIGN_CA"
                -DKAVRO_MSI_OLD="$packages/older/kavro-teleprompter-0.0.1-windows-x64.msi"
                -DKAVRO_MSI_NEW="$packages/newer/kavro-teleprompter-$newer-windows-x64.msi"
                -DKAVRO_RELEASES="$packages/releases")
  phase "packages and the release"
  echo "test-win32: Windows program built and packaged in $(( $(date +%s) - started )) s"
else
  echo "test-win32: SKIPPED the Windows program tests (start under Wine, login, prompter window, MSI):" \
       "no static Qt for mingw at $qt nor ../shared/toolchains/qt-6.4.2-mingw64-static.tar.xz;" \
       "scripts/build-qt-mingw.sh builds one (about an hour)."
  # A build folder that ran the program tests before keeps their paths in its cache: cleared, so that
  # no stale program or MSI is tested in place of the skipped ones.
  program_args=(-DKAVRO_WINDOWS_EXE= -DKAVRO_SERVER= -DKAVRO_MSI= -DKAVRO_MSI_OLD= -DKAVRO_MSI_NEW= -DKAVRO_RELEASES=
                -DKAVRO_MSI_REBUILT= -DKAVRO_ZIP= -DKAVRO_SIGNING_CA=)
  # The Qt-facing Windows files cannot be linked then, but they must compile: a syntax check against
  # the host's Qt headers catches Win32/Qt mistakes early (those headers' export attributes do not
  # match a mingw build: -Wno-attributes keeps that noise out).
  qt_headers=/usr/include/x86_64-linux-gnu/qt6
  if [ -d "$qt_headers/QtCore" ]; then
    for f in src/host/platform/HotKeyBackendWin.cpp src/host/platform/HotKeyBackendFactory.cpp \
             src/host/platform/ContentProtectionQtWin.cpp; do
      x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wno-attributes -DKAVRO_PLATFORM_WINDOWS -Isrc -I"$qt_headers" \
        -I"$qt_headers/QtCore" -I"$qt_headers/QtGui" "$f"
    done
  fi
fi

# --- The Win32 test project --------------------------------------------------------------------
cmake -S tests/win32 -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DKAVRO_WINE_DISPLAY="$display" "${program_args[@]}" >/dev/null
cmake --build "$build"
phase "Win32 tests built"
tests_started=$(date +%s)
phase_started=$started
phase() { # phase NAME: prints how long the phase that just ended took
  local now
  now=$(date +%s)
  echo "test-win32: phase $1 $((now - phase_started)) s"
  phase_started=$now
}
# The first boot of a fresh Wine prefix takes a while; everything after it is quick.
status=0
ctest --test-dir "$build" --output-on-failure --timeout 400 || status=$?
echo "test-win32: Wine tests took $(( $(date +%s) - tests_started )) s; the Windows side $(( $(date +%s) - started )) s in all"
exit $status
