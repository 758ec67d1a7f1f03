#!/usr/bin/env bash
# Layer check: fails on an include that reaches a higher tier or a higher level of the subsystem tier,
# on an outside area including a script-core header other than its face, and on a function declared in
# a lower level's header but defined in a higher level's source (a call up the ladder).
#
# Tiers, lowest first: ground, script core, asset models, runner core, subsystems, shell; the subsystem
# tier has its own levels (see the README's Layout). A file may include its own level and lower ones;
# outside the script core, Files/Code/ is reached only through its faces (Script.h for built-ins,
# ScriptHost.h for the runner and the shell, ScriptDebug.h for the debugger). Each rule has its
# baseline of remaining exceptions (BASELINES below); a baseline only shrinks: an exception that no
# longer occurs must be removed from it. --write-baseline rewrites all three from the tree.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Python and universal-ctags come with the project's packages.
"$top/scripts/setup-packages.sh"
command -v ctags >/dev/null || { echo "layer check: ctags is missing (scripts/setup.sh installs universal-ctags)" >&2; exit 1; }
exec python3 - "$top" "$@" <<'PYEOF'
import collections, json, os, re, subprocess, sys

top = sys.argv[1]
src = os.path.join(top, "src")
write_baseline = "--write-baseline" in sys.argv[2:]

# Levels, lowest first, each with its tier. A new level goes into this list at its place; everything
# below refers to levels by these constants only.
LEVELS = [
    ("GROUND", "ground", "ground"),
    ("CORE", "script core", "script core"),
    ("MODEL", "asset models", "asset models"),
    ("RUNNER", "runner core", "runner core"),
    ("BYTES", "bytes", "subsystems"),
    ("CONTAINERS", "containers", "subsystems"),
    ("EVENTS", "events and debugger", "subsystems"),
    ("DEVICE", "window and device", "subsystems"),
    ("DRAWING", "drawing", "subsystems"),
    ("ASSETS", "assets", "subsystems"),
    ("LAYERS", "layers and room drawing", "subsystems"),
    ("INPUT", "input", "subsystems"),
    ("SAVES", "saved games", "subsystems"),
    ("FAMILIES", "built-in families", "subsystems"),
    ("SHELL", "shell", "shell"),
]
globals().update({constant: level for level, (constant, _, _) in enumerate(LEVELS)})
NAMES = [name for _, name, _ in LEVELS]
TIER = [tier for _, _, tier in LEVELS]

# Longest prefix wins (a prefix may name a folder or a file stem); anything else under src/ is a
# built-in family.
PREFIXES = [
    ("Platform/", GROUND), ("Files/Platform/", GROUND), ("Files/Support/", GROUND), ("Flex/", GROUND),
    ("Files/Animation/Runtime/", GROUND),
    ("Files/Code/", CORE), ("Files/Script/", CORE), ("Files/Extension/", CORE),
    ("Files/AssetModel/", MODEL),
    ("Files/Run/", RUNNER), ("Files/Runner/", RUNNER), ("Files/Room/", RUNNER), ("Files/Object/", RUNNER),
    ("Files/Tags/", RUNNER), ("Files/Option/", RUNNER), ("Files/Language/", RUNNER),
    # The file layer: the runner core reads its data file, options and INI files through it.
    ("Files/IO/Win32/LoadSave.", RUNNER), ("Files/Base/IniFile.", RUNNER),
    ("Files/Buffer/", BYTES),
    ("Files/DS/", CONTAINERS), ("Files/IO/Json/", CONTAINERS), ("Files/Motion/", CONTAINERS),
    ("Files/Networking/", EVENTS), ("Files/Debug/", EVENTS),
    ("Files/Graphics_API/", DEVICE), ("Files/Buffer/VertexFormat.", DEVICE),
    ("Files/Graphics/DeviceStateCache.", DEVICE), ("Files/Graphics/RenderStateManager.", DEVICE),
    ("Files/Graphics/Win32/", DEVICE), ("Files/IO/WindowState.", DEVICE), ("Files/Shader/", DEVICE),
    # Pointer positions and the mouse lock: the window moves and hides the cursor with them.
    ("Files/IO/RawMouse.", DEVICE),
    # The overlay's screen-space drawing state sets the device's render states and matrices.
    ("Files/Debug/DebugDraw2D.", DEVICE),
    ("Files/Graphics/", DRAWING), ("Files/Buffer/VertexBuffer.", DRAWING), ("Files/Font/TextState.", DRAWING),
    ("Files/Layer/RoomViewDraw.", DRAWING),
    ("Files/Sprite/", ASSETS), ("Files/Animation/", ASSETS), ("Files/Font/", ASSETS), ("Files/Background/", ASSETS),
    ("Files/Path/", ASSETS),
    ("Files/Particle/", ASSETS), ("Files/Sequence/", ASSETS), ("Files/Sound/", ASSETS),
    ("Files/Layer/", LAYERS),
    # Layer effects draw layers through their filters: they sit with the layers, above surfaces and sprites.
    ("Files/Shader/Effect", LAYERS), ("Files/Shader/FilterHost.", LAYERS),
    ("Files/IO/", INPUT),
    ("Files/GameSave/", SAVES),
    # Asynchronous buffer saves and loads are the bodies of their built-ins with their requests; the
    # vertex registrars hold two families' tables.
    ("Files/Buffer/AsyncSaveLoad.", FAMILIES), ("Files/Buffer/Buffer_Vertex.", FAMILIES),
    ("Files/Function/", FAMILIES), ("Files/Variable/", FAMILIES), ("UILayers/", FAMILIES), ("multiplayer/", FAMILIES), ("wallpaper/", FAMILIES),
    ("Win32/", SHELL), ("game/", SHELL),
    # The audio library stands apart (see KVAL below); the call ladder counts it with the ground.
    ("KVAL/", GROUND),
]
# A family's table sits beside its bodies: these files of any subsystem folder are the top level.
FAMILY_FILES = re.compile(r"(Builtins|Functions|BuiltinFrame)\.(h|cpp)$")
# The game-logic files of Files/Code/Instance/ (object binding, activation, physics, motion, collision,
# bounding boxes): runner core. The instance as a collected object (CInstance.h, its record, the id
# table) stays in the script core.
RUNNER_FILES = re.compile(r"^Files/Code/Instance/(CInstance|CInstanceMotion|CInstanceCollision|CInstanceBoundingBox"
                          r"|RotatedBox)\.cpp$|^Files/Code/Instance/RotatedBox\.h$")
