#!/usr/bin/env bash
# Layer check: fails on an include that reaches a higher tier, or on an outside area including a
# script-core header other than its face; scripts/layers-baseline.txt lists the remaining exceptions.
#
# Tiers, lowest first: ground, script core, asset models, runner core, subsystems, shell (see the
# README's Layout).
# A file may include its own tier and lower ones; outside the script core, Files/Code/ is reached only
# through the face Files/Code/Script.h. Every baseline line is "including file -> included file";
# the baseline only shrinks: an exception that no longer occurs must be removed from it.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exec python3 - "$top" "$@" <<'EOF'
import os, re, sys

top = sys.argv[1]
src = os.path.join(top, "src")
baseline_path = os.path.join(top, "scripts", "layers-baseline.txt")
write_baseline = "--write-baseline" in sys.argv[2:]

GROUND, CORE, MODEL, RUNNER, SUBSYSTEM, SHELL = range(6)
NAMES = ["ground", "script core", "asset models", "runner core", "subsystems", "shell"]
# Longest prefix wins; anything else under src/ is a subsystem.
PREFIXES = [
    ("Platform/", GROUND), ("Files/Platform/", GROUND), ("Files/Support/", GROUND),
    ("Files/Code/", CORE), ("Files/Script/", CORE), ("Files/Extension/", CORE),
    ("Files/AssetModel/", MODEL),
    ("Files/Run/", RUNNER), ("Files/Runner/", RUNNER), ("Files/Room/", RUNNER), ("Files/Object/", RUNNER),
    ("Files/Tags/", RUNNER), ("Files/Option/", RUNNER), ("Files/Language/", RUNNER),
    ("Win32/", SHELL), ("game/", SHELL),
]
# The game-logic files of Files/Code/Instance/ (object binding, activation, physics, motion, collision,
# bounding boxes): runner core. The instance as a collected object (CInstance.h, its record, the id
# table) stays in the script core.
RUNNER_FILES = re.compile(r"^Files/Code/Instance/(CInstance|CInstanceMotion|CInstanceCollision|CInstanceBoundingBox"
                          r"|RotatedBox)\.cpp$|^Files/Code/Instance/RotatedBox\.h$")
# What code outside the script core may include of Files/Code/: the faces for built-ins, the host and the debugger.
FACES = {"Files/Code/Script.h", "Files/Code/ScriptHost.h", "Files/Code/ScriptDebug.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def tier(path):
    if RUNNER_FILES.match(path):
        return RUNNER
    best = (0, SUBSYSTEM)
    for prefix, level in PREFIXES:
        if path.startswith(prefix) and len(prefix) > best[0]:
            best = (len(prefix), level)
    return best[1]


def area(path):
    return os.path.dirname(path)


def violation(source, target):
    if not os.path.exists(os.path.join(src, target)):
        return None  # system or third-party header
    if tier(target) > tier(source):
        return "upward (%s -> %s)" % (NAMES[tier(source)], NAMES[tier(target)])
    # Outside the script core, its headers are reached through the face (the game-logic files of
    # Code/Instance/ may still use the instance headers beside them).
    if (tier(target) == CORE and tier(source) != CORE and target.startswith("Files/Code/")
            and target not in FACES and area(target) != area(source)):
        return "past the face"
    return None


found = {}
for root, _, files in os.walk(src):
    for name in sorted(files):
        if not name.endswith((".h", ".cpp", ".c", ".hpp")):
            continue
        source = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
        with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if m:
                    why = violation(source, m.group(1))
                    if why:
                        found["%s -> %s" % (source, m.group(1))] = why

if write_baseline:
    with open(baseline_path, "w") as f:
        f.write("# Include edges the layer check still allows (scripts/check-layers.sh). Only remove lines.\n")
        for edge in sorted(found):
            f.write(edge + "\n")
    print("wrote %d edges to %s" % (len(found), baseline_path))
    sys.exit(0)

baseline = set()
if os.path.exists(baseline_path):
    with open(baseline_path) as f:
        baseline = {l.strip() for l in f if l.strip() and not l.startswith("#")}

# The baseline only shrinks: a line that main's baseline does not hold is refused (skipped where
# there is no main branch to compare with).
grown = []
try:
    import subprocess
    main_text = subprocess.run(["git", "-C", top, "show", "main:scripts/layers-baseline.txt"], check=True,
                               capture_output=True, text=True).stdout
    main_baseline = {l.strip() for l in main_text.splitlines() if l.strip() and not l.startswith("#")}
    grown = sorted(e for e in baseline if e not in main_baseline)
except (OSError, subprocess.CalledProcessError):
    pass
for edge in grown:
    print("layer check: the baseline only shrinks; fix this include instead of listing it: %s" % edge)

new = sorted(e for e in found if e not in baseline)
stale = sorted(e for e in baseline if e not in found)
for edge in new:
    print("layer check: %s: %s" % (found[edge], edge))
for edge in stale:
    print("layer check: no longer needed, remove it from scripts/layers-baseline.txt: %s" % edge)
if new or stale or grown:
    sys.exit(1)
print("layer check: clean (%d baseline exceptions)" % len(baseline))
EOF
