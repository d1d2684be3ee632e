#!/usr/bin/env bash
# Installs the Debian packages that building and testing every target needs.
# Idempotent and non-interactive; run as root (or through sudo).
set -euo pipefail

packages=(
  # native build and tests
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  rapidjson-dev duktape-dev zlib1g-dev libisal-dev
  clang-format
  # Linux window
  libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth xdotool imagemagick
  # end-to-end tests: the two loopback origins of tests/e2e/origins/server.py
  python3
  # Windows cross-build and its test runner
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev binutils-mingw-w64-x86-64 wine64
  # the Windows installer and its signing (tests/packaging/nsis_installer.sh,
  # signing.sh, which also uses openssl and 7zip)
  nsis osslsigncode
  # the Windows build's ISA-L, built from Debian's source package (scripts/build-isal-mingw.sh)
  dpkg-dev make nasm xz-utils
  # benchmarks: reference extractors compared by bench/unzip_bench.sh
  unzip libarchive-tools 7zip hyperfine
  # benchmarks: reference base64 decoder compared by bench/run-all.sh
  openssl
  # archives written by the common tools in the reader's tests (with python3,
  # libarchive-tools and 7zip above)
  zip
  # fuzz targets (tests/fuzz/run-fuzz.sh): clang with the libFuzzer runtime
  clang libclang-rt-14-dev
  # the Debian package (tests/packaging/deb_package.sh): its checks, and xprop
  # for the window's class
  lintian desktop-file-utils x11-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