# What code outside the script core may include of Files/Code/: the faces for built-ins, the host and the debugger.
FACES = {"Files/Code/Script.h", "Files/Code/ScriptHost.h", "Files/Code/ScriptDebug.h"}
HOST_FACE = "Files/Code/ScriptHost.h"
BUILTIN_MACRO = "BUILTIN_FUNCTION(n)=void n(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)"
# The audio library includes nothing of src/ outside itself, and only the sound code reaches it, through its face.
KVAL_ROOT = "KVAL/"
KVAL_FACE = "KVAL/src/KVAL.h"
KVAL_USERS = "Files/Sound/"
# Headers a lower tier declares for the tiers above to implement (its only ways up).
SEAMS = {"Files/Code/Instance/InstanceTargets.h", "Files/Code/VM/DebuggerLink.h",
         "Files/Animation/Runtime/SkeletonRuntimeHost.h"}
# Self-contained libraries of the ground tier (replaceable by the real one): they reach only these headers.
SEALED = {"Flex/": ("Flex/", "Platform/MemoryManager.h"), "Files/Animation/Runtime/": ("Files/Animation/Runtime/",)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".h", ".cpp", ".c", ".hpp")

BASELINES = {
    "tiers": ("layers-baseline.txt", "Include edges across tiers or past the face the layer check still allows"),
    "order": ("layers-order-baseline.txt", "Include edges up the subsystem tier's levels the layer check still allows"),
    "calls": ("layers-calls-baseline.txt", "Functions declared in a lower level's header and defined in a higher level's source"),
}


def level(path):
    if RUNNER_FILES.match(path):
        return RUNNER
    best = (0, FAMILIES)
    for prefix, lv in PREFIXES:
        if path.startswith(prefix) and len(prefix) > best[0]:
            best = (len(prefix), lv)
    if TIER[best[1]] == "subsystems" and FAMILY_FILES.search(path):
        return FAMILIES
    return best[1]


def area(path):
    return os.path.dirname(path)


