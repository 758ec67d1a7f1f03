#!/usr/bin/env bash
# Makes the README's picture, docs/room.png (or the file given): the built-in game's room as the program draws it.
# Sets everything up as the other commands do (as root on a Debian 12 machine), builds the built-in
# game's test program and runs its end-to-end test under Wine on a private virtual display: the
# program plays a recorded walk in a normal window, and the window's frame after the walk, read back
# from the screen, is written as a PNG. The test's checks must pass for the picture to count.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${TANDREL_BUILD_DIR:-$top/build}
export TANDREL_BUILD_DIR=$build_dir
out=$(realpath -m "${1:-$top/docs/room.png}")

"$top/scripts/setup.sh" test_game
source "$top/scripts/wine-session.sh"
# Always a private display: nothing else may cover the window while it is read.
unset TANDREL_KEEP_DISPLAY
wine_session_start "$build_dir/wineprefix"
mkdir -p "$(dirname "$out")"
rm -f "$out"
cd "$build_dir"
set +e
TANDREL_SCREENSHOT_FILE=$(winepath -w "$out") wine tests/test_game.exe --gtest_filter='GameEndToEnd.*'
code=$?
set -e
if [ "$code" -ne 0 ] || [ ! -s "$out" ]; then
  echo "make-screenshot: the end-to-end test failed (exit code $code) or wrote no picture" >&2
  exit 1
fi
echo "make-screenshot: wrote $out"
