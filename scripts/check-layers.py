#!/usr/bin/env python3
"""Refuses what runs up the layer map of src/README.md.

The map is the table of that file whose rows start with a layer number; the
back-quoted names in a row are its folders under src/. A file belongs to the
nearest listed folder above it (src/media/rtp/x.cpp to "media", unless
"media/rtp" is listed itself). Refused, each with file and line:
  - an #include "..." of a folder in a higher layer;
  - an #include "..." of a folder the map does not list, and a source file in
    such a folder;
  - a deravud_library(...) line of CMakeLists.txt whose DEPS name a library of
    a higher layer (a library is named after its folder, "/" written "_").
Usage: check-layers.py [ROOT] (default: the repository of this script).
Exit status 0 when nothing is refused, 1 otherwise.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
LIBRARY = re.compile(r'^[ \t]*deravud_library\(\s*([^\s)]+)([^)]*)\)', re.M)


def read_map(readme):
    """Folder -> layer number, from the table rows of the map."""
    layers = {}
    with open(readme, encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if not line.lstrip().startswith("|") or len(cells) < 2:
                continue
            if not cells[0].isdigit():
                continue
            for folder in re.findall(r"`([a-z0-9_/]+)`", cells[1]):
                layers[folder] = int(cells[0])
    return layers


def folder_of(path, layers):
    """The nearest listed folder of a path relative to src/; None if none."""
    parts = path.split("/")[:-1]
    while parts:
        candidate = "/".join(parts)
        if candidate in layers:
            return candidate
        parts.pop()
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..")
    src = os.path.join(root, "src")
    readme = os.path.join(src, "README.md")
    layers = read_map(readme)
    if not layers:
        print(f"{readme}: no layer map found (rows '| N | `folder` ... |')")
        return 1
    faults = []
    for dirpath, dirnames, names in os.walk(src):
        dirnames.sort()
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            shown = "src/" + rel
            own = folder_of(rel, layers)
            if own is None:
                faults.append(f"{shown}:1: folder not in the layer map "
                              f"of src/README.md")
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    target = folder_of(m.group(1), layers)
                    if target is None:
                        faults.append(f'{shown}:{number}: "{m.group(1)}" lies '
                                      f"in no folder of the layer map")
                    elif layers[target] > layers[own]:
                        faults.append(
                            f'{shown}:{number}: upward include of '
                            f'"{m.group(1)}": {own} (layer {layers[own]}) '
                            f"may not use {target} (layer {layers[target]})")
    cmake = os.path.join(root, "CMakeLists.txt")
    if os.path.exists(cmake):
        by_library = {f.replace("/", "_"): f for f in layers}
        with open(cmake, encoding="utf-8") as f:
            text = f.read()
        for m in LIBRARY.finditer(text):
            number = text.count("\n", 0, m.start()) + 1
            own = m.group(1) if m.group(1) in layers else by_library.get(
                m.group(1))
            words = m.group(2).split()
            if own is None:
                faults.append(f"CMakeLists.txt:{number}: library {m.group(1)} "
                              f"is no folder of the layer map")
                continue
            deps = words[words.index("DEPS") + 1:] if "DEPS" in words else []
            for dep in deps:
                target = by_library.get(dep)
                if target is not None and layers[target] > layers[own]:
                    faults.append(
                        f"CMakeLists.txt:{number}: {m.group(1)} (layer "
                        f"{layers[own]}) may not link {dep} "
                        f"(layer {layers[target]})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layer fault(s); the map is src/README.md")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
