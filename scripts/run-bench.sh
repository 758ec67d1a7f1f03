#!/usr/bin/env bash
# Builds the project and runs the benchmarks under Wine; arguments go to the benchmark program.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${TANDREL_BUILD_DIR:-$top/build}
export TANDREL_BUILD_DIR=$build_dir

"$top/scripts/setup.sh"
source "$top/scripts/wine-session.sh"
wine_session_start "$build_dir/wineprefix"
wine "$build_dir/bench/bench_runner.exe" "$@"
