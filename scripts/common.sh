# Shared by scripts/run and scripts/test: Debian packages and the build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"

# Build: the compiler and CMake, pkgconf (libzip is found through pkg-config),
# Python (it writes the settings defaults), Qt, libzip, libcurl (the data
# refresh's downloads) and Google Benchmark. Run: the Japanese fonts (Gothic
# and Mincho) and Qt's Japanese translations. Package: dpkg-dev
# (dpkg-shlibdeps for the dependencies), file (CPack's DEB generator runs it)
# and appstream (the metainfo check).
PACKAGES=(cmake g++ make pkgconf python3 qt6-base-dev libgl-dev libbenchmark-dev libzip-dev libcurl4-openssl-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-noto-cjk fonts-liberation qt6-translations-l10n
  dpkg-dev file appstream)

ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build [--target T...]: configures $BUILD with CMAKE_OPTIONS and builds.
CMAKE_OPTIONS=()
build() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CMAKE_OPTIONS[@]}" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" "$@"
}
