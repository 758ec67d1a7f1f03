#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine (as root), builds the benchmark program and runs it under Wine;
# arguments go to the benchmark program.
# Each benchmark whose name has an "_Anchor" twin (the same work done by the reference: the C
# runtime, ...) gets its ratio printed after the run: this project's time / the anchor's time.
# With --short first: every benchmark once with a tiny minimum time, but those listed in
# bench/short-run-excluded.txt, and no ratios; only the exit code counts (CI runs this form).
# With --audio-endpoint first (before --short): Wine offers a render endpoint over an ALSA PCM that
# writes to /dev/null, so the audio benchmarks of the system output (WASAPI) can run; without it Wine
# has no endpoint and the audio library plays on its null device.
# With TANDREL_BENCH_MEMORY set, the program prints the process's private bytes, working set and heap
# figures after each run on stderr (to find a benchmark that leaves memory behind).
# The exit code is the benchmark program's: not 0 when a benchmark crashed, threw or failed its set-up.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${TANDREL_BUILD_DIR:-$top/build}
export TANDREL_BUILD_DIR=$build_dir

# The short form's minimum time per benchmark, in seconds: enough for one timed batch of each.
readonly SHORT_MIN_TIME=0.001

if [ "${1:-}" = --audio-endpoint ]; then
  shift
  alsa_dir=$build_dir/bench-alsa
  mkdir -p "$alsa_dir"
  # Float stereo into a file PCM over a null PCM, as the WASAPI output tests set it up.
  printf 'pcm.!default {\n  type file\n  slave.pcm "benchnull"\n  file "/dev/null"\n  format "raw"\n}\npcm.benchnull {\n  type null\n}\n' \
    >"$alsa_dir/bench.conf"
  export ALSA_CONFIG_PATH=$alsa_dir/bench.conf
fi

short=
if [ "${1:-}" = --short ]; then
  short=1
  shift
  # The excluded names as one negative filter (comments and blank lines skipped).
  excluded=$(grep -v '^\s*\(#\|$\)' "$top/bench/short-run-excluded.txt" | paste -sd '|' -)
  options=(--benchmark_min_time="$SHORT_MIN_TIME")
  [ -z "$excluded" ] || options+=(--benchmark_filter="-^($excluded)")
  set -- "${options[@]}" "$@"
fi

# The set-up builds the interpreter benchmarks' anchor (Lua 5.4) into its cache before the project.
"$top/scripts/setup.sh" bench_runner
source "$top/scripts/wine-session.sh"
wine_session_start "$build_dir/wineprefix"
results=$(mktemp)
trap 'rm -f "$results"; wine_session_stop' EXIT
set +e
wine "$build_dir/bench/bench_runner.exe" --benchmark_out="$(winepath -w "$results")" --benchmark_out_format=json "$@"
code=$?
set -e
if [ -n "$short" ] || [ ! -s "$results" ]; then
  [ "$code" -eq 0 ] || echo "The benchmark program failed (exit code $code)." >&2
  exit "$code"
fi
(python3 - "$results" <<'PY'
import json, statistics, sys
try:
    benchmarks = json.load(open(sys.argv[1]))["benchmarks"]
except (ValueError, KeyError):
    sys.exit("\nno ratios: the results file is incomplete (the run ended early)")
# Benchmarks may report in different units: every time in nanoseconds.
scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
runs = {}
for b in benchmarks:
    # Runs that failed their set-up measured nothing (time 0): no ratio for them.
    if b.get("run_type") == "iteration" and b["real_time"] > 0:
        name = b.get("run_name", b["name"])
        runs.setdefault(name, []).append(b["real_time"] * scale.get(b.get("time_unit", "ns"), 1.0))
pairs = [(n, n.replace("_Anchor", "")) for n in runs if "_Anchor" in n and n.replace("_Anchor", "") in runs]
if pairs:
    print("\nratio to the anchor (time / anchor time; below 1 is faster than the anchor;")
    print("with repetitions: the ratio of the medians, and the range of the repetitions' ratios in turn):")
for anchor, own in sorted(pairs, key=lambda p: p[1]):
    mine, theirs = runs[own], runs[anchor]
    ratio = statistics.median(mine) / statistics.median(theirs)
    line = f"  {own:60s} {ratio:8.3g}"
    if len(mine) > 1 and len(mine) == len(theirs):
        each = [m / t for m, t in zip(mine, theirs)]
        line += f"   ({min(each):.3g} - {max(each):.3g})"
    print(line)
PY
) || true
[ "$code" -eq 0 ] || echo "The benchmark program failed (exit code $code)." >&2
exit "$code"
