#!/usr/bin/env bash
# Layer check: fails on an include that reaches a higher tier or a higher level of the subsystem tier,
# on an outside area including a script-core header other than its face, and on a function declared in
# a lower level's header but defined in a higher level's source (a call up the ladder).
#
# Tiers, lowest first: ground, script core, asset models, runner core, subsystems, shell; the subsystem
# tier has its own levels (see the README's Layout). Each folder belongs to one level (LEVEL_FOLDERS) and a
# source in a folder it does not list is refused. A file may include its own level and lower ones;
# outside the script core, Files/Code/ is reached only through its faces (Script.h for built-ins,
# ScriptHost.h for the runner and the shell, ScriptDebug.h for the debugger). Each rule has its
# baseline of remaining exceptions (BASELINES below); a baseline only shrinks: an exception that no
# longer occurs must be removed from it. --write-baseline rewrites all three from the tree; --report
# also prints the layout's figures (files placed by file rows, the largest include-and-call circles).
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
    ("TABLES", "program tables", "subsystems"),
    ("SHELL", "shell", "shell"),
]
globals().update({constant: level for level, (constant, _, _) in enumerate(LEVELS)})
NAMES = [name for _, name, _ in LEVELS]
TIER = [tier for _, _, tier in LEVELS]

# Folder rows only: each row names a folder (ending in "/") and places the sources in it and in its
# subfolders without a row of their own (the longest row wins). A source under no row is refused.
LEVEL_FOLDERS = [
    ("Platform/", GROUND), ("Files/Platform/", GROUND), ("Files/Support/", GROUND), ("Flex/", GROUND),
    ("Files/Animation/Runtime/", GROUND),
    # The rollback session core: back ends, frame sync, input records, log and assertions.
    ("multiplayer/lib/", GROUND),
    # The physics particles' solver over the physics library (its memory and checks through hooks).
    ("PhysicsParticles/", GROUND),
    # The audio library stands apart (see KVAL below); the call ladder counts it with the ground.
    ("KVAL/", GROUND),
    ("Files/Code/", CORE), ("Files/Script/", CORE), ("Files/Extension/", CORE),
    ("Files/AssetModel/", MODEL),
    ("Files/Run/", RUNNER), ("Files/Runner/", RUNNER), ("Files/Room/", RUNNER), ("Files/Object/", RUNNER),
    ("Files/Tags/", RUNNER), ("Files/Option/", RUNNER), ("Files/Language/", RUNNER),
    # The file layer: the runner core reads its data file, options and INI files through it.
    ("Files/Base/", RUNNER),
    ("Files/Buffer/", BYTES),
    ("Files/DS/", CONTAINERS), ("Files/IO/Json/", CONTAINERS), ("Files/Motion/", CONTAINERS),
    ("Files/Networking/", EVENTS), ("Files/Debug/", EVENTS),
    ("Files/Graphics_API/", DEVICE), ("Files/Graphics/Device/", DEVICE), ("Files/Graphics/Win32/", DEVICE),
    # The window's state, pointer positions and the mouse lock: the window moves and hides the cursor.
    ("Files/IO/Window/", DEVICE), ("Files/Shader/", DEVICE),
    ("Files/Graphics/", DRAWING),
    ("Files/Sprite/", ASSETS), ("Files/Animation/", ASSETS), ("Files/Font/", ASSETS), ("Files/Background/", ASSETS),
    ("Files/Path/", ASSETS), ("Files/Particle/", ASSETS), ("Files/Sequence/", ASSETS), ("Files/Sound/", ASSETS),
    ("Files/Video/", ASSETS),
    # Layer effects draw layers through their filters; sequences play on the layers' elements.
    ("Files/Layer/", LAYERS), ("Files/Sequence/Play/", LAYERS),
    ("Files/IO/", INPUT),
    ("Files/GameSave/", SAVES),
    # A family's table sits beside its bodies, in Files/Builtins/ or in a subsystem's Builtins/ folder.
    ("Files/Builtins/", FAMILIES), ("Files/BuiltinVariables/", FAMILIES), ("Files/Buffer/Builtins/", FAMILIES),
    ("Files/DS/Builtins/", FAMILIES), ("Files/Networking/Builtins/", FAMILIES), ("Files/Shader/Builtins/", FAMILIES),
    ("Files/Particle/Builtins/", FAMILIES), ("Files/Layer/Builtins/", FAMILIES), ("Files/IO/Builtins/", FAMILIES),
    ("UILayers/", FAMILIES), ("multiplayer/", FAMILIES), ("wallpaper/", FAMILIES),
    # The debug overlay's library half: its windows read audio, flex panels, sprites and pads.
    ("Files/Debug/Overlay/", FAMILIES),
    # The program's tables name every subsystem: the families' fixed order and the data file's chunk table.
    ("Files/Tables/", TABLES),
    ("Win32/", SHELL), ("game/", SHELL),
]
# The instance class split: CInstance is declared in the script core (CInstance.h, with its record and
# the id table) and its game-logic methods (object binding, activation, motion, collision, bounding
# boxes) are defined in the runner core's instance folder, which may include the instance headers.
SPLIT_HEADER = "Files/Code/Instance/CInstance.h"
SPLIT_CLASS = "CInstance::"
SPLIT_CORE = "Files/Code/Instance/"
SPLIT_RUNNER = "Files/Run/Instance/"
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
SEALED = {"Flex/": ("Flex/", "Platform/MemoryManager.h"), "Files/Animation/Runtime/": ("Files/Animation/Runtime/",),
          "multiplayer/lib/": ("multiplayer/lib/", "Platform/", "Files/Platform/", "Files/Support/"),
          "PhysicsParticles/": ("PhysicsParticles/",)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".h", ".cpp", ".c", ".hpp")

