#!/usr/bin/env python3
"""Unity-batch clash check: fails when two sources of one batch define the same file-local name.

Usage: check-unity-clashes.py BATCHES STAMP
BATCHES holds "batch<TAB>source" lines (written by cmake/TandrelUnity.cmake). A file-local name is one
with internal linkage at file level: a static or anonymous-namespace function, variable, type or
enumerator, a namespace-scope const variable, a type defined in a source, or a macro a source defines.
In one batch such names clash: a redefinition fails the compile, but two functions with different
parameters would quietly become overloads, and a macro would rewrite the later files. On success the
STAMP file is touched.
"""
import collections
import json
import pathlib
import subprocess
import sys

# The built-in signature macro expands so that built-in bodies are seen as the functions they are.
BUILTIN_MACRO = "BUILTIN_FUNCTION(n)=void n(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)"
# Tags that never name something at file level.
SKIPPED_KINDS = {"local", "parameter", "member", "prototype", "externvar", "label", "namespace", "header"}
TYPE_KINDS = {"struct", "class", "enum", "typedef", "alias", "union"}


def read_batches(path):
    batches = collections.defaultdict(list)
    for line in pathlib.Path(path).read_text().splitlines():
        if line.strip():
            batch, source = line.split("\t", 1)
            batches[batch].append(source)
    return batches


def is_file_scope(scope):
    """True for the file's top level and its unnamed namespaces (but not what they nest in a type)."""
    return all(part.startswith("__anon") for part in scope.split("::")) if scope else True


def is_file_local(tag):
    kind, scope = tag["kind"], tag.get("scope", "")
    if kind in SKIPPED_KINDS:
        return False
    if kind == "macro":
        return True
    if kind == "enumerator":
        # Enumerators of an enum at file scope (a scoped enum's are kept apart by their enum's name,
        # which is checked itself).
        parent = scope.rsplit("::", 1)[0] if "::" in scope else ""
        return tag.get("scopeKind") == "enum" and is_file_scope(parent)
    if not is_file_scope(scope):
        return False
    if scope or tag.get("file") or kind in TYPE_KINDS:
        return True
    # A namespace-scope const variable has internal linkage.
    pattern = tag.get("pattern", "")
    return kind == "variable" and "extern " not in pattern and ("constexpr " in pattern or "const " in pattern)


def file_local_names(sources):
    names = collections.defaultdict(set)
    if not sources:
        return names
    tags = subprocess.run(["ctags", "-D", BUILTIN_MACRO, "--languages=C++", "--langmap=C++:+.cxx",
                           "--kinds-C++=+pe", "--fields=+KsZfE", "--extras=+F", "--output-format=json", "-f", "-",
                           *sorted(set(sources))], check=True, capture_output=True, text=True).stdout
    for line in tags.splitlines():
        tag = json.loads(line)
        if tag.get("_type") == "tag" and is_file_local(tag):
            names[tag["path"]].add(tag["name"])
    return names


def main():
    batches_path, stamp = sys.argv[1], sys.argv[2]
    batches = read_batches(batches_path)
    names = file_local_names([s for sources in batches.values() for s in sources])
    clashes = []
    for batch, sources in sorted(batches.items()):
        owners = collections.defaultdict(list)
        for source in sources:
            for name in names.get(source, ()):
                owners[name].append(source)
        clashes += ["%s: %s in %s" % (batch, name, ", ".join(files))
                    for name, files in sorted(owners.items()) if len(files) > 1]
    if clashes:
        print("unity clashes: file-local names defined twice in one batch; name each for what it does:")
        print("\n".join("  " + clash for clash in clashes))
        return 1
    pathlib.Path(stamp).touch()
    return 0


if __name__ == "__main__":
    sys.exit(main())
