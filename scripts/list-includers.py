#!/usr/bin/env python3
"""Lists the sources that include a header, directly or through other headers of the tree.

Usage: list-includers.py TOP HEADER FOLDER...
HEADER is relative to TOP/src (as the code includes it); the sources are the .cpp files under the
FOLDERs (relative to TOP). Quoted includes resolve against the including file's folder, then src/
and tests/, as the build's include paths do. Prints one absolute path a line.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def main():
    top, header, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
    target = os.path.join(top, "src", header)
    search = [os.path.join(top, "src"), os.path.join(top, "tests")]
    known = {}

    def includes(path):
        with open(path, errors="replace") as f:
            names = INCLUDE.findall(f.read())
        for name in names:
            for base in [os.path.dirname(path)] + search:
                candidate = os.path.normpath(os.path.join(base, name))
                if os.path.isfile(candidate):
                    yield candidate
                    break

    def reaches(path, seen):
        if path in known:
            return known[path]
        seen.add(path)
        found = any(child == target or (child not in seen and reaches(child, seen)) for child in includes(path))
        known[path] = found
        return found

    for folder in folders:
        for root, _, files in os.walk(os.path.join(top, folder)):
            for name in sorted(files):
                path = os.path.join(root, name)
                if name.endswith(".cpp") and reaches(path, set()):
                    print(path)


if __name__ == "__main__":
    main()
