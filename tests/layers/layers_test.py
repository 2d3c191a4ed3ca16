#!/usr/bin/env python3
"""The layer map of CONTRIBUTING.md, held against the sources: every #include "folder/..." of a
source file must name its own folder or one that the map lets its folder include. A folder of C++
sources that the map does not list fails too, so a new folder gets its row before its first file."""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".cpp", ".c", ".h.in", ".cpp.in")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/', re.MULTILINE)
ROW = re.compile(r"^\|\s*`([a-z0-9_]+)/`\s*\|\s*(.*?)\s*\|\s*$")


def layer_map(contributing):
    """The rows of the table under "## Layers": folder -> the folders it may include, or None
    for a folder that may include any."""
    rows = {}
    in_section = False
    with open(contributing, encoding="utf-8") as page:
        for line in page:
            if line.startswith("## "):
                in_section = line.strip() == "## Layers"
                continue
            match = ROW.match(line) if in_section else None
            if not match:
                continue
            folder, allowed = match.groups()
            if allowed.strip() == "any":
                rows[folder] = None
            else:
                rows[folder] = set(re.findall(r"`([a-z0-9_]+)/`", allowed))
    return rows


def sources(root):
    """Each source file under root's top folders, with its top folder."""
    for top in sorted(os.listdir(root)):
        folder = os.path.join(root, top)
        if top.startswith(".") or top == "build" or not os.path.isdir(folder):
            continue
        for directory, names, files in os.walk(folder):
            names[:] = [n for n in names if not n.startswith(".") and n != "corpus"]
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield top, os.path.join(directory, name)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    rows = layer_map(os.path.join(root, "CONTRIBUTING.md"))
    if not rows:
        print("CONTRIBUTING.md has no layer map under \"## Layers\"")
        return 1
    faults = []
    for top, path in sources(root):
        relative = os.path.relpath(path, root)
        if top not in rows:
            faults.append("%s: its folder %s/ has no row in the layer map" % (relative, top))
            continue
        allowed = rows[top]
        if allowed is None:
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        for included in INCLUDE.findall(text):
            if included != top and included not in allowed and included in rows:
                faults.append("%s includes %s/, which %s/ may not include" % (relative, included, top))
    for fault in faults:
        print(fault)
    print("layers: %d fault(s)" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
