#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine (as root), builds the mutation runner and runs it under Wine:
# every reader of outside input fed damaged copies of its corpus, 100,000 inputs per reader and seed
# unless --count says otherwise, with seed 1 (or --seed) and a second seed from the commit (or
# --second-seed). Arguments go to the runner (--reader NAME[,NAME...], --order NAME[,NAME...],
# --shuffle S, --order-check K, --seed S, --second-seed S|none, --count N, --from I, --time-limit
# SECONDS, --replay FILE, --font-folder FOLDER, --list); findings are saved under build/mutation-findings/
# with the command that replays each. The exit code is the runner's: 3 when it found something.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${TANDREL_BUILD_DIR:-$top/build}
export TANDREL_BUILD_DIR=$build_dir

"$top/scripts/setup.sh" mutation_runner
source "$top/scripts/wine-session.sh"
source "$top/scripts/mutation-seed.sh"
mutation_seed_from_commit "$top"
wine_session_start "$build_dir/wineprefix"
# Whatever a damaged input makes a reader write lands in a folder of the run's own.
mkdir -p "$build_dir/mutation-run"
cd "$build_dir/mutation-run"
set +e
wine "$build_dir/mutation/mutation_runner.exe" --out "$build_dir/mutation-findings" \
  --findings "$top/mutation/findings" "$@"
code=$?
set -e
[ "$code" -eq 0 ] || echo "The mutation runner ended with exit code $code." >&2
exit "$code"