def include_violation(source, target):
    """(rule, reason) for an include that breaks the layering, else None."""
    if not os.path.exists(os.path.join(src, target)):
        return None  # system or third-party header
    for prefix, allowed in SEALED.items():
        if source.startswith(prefix) and not target.startswith(allowed):
            return "tiers", "outside its self-contained library"
    if source.startswith(KVAL_ROOT) != target.startswith(KVAL_ROOT):
        if source.startswith(KVAL_ROOT):
            return "tiers", "the audio library includes only itself"
        if not (source.startswith(KVAL_USERS) and target == KVAL_FACE):
            return "tiers", "the audio library is reached only by the sound code, through its face"
        return None
    low, high = level(source), level(target)
    if high > low:
        rule = "order" if TIER[low] == TIER[high] else "tiers"
        return rule, "upward (%s -> %s)" % (NAMES[low], NAMES[high])
    # Outside the script core, its headers are reached through the face (the game-logic files of
    # Code/Instance/ may still use the instance headers beside them).
    if (high == CORE and low != CORE and target.startswith("Files/Code/")
            and target not in FACES and area(target) != area(source)):
        return "tiers", "past the face"
    # The host face serves the runner core and the shell only; built-ins and subsystems use Script.h.
    if target == HOST_FACE and TIER[low] not in ("runner core", "shell") and high != low:
        return "tiers", "host face outside the runner core and the shell"
    return None


def source_files():
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if name.endswith(SOURCES):
                yield os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")


def include_edges(found):
    for source in source_files():
        with open(os.path.join(src, source), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                why = m and include_violation(source, m.group(1))
                if why:
                    found[why[0]]["%s -> %s" % (source, m.group(1))] = why[1]


def call_edges(found):
    """Declarations in headers against external definitions in sources, by scope-qualified name."""
    # The built-in signature macro expands so that its declarations and bodies are seen as functions.
    tags = subprocess.run(["ctags", "-R", "-D", BUILTIN_MACRO, "--languages=C++", "--langmap=C++:+.h", "--kinds-C++=+p",
                           "--fields=+KsZf", "--extras=-F", "--output-format=json", "-f", "-", "."],
                          cwd=src, check=True, capture_output=True, text=True).stdout
    declared, defined = collections.defaultdict(set), collections.defaultdict(set)
    for line in tags.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag":
            continue
        name = tag["scope"] + "::" + tag["name"] if tag.get("scope") else tag["name"]
        if tag["kind"] == "prototype" and tag["path"].endswith((".h", ".hpp")):
            declared[name].add(tag["path"])
        elif tag["kind"] == "function" and tag["path"].endswith((".cpp", ".c")) and not tag.get("file"):
            defined[name].add(tag["path"])
    for name, sources in defined.items():
        for source in sources:
            for header in declared.get(name, ()):
                if header in SEAMS or area(header) == area(source) or level(source) <= level(header):
                    continue
                found["calls"]["%s: %s -> %s" % (header, name, source)] = "called up (%s -> %s)" % (
                    NAMES[level(header)], NAMES[level(source)])


def read_lines(text):
    return {l.strip() for l in text.splitlines() if l.strip() and not l.startswith("#")}


def check(rule, found):
    """Compares one rule's findings with its baseline; returns whether they match."""
    file_name, title = BASELINES[rule]
    path = os.path.join(top, "scripts", file_name)
    if write_baseline:
        with open(path, "w") as f:
            f.write("# %s (scripts/check-layers.sh). Only remove lines.\n" % title)
            for edge in sorted(found):
                f.write(edge + "\n")
        print("wrote %d %s exceptions to %s" % (len(found), rule, path))
        return True
    baseline = set()
    if os.path.exists(path):
        with open(path) as f:
            baseline = read_lines(f.read())
    # The baseline only shrinks: a line that main's baseline does not hold is refused (skipped where
    # there is no main branch, or no such baseline on it, to compare with).
    grown = []
    try:
        main_text = subprocess.run(["git", "-C", top, "show", "main:scripts/" + file_name], check=True,
                                   capture_output=True, text=True).stdout
        grown = sorted(e for e in baseline if e not in read_lines(main_text))
    except (OSError, subprocess.CalledProcessError):
        pass
    for edge in grown:
        print("layer check: the baseline only shrinks; fix this instead of listing it: %s" % edge)
    new = sorted(e for e in found if e not in baseline)
    stale = sorted(e for e in baseline if e not in found)
    for edge in new:
        print("layer check: %s: %s" % (found[edge], edge))
    for edge in stale:
        print("layer check: no longer needed, remove it from scripts/%s: %s" % (file_name, edge))
    return not (new or stale or grown)


found = {rule: {} for rule in BASELINES}
include_edges(found)
call_edges(found)
results = [check(rule, found[rule]) for rule in BASELINES]
if not all(results):
    sys.exit(1)
if not write_baseline:
    print("layer check: clean (%s)" % ", ".join("%d %s exceptions" % (len(found[r]), r) for r in BASELINES))
PYEOF
