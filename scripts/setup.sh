#!/usr/bin/env bash
# Installs what is missing (as root, with apt-get), builds the third-party libraries and the project.
# Prints nothing but progress; the build tree is build/ unless TANDREL_BUILD_DIR says otherwise, and
# TANDREL_JOBS caps the build's parallel jobs (every core by default; lower it when builds share the machine).
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${TANDREL_BUILD_DIR:-$top/build}

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine wine64 xvfb xauth libgl1-mesa-dri
  cmake ninja-build ccache dpkg-dev python3 unicode-data xz-utils ca-certificates
  gcc g++ bison flex mingw-w64-tools universal-ctags
  libfreetype-dev libpng-dev fonts-dejavu-core
  vorbis-tools pulseaudio
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages (${missing[*]}); run as root so they can be installed" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Every clone of the repository shares one compiler cache: paths under the top folder are hashed
# relative to it, so a fresh clone elsewhere reuses the objects an earlier build left.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"

configure_and_build() {
  local prefix=$1
  local generator=()
  [ -f "$build_dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S "$top" -B "$build_dir" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DTANDREL_DEPS_PREFIX="$prefix" -DTANDREL_HLSL_COMPILER="$hlslc" >/dev/null
  cmake --build "$build_dir" --parallel "${TANDREL_JOBS:-$(nproc)}"
}

install_missing
prefix=$("$top/scripts/build-deps.sh" | tail -n 1)
hlslc=$("$top/scripts/build-hlsl-compiler.sh" | tail -n 1)
configure_and_build "$prefix"
