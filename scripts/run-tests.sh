#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine (as root), builds the project, checks its layers and runs every test under Wine.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${TANDREL_BUILD_DIR:-$top/build}
export TANDREL_BUILD_DIR=$build_dir

"$top/scripts/setup.sh"
# Setup has installed Python; the check fails on any new include across the layers.
"$top/scripts/check-layers.sh"
source "$top/scripts/wine-session.sh"
wine_session_start "$build_dir/wineprefix"
cd "$build_dir"
ctest --output-on-failure --parallel "${TANDREL_JOBS:-$(nproc)}" "$@"