BASELINES = {
    "tiers": ("layers-baseline.txt", "Include edges across tiers or past the face the layer check still allows"),
    "order": ("layers-order-baseline.txt", "Include edges up the subsystem tier's levels the layer check still allows"),
    "calls": ("layers-calls-baseline.txt", "Functions declared in a lower level's header and defined in a higher level's source"),
}


def folder_row(path):
    """The longest LEVEL_FOLDERS row holding path, or None."""
    rows = [row for row in LEVEL_FOLDERS if path.startswith(row[0])]
    return max(rows, key=lambda row: len(row[0])) if rows else None


def level(path):
    return folder_row(path)[1]


def placement_errors(sources):
    """Rows that are not folders or hold no source, and sources under no row."""
    errors = ["layer check: LEVEL_FOLDERS row %s is not a folder: a row names a folder, ending in \"/\"" % row
              for row, _ in LEVEL_FOLDERS if not row.endswith("/")]
    errors += ["layer check: LEVEL_FOLDERS row %s holds no source: remove it" % row
               for row, _ in LEVEL_FOLDERS if not any(s.startswith(row) for s in sources)]
    errors += ["layer check: src/%s is in no level: list its folder in LEVEL_FOLDERS" % s
               for s in sources if folder_row(s) is None]
    return errors


def area(path):
    return os.path.dirname(path)


def in_instance_split(source, target):
    """Whether source is a runner-core file of the instance class split reaching the class's core headers."""
    return source.startswith(SPLIT_RUNNER) and target.startswith(SPLIT_CORE)


def is_split_method(name, header, source):
    """Whether a definition is a method of the instance class split, defined on the runner-core side."""
    return header == SPLIT_HEADER and name.startswith(SPLIT_CLASS) and in_instance_split(source, header)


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
    # Outside the script core, its headers are reached through the face (the runner-core half of the
    # instance class split may still use the instance headers).
    if (high == CORE and low != CORE and target.startswith("Files/Code/")
            and target not in FACES and not in_instance_split(source, target)):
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


def read_includes(sources):
    """The files under src/ each source includes."""
    includes = {}
    for source in sources:
        with open(os.path.join(src, source), encoding="utf-8", errors="replace") as f:
            targets = (m.group(1) for m in map(INCLUDE.match, f) if m)
            includes[source] = [t for t in targets if os.path.exists(os.path.join(src, t))]
    return includes


