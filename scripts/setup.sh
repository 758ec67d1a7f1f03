#!/usr/bin/env bash
# The whole set-up on a Debian 12 machine (as root): packages, third-party libraries, tools, then the project's build.
#
# Usage: scripts/setup.sh [--configure-only] [TARGET...]
# Builds the given CMake targets (every target without any) into build/ (TANDREL_BUILD_DIR chooses
# another tree); --configure-only stops before the build. TANDREL_JOBS caps the parallel jobs (every
# core by default; lower it when builds share the machine). Prints each phase's time on stderr.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${TANDREL_BUILD_DIR:-$top/build}

configure_only=
if [ "${1:-}" = --configure-only ]; then
  configure_only=1
  shift
fi
targets=("$@")

phase_time() { echo "setup: $1: $(($(date +%s) - $2)) s" >&2; }


# The third-party libraries, the shader compiler and the benchmarks' Lua anchor build side by side;
# each tool's last line of output (its path) lands in a file of its own, and its time is printed.
build_tools() {
  local out=$1 start=$2 pids=() names=() failed=0 i
  start_tool() {
    local name=$1 script=$2
    { "$top/scripts/$script" >"$out/$script" && phase_time "$name" "$start"; } &
    pids+=($!)
    names+=("$name")
  }
  start_tool "third-party libraries" build-deps.sh
  start_tool "shader compiler" build-hlsl-compiler.sh
  start_tool "Lua anchor" build-lua-anchor.sh
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "setup: the ${names[$i]} failed to build" >&2
      failed=1
    fi
  done
  return "$failed"
}

# The value a variable of the CMake cache holds, whatever its type.
cached() {
  sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt" 2>/dev/null
}

# Configures when the tree is new or its tool paths changed; otherwise the build re-runs CMake itself
# whenever a CMake file changes.
configure() {
  local prefix=$1 hlslc=$2 lua=$3
  if [ -f "$build_dir/build.ninja" ] && [ "$(cached TANDREL_DEPS_PREFIX)" = "$prefix" ] &&
    [ "$(cached TANDREL_HLSL_COMPILER)" = "$hlslc" ] && [ "$(cached TANDREL_LUA_ANCHOR_DIR)" = "$lua" ]; then
    return 0
  fi
  local generator=()
  [ -f "$build_dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S "$top" -B "$build_dir" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DTANDREL_DEPS_PREFIX="$prefix" -DTANDREL_HLSL_COMPILER="$hlslc" \
    -DTANDREL_LUA_ANCHOR_DIR:PATH="$lua" >/dev/null
}

start=$(date +%s)
"$top/scripts/setup-packages.sh"
export TANDREL_PACKAGES_READY=1
phase_time packages "$start"

start=$(date +%s)
tools_out=$(mktemp -d)
trap 'rm -rf "$tools_out"' EXIT
build_tools "$tools_out" "$start"
prefix=$(tail -n 1 "$tools_out/build-deps.sh")
hlslc=$(tail -n 1 "$tools_out/build-hlsl-compiler.sh")
lua=$(tail -n 1 "$tools_out/build-lua-anchor.sh")

start=$(date +%s)
configure "$prefix" "$hlslc" "$lua"
# A CMake file changed since the last build (a new test program, say): regenerate now, so that what
# the tree lists (the tests a selection picks) is current before anything is built.
ninja -C "$build_dir" build.ninja >/dev/null
[ -z "$configure_only" ] || exit 0
cmake --build "$build_dir" --parallel "${TANDREL_JOBS:-$(nproc)}" ${targets[@]:+--target "${targets[@]}"}
phase_time "project build" "$start"
