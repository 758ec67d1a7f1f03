#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine (as root), builds the project, checks its layers and runs every test under Wine.
# Arguments go to ctest; with a selection (-R, -L, ...) only the test programs it runs are built.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${TANDREL_BUILD_DIR:-$top/build}
export TANDREL_BUILD_DIR=$build_dir

# The build targets of the test programs ctest would run with these arguments (their executables'
# names), from the configured tree.
selected_targets() {
  (cd "$build_dir" && ctest --show-only=json-v1 "$@") | python3 -c '
import json, os, sys
targets = set()
for test in json.load(sys.stdin)["tests"]:
    for word in test.get("command", []):
        if word.endswith(".exe"):
            targets.add(os.path.basename(word)[:-4])
print("\n".join(sorted(targets)))'
}

if [ $# -eq 0 ]; then
  "$top/scripts/setup.sh"
else
  "$top/scripts/setup.sh" --configure-only
  mapfile -t targets < <(selected_targets "$@")
  [ ${#targets[@]} -gt 0 ] || { echo "run-tests: no test matches $*" >&2; exit 1; }
  "$top/scripts/setup.sh" "${targets[@]}"
fi
export TANDREL_PACKAGES_READY=1
# The check fails on any new include across the layers.
"$top/scripts/check-layers.sh"
source "$top/scripts/wine-session.sh"
source "$top/scripts/mutation-seed.sh"
mutation_seed_from_commit "$top"
wine_session_start "$build_dir/wineprefix"
cd "$build_dir"
start=$(date +%s)
set +e
ctest --output-on-failure --parallel "${TANDREL_JOBS:-$(nproc)}" "$@"
code=$?
echo "tests: $(($(date +%s) - start)) s" >&2
exit "$code"
