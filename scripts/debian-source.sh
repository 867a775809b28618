#!/usr/bin/env bash
# debian-source.sh PACKAGE DEST — fetches and unpacks the Debian source package PACKAGE (the version
# of the release this machine runs) into DEST/PACKAGE-*/, once. Enables Debian's source lists
# (deb-src) when none are configured. Prints the unpacked folder. With KAVRO_SKIP_PATCHES=1 Debian's
# patches are not applied (the caller applies the ones it wants from debian/patches/series).
set -euo pipefail
package=${1:?package}
dest=${2:?destination folder}
mkdir -p "$dest"

existing=$(find "$dest" -maxdepth 1 -mindepth 1 -type d -name "${package}-*" | head -n1)
if [ -n "$existing" ] && [ -f "$existing/.kavro-unpacked" ]; then
  echo "$existing"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "debian-source: need root or sudo to enable Debian's source lists" >&2; exit 1
  fi
fi

if ! apt-get source --print-uris -qq "$package" >/dev/null 2>&1; then
  # No deb-src entry yet: add one mirroring the configured binary suites.
  list=/etc/apt/sources.list.d/kavro-deb-src.sources
  if [ ! -f "$list" ]; then
    . /etc/os-release
    $SUDO tee "$list" >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${VERSION_CODENAME} ${VERSION_CODENAME}-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: ${VERSION_CODENAME}-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  fi
  $SUDO apt-get update -qq >&2
fi
command -v dpkg-source >/dev/null || $SUDO env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends dpkg-dev >&2

skip=()
[ "${KAVRO_SKIP_PATCHES:-0}" = 1 ] && skip=(--skip-patches)
if ! (cd "$dest" && apt-get source --download-only -qq "$package" >&2 \
      && dpkg-source -x "${skip[@]}" "$(ls -t ./"${package}"_*.dsc | head -n1)" >&2); then
  # Some mirrors miss the Debian part of a source package; the upstream tarball alone still builds
  # (without Debian's patches).
  orig=$(find "$dest" -maxdepth 1 -name "${package}_*.orig.tar.*" ! -name "*.orig-*" | head -n1)
  [ -n "$orig" ] || { echo "debian-source: could not fetch $package" >&2; exit 1; }
  echo "debian-source: unpacking the upstream tarball $(basename "$orig") without Debian's patches" >&2
  version=$(basename "$orig" | sed -E "s/^${package}_(.*)\.orig\.tar\..*$/\1/")
  mkdir -p "$dest/${package}-${version}"
  tar -C "$dest/${package}-${version}" --strip-components=1 -xf "$orig"
fi
unpacked=$(find "$dest" -maxdepth 1 -mindepth 1 -type d -name "${package}-*" | head -n1)
[ -n "$unpacked" ] || { echo "debian-source: $package did not unpack" >&2; exit 1; }
touch "$unpacked/.kavro-unpacked"
echo "$unpacked"
