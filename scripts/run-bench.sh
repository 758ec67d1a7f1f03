#!/usr/bin/env bash
# Builds the project and runs the benchmarks under Wine; arguments go to the benchmark program.
# Each benchmark whose name has an "_Anchor" twin (the same work done by the reference: the C
# runtime, ...) gets its ratio printed after the run: this project's time / the anchor's time.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${TANDREL_BUILD_DIR:-$top/build}
export TANDREL_BUILD_DIR=$build_dir

# The interpreter benchmarks' anchor (Lua 5.4), built once into the cache before the project.
"$top/scripts/build-lua-anchor.sh" >/dev/null
"$top/scripts/setup.sh"
source "$top/scripts/wine-session.sh"
wine_session_start "$build_dir/wineprefix"
results=$(mktemp)
trap 'rm -f "$results"; wine_session_stop' EXIT
wine "$build_dir/bench/bench_runner.exe" --benchmark_out="$(winepath -w "$results")" --benchmark_out_format=json "$@"
python3 - "$results" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"}
pairs = [(n, n.replace("_Anchor", "")) for n in runs if "_Anchor" in n and n.replace("_Anchor", "") in runs]
if pairs:
    print("\nratio to the anchor (time / anchor time; below 1 is faster than the anchor):")
for anchor, own in sorted(pairs, key=lambda p: p[1]):
    # Benchmarks may report in different units; small ratios (work against a frame) keep their digits.
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    seconds = lambda run: run["real_time"] * scale.get(run.get("time_unit", "ns"), 1.0)
    ratio = seconds(runs[own]) / seconds(runs[anchor])
    print(f"  {own:60s} {ratio:8.3g}")
PY
