#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent and quick when everything is already present; works as root or through sudo.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libxkbcommon-dev
  nlohmann-json3-dev libsqlite3-dev libsodium-dev libzip-dev libqrencode-dev libcpp-httplib-dev
  libxcb1-dev libxcb-keysyms1-dev libx11-xcb-dev
  libcmark-dev
  # Chinese word boundaries (ICU's dictionary-based word break iterator)
  libicu-dev
  # voice-follow: English recognition (BSD) and its model, microphone capture (MIT), Han readings table
  # source; espeak-ng and sox make test speech only (GPL tools, never linked into the program)
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us portaudio19-dev unicode-data
  espeak-ng libespeak-ng-dev sox
  # run: Qt's xcb platform plugin, fonts for Chinese text and the interface font
  qt6-qpa-plugins libqt6svg6 fonts-noto-cjk fonts-roboto-unhinted fonts-dejavu-core
  # run: Qt's own Chinese texts (file dialogs, standard buttons), loaded at start
  qt6-translations-l10n
  # test and look: X server, compositor (translucent windows), key injection, screenshots, QR decoding
  xvfb xcompmgr xdotool x11-utils imagemagick zbar-tools sqlite3
  # a window manager for the prompter's move/maximise test, xrandr for its two-screen test
  openbox x11-xserver-utils
  # the formatting check (scripts/check-format.sh pins this major version)
  clang-format-14
  # release tooling and its tests: signing update archives, Authenticode signing of the Windows
  # program and installer (and the throw-away test certificate), unpacking release archives
  minisign osslsigncode openssl unzip
  # Windows side: cross compiler, Wine (wine64 and the `wine` command) to run the Win32 tests and the
  # Windows program, wixl/msitools for the MSI, zip for the portable package, curl for the Wine tests,
  # dpkg-dev, tcl, autotools and mingw zlib to build the Windows libraries from Debian's sources
  # (scripts/build-mingw-deps.sh)
  g++-mingw-w64-x86-64-posix wine64 wine wixl msitools zip curl dpkg-dev tcl
  libz-mingw-w64-dev autoconf automake libtool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# On a fresh machine apt's lists are empty; refresh them before installing.
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
