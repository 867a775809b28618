#!/usr/bin/env bash
# Cross-builds the C libraries the Windows program links (static, x86_64-w64-mingw32) from Debian's
# own source packages, and installs them with pkg-config files under
#   ${KAVRO_MINGW_DEPS:-~/.cache/kavro/mingw-deps}
# Debian ships none of them for mingw. A no-op when everything is there (a few minutes otherwise).
#   sqlite3    Debian 'sqlite3': the amalgamation is generated on the host, then compiled for Windows
#   libqrencode Debian 'qrencode' (CMake, library only)
#   libsodium  Debian 'libsodium' (autotools, --host=x86_64-w64-mingw32, static)
#   zlib       the static libz.a of Debian's libz-mingw-w64-dev, copied in so that "-lz" finds it before
#              the import library libz.dll.a (Windows has no zlib1.dll: the program must not import it)
#   libzip     Debian 'libzip' (CMake, static, Windows cryptography, the static zlib above)
#   cmark      Debian 'cmark' (CMake, static library only): Markdown import
#   nlohmann   the header-only JSON library of the host (qualifies as-is for any target)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${KAVRO_MINGW_DEPS:-$HOME/.cache/kavro/mingw-deps}
work=${KAVRO_MINGW_DEPS_WORK:-$HOME/.cache/kavro/mingw-deps-src}
triple=x86_64-w64-mingw32
cc=${triple}-gcc-posix
jobs=${KAVRO_JOBS:-2}

# Built once per recipe version: raise it whenever a library is built differently (2: the static zlib),
# and a cache made by an older recipe starts again from an empty prefix instead of mixing old and new
# libraries. The downloaded sources stay in $work.
recipe=2
stamp="$prefix/.kavro-recipe"
if [ -d "$prefix" ] && [ "$(cat "$stamp" 2>/dev/null)" != "$recipe" ]; then
  echo "build-mingw-deps: the recipe changed; rebuilding $prefix" >&2
  rm -rf "$prefix"
  rm -rf "$work"/*-build "$work/sqlite3.o"
fi
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$work"

pc() { # name version libs description
  cat >"$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $4
Version: $2
Libs: -L\${libdir} $3
Cflags: -I\${includedir}
PC
}

# sqlite3 ----------------------------------------------------------------------------------------
if [ ! -f "$prefix/lib/libsqlite3.a" ]; then
  src=$("$root/scripts/debian-source.sh" sqlite3 "$work")
  host_build="$work/sqlite3-host"
  if [ ! -f "$host_build/sqlite3.c" ]; then
    mkdir -p "$host_build"
    # The amalgamation generator (lemon, mkkeywordhash, tclsh scripts) runs on the host.
    (cd "$host_build" && "$src/configure" --disable-tcl >/dev/null && make -j"$jobs" sqlite3.c >/dev/null)
  fi
  version=$(cat "$src/VERSION")
  $cc -O2 -c "$host_build/sqlite3.c" -o "$work/sqlite3.o" -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 \
      -DSQLITE_OMIT_LOAD_EXTENSION
  rm -f "$prefix/lib/libsqlite3.a"
  ${triple}-ar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
  cp "$host_build/sqlite3.h" "$src/src/sqlite3ext.h" "$prefix/include/" 2>/dev/null \
    || cp "$host_build/sqlite3.h" "$prefix/include/"
  pc sqlite3 "$version" "-lsqlite3" "SQLite (static, mingw-w64)"
fi

# libqrencode ------------------------------------------------------------------------------------
if [ ! -f "$prefix/lib/libqrencode.a" ]; then
  src=$("$root/scripts/debian-source.sh" qrencode "$work")
  cmake -S "$src" -B "$work/qrencode-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DWITH_TOOLS=OFF -DWITH_TESTS=OFF -DWITHOUT_PNG=ON >/dev/null
  cmake --build "$work/qrencode-build" -j"$jobs" >/dev/null
  cmake --install "$work/qrencode-build" >/dev/null
  version=$(sed -n 's/^project(QRencode VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
  pc libqrencode "${version:-4.1.1}" "-lqrencode" "QR code encoder (static, mingw-w64)"
fi

# libsodium --------------------------------------------------------------------------------------
if [ ! -f "$prefix/lib/libsodium.a" ]; then
  src=$("$root/scripts/debian-source.sh" libsodium "$work")
  [ -x "$src/configure" ] || (cd "$src" && autoreconf -fi >/dev/null 2>&1)
  mkdir -p "$work/libsodium-build"
  (cd "$work/libsodium-build" && "$src/configure" --host=$triple --prefix="$prefix" --disable-shared \
      --enable-static --disable-pie CC=$cc >/dev/null && make -j"$jobs" >/dev/null && make install >/dev/null)
  # Consumers of the static library must not declare its functions as DLL imports.
  sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DSODIUM_STATIC/' "$prefix/lib/pkgconfig/libsodium.pc"
fi

# zlib -------------------------------------------------------------------------------------------
# Only the static archive goes into the prefix: the linker looks in $prefix/lib first and finds libz.a
# there, never /usr/$triple/lib/libz.dll.a (an import of zlib1.dll).
if [ ! -f "$prefix/lib/libz.a" ]; then
  [ -f /usr/$triple/lib/libz.a ] || { echo "build-mingw-deps: install libz-mingw-w64-dev" >&2; exit 1; }
  cp /usr/$triple/lib/libz.a "$prefix/lib/"
  cp /usr/$triple/include/zlib.h /usr/$triple/include/zconf.h "$prefix/include/"
  version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$prefix/include/zlib.h")
  pc zlib "${version:-1.2.13}" "-lz" "zlib (static, mingw-w64)"
fi

# libzip -----------------------------------------------------------------------------------------
if [ ! -f "$prefix/lib/libzip.a" ]; then
  src=$("$root/scripts/debian-source.sh" libzip "$work")
  cmake -S "$src" -B "$work/libzip-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
  cmake --build "$work/libzip-build" -j"$jobs" >/dev/null
  cmake --install "$work/libzip-build" >/dev/null
  # Static use needs zlib and the Windows crypto library after libzip.
  version=$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/libzip.pc")
  pc libzip "$version" "-lzip -lz -lbcrypt -ladvapi32" "ZIP archives (static, mingw-w64)"
fi

# cmark ------------------------------------------------------------------------------------------
if [ ! -f "$prefix/lib/libcmark.a" ]; then
  src=$("$root/scripts/debian-source.sh" cmark "$work")
  cmake -S "$src" -B "$work/cmark-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMARK_TESTS=OFF -DCMARK_SHARED=OFF \
        -DCMARK_STATIC=ON >/dev/null
  cmake --build "$work/cmark-build" -j"$jobs" >/dev/null
  cmake --install "$work/cmark-build" >/dev/null
  version=$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/libcmark.pc" 2>/dev/null || true)
  pc libcmark "${version:-0.30.2}" "-lcmark" "CommonMark (static, mingw-w64)"
  # Consumers of the static library must not declare its functions as DLL imports.
  sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DCMARK_STATIC_DEFINE/' "$prefix/lib/pkgconfig/libcmark.pc"
fi

# nlohmann_json (header only) ----------------------------------------------------------------------
if [ ! -d "$prefix/share/cmake/nlohmann_json" ]; then
  [ -d /usr/include/nlohmann ] || { echo "build-mingw-deps: install nlohmann-json3-dev" >&2; exit 1; }
  cp -r /usr/include/nlohmann "$prefix/include/"
  mkdir -p "$prefix/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi
echo "$recipe" >"$stamp"
echo "$prefix"