def read_definitions():
    """(name, header, source) of each function declared in a header and defined, not file-local, in a source."""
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
    return [(name, header, source) for name, sources in defined.items()
            for source in sources for header in declared.get(name, ())]


def include_edges(found, includes):
    for source, targets in includes.items():
        for target in targets:
            why = include_violation(source, target)
            if why:
                found[why[0]]["%s -> %s" % (source, target)] = why[1]


def call_edges(found, definitions):
    for name, header, source in definitions:
        if header in SEAMS or is_split_method(name, header, source) or level(source) <= level(header):
            continue
        found["calls"]["%s: %s -> %s" % (header, name, source)] = "called up (%s -> %s)" % (
            NAMES[level(header)], NAMES[level(source)])


def largest_circle(edges):
    """The largest strongly connected set of nodes of a graph {node: successors} (iterative Tarjan)."""
    index, low, stack, on_stack, best = {}, {}, [], set(), []
    for root in list(edges):
        if root in index:
            continue
        index[root] = low[root] = len(index)
        stack.append(root)
        on_stack.add(root)
        work = [(root, iter(edges.get(root, ())))]
        while work:
            node, successors = work[-1]
            nxt = next(successors, None)
            if nxt is not None:
                if nxt not in index:
                    index[nxt] = low[nxt] = len(index)
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(edges.get(nxt, ()))))
                elif nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                circle = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    circle.append(member)
                    if member == node:
                        break
                best = max(best, circle, key=len)
    return sorted(best)


def report(sources, includes, definitions):
    """The layout's figures: files placed by file rows and the largest circles of includes and calls."""
    by_file = collections.defaultdict(set)
    for source, targets in includes.items():
        by_file[source].update(targets)
    # A header leads to the sources that define what it declares; the seams and the instance class
    # split are declared ways up, not knots.
    for name, header, source in definitions:
        if not (header in SEAMS or is_split_method(name, header, source)):
            by_file[header].add(source)
    by_folder = collections.defaultdict(set)
    for node, targets in list(by_file.items()):
        by_folder[area(node)].update(area(t) for t in targets if area(t) != area(node))
    file_rows = sum(1 for s in sources if not folder_row(s)[0].endswith("/"))
    files, folders = largest_circle(by_file), largest_circle(by_folder)
    print("layer check report:")
    print("  files placed by file rows: %d" % file_rows)
    print("  largest include-and-call circle by file: %d files" % len(files))
    for tier in sorted(set(TIER), key=TIER.index):
        inside = {n: {t for t in ts if TIER[level(t)] == tier} for n, ts in by_file.items() if TIER[level(n)] == tier}
        print("    in the %s: %d files" % (tier, len(largest_circle(inside))))
    print("  largest include-and-call circle by folder: %d folders: %s" % (len(folders), " ".join(folders)))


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


def plain_asserts_absent():
    """Refuses assert( under src/: the build defines NDEBUG, so it never runs (static_assert stays)."""
    plain = re.compile(r"(?<![A-Za-z0-9_])assert\s*\(")
    clean = True
    for source in source_files():
        with open(os.path.join(src, source), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                if plain.search(line.split("//", 1)[0]):
                    print("layer check: src/%s:%d: plain assert( never runs in this build; use SUPPORT_ASSERT "
                          "(KVAL_ASSERT in the audio library)" % (source, number))
                    clean = False
    return clean


sources = list(source_files())
errors = placement_errors(sources)
for error in errors:
    print(error)
if errors:
    sys.exit(1)
includes, definitions = read_includes(sources), read_definitions()
if "--report" in sys.argv[2:]:
    report(sources, includes, definitions)
found = {rule: {} for rule in BASELINES}
include_edges(found, includes)
call_edges(found, definitions)
results = [check(rule, found[rule]) for rule in BASELINES]
results.append(plain_asserts_absent())
if not all(results):
    sys.exit(1)
if not write_baseline:
    print("layer check: clean (%s)" % ", ".join("%d %s exceptions" % (len(found[r]), r) for r in BASELINES))
PYEOF
