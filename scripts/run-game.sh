#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine (as root), builds the runner and runs it on its built-in game until its window is closed.
# Only the program and the data.win beside it are built (the built-in game the build writes; the arrow
# keys walk); arguments go to the program, which runs in the folder the command was given in, so
# relative paths in them ("-game mygame/data.win", "-output game.log") are taken from there.
# Uses the current X display when there is one, otherwise a private virtual display.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${TANDREL_BUILD_DIR:-$top/build}
export TANDREL_BUILD_DIR=$build_dir

"$top/scripts/setup.sh" Tandrel tandrel_game_data
source "$top/scripts/wine-session.sh"
[ -n "${DISPLAY:-}" ] && export TANDREL_KEEP_DISPLAY=1
wine_session_start "$build_dir/wineprefix"
set +e
wine "$build_dir/src/Tandrel.exe" "$@"
code=$?
echo "Tandrel exited with code $code"
exit $code
