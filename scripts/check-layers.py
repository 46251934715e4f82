#!/usr/bin/env python3
"""Refuses what runs up or sideways in the layer map of src/README.md.

The map is the table of that file whose rows start with a layer: a number
with an optional sub-layer letter ("3", "5a", "5b"), lower first. The
back-quoted names in a row are its folders under src/, each a library of its
own. A file belongs to the nearest listed folder above it (src/media/rtp/x.cpp
to "media", unless "media/rtp" is listed itself). A row whose layer ends in
"*" ("6*") is a knot not yet untied: includes and DEPS among its own folders
are let through, and so is a DEPS cycle inside it.
Refused, each with file and line:
  - an #include "..." of another library that is not at a lower layer;
  - an #include "..." without "/" of a header that is not in the including
    file's own folder;
  - an #include "..." of a folder the map does not list, and a source file in
    such a folder;
  - an #include <...> of a header of src/ (every library has src/ on its
    include path, so the brackets would slip past the checks above);
  - an include path with a ".." in it;
  - a deravud_library(...) line of CMakeLists.txt whose DEPS name a library
    that is not at a lower layer (a library is named after its folder, "/"
    written "_"), and every cycle of the DEPS graph;
  - a target_link_libraries(...) or add_dependencies(...) line of
    CMakeLists.txt that makes a library of the map use itself or a library
    that is not at a lower layer.
Usage: check-layers.py [--components] [ROOT] (default: the repository of
this script). --components prints the strongly connected components of more
than one library in the include graph of src/ (one line each, "none" when
there are none) and refuses nothing.
Exit status 0 when nothing is refused, 1 otherwise.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLE_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
LINK = re.compile(r"^[ \t]*(target_link_libraries|add_dependencies)\(\s*"
                  r"([^\s)]+)([^)]*)\)", re.M)
LINK_WORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC",
              "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES"}
LIBRARY = re.compile(r'^[ \t]*deravud_library\(\s*([^\s)]+)([^)]*)\)', re.M)
LAYER = re.compile(r"^(\d+)([a-z]?)(\*?)$")


class layer_map:
    """Folder -> (layer key, layer text, knot row number) from the map."""

    def __init__(self, readme):
        self.layer = {}  # folder -> (number, letter)
        self.text = {}  # folder -> layer as written, without "*"
        self.knot = {}  # folder -> row number, for the folders of knot rows
        with open(readme, encoding="utf-8") as f:
            for row, line in enumerate(f, 1):
                if not line.lstrip().startswith("|"):
                    continue
                cells = [c.strip() for c in line.strip().strip("|").split("|")]
                m = LAYER.match(cells[0]) if len(cells) >= 2 else None
                if not m:
                    continue
                for folder in re.findall(r"`([a-z0-9_/]+)`", cells[1]):
                    self.layer[folder] = (int(m.group(1)), m.group(2))
                    self.text[folder] = m.group(1) + m.group(2)
                    if m.group(3):
                        self.knot[folder] = row

    def folder_of(self, path):
        """The nearest listed folder of a path relative to src/; None if
        none."""
        parts = path.split("/")[:-1]
        while parts:
            candidate = "/".join(parts)
            if candidate in self.layer:
                return candidate
            parts.pop()
        return None

    def may_use(self, own, target):
        """Whether library own may include or link library target."""
        if own == target or self.layer[target] < self.layer[own]:
            return True
        return own in self.knot and self.knot.get(target) == self.knot[own]

    def named(self, folder):
        return f"{folder} (layer {self.text[folder]})"


def components(graph):
    """Strongly connected components of a graph {node: set of nodes}
    (Tarjan, iterative), each as a sorted list, in a stable order."""
    index, low, on_stack, stack, out = {}, {}, set(), [], []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in graph:
                    continue
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                out.append(sorted(component))
    return sorted(out)


def cyclic(component, graph):
    """Whether a component holds a cycle (more than one node, or a node that
    names itself)."""
    return len(component) > 1 or component[0] in graph[component[0]]


def check_sources(src, layers, faults, include_graph):
    for dirpath, dirnames, names in os.walk(src):
        dirnames.sort()
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            shown = "src/" + rel
            own = layers.folder_of(rel)
            if own is None:
                faults.append(f"{shown}:1: folder not in the layer map "
                              f"of src/README.md")
                continue
            include_graph.setdefault(own, set())
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    angle = ANGLE_INCLUDE.match(line)
                    m = INCLUDE.match(line) or angle
                    if not m:
                        continue
                    header = m.group(1)
                    if ".." in header.split("/"):
                        faults.append(f"{shown}:{number}: include path "
                                      f'"{header}" climbs with "..": write '
                                      f"it from src/")
                        continue
                    if angle:
                        if layers.folder_of(header) is not None or \
                                os.path.exists(os.path.join(src, header)):
                            faults.append(
                                f"{shown}:{number}: <{header}> is a header "
                                f'of src/: write "{header}"')
                        continue
                    if "/" not in header:
                        if not os.path.exists(os.path.join(dirpath, header)):
                            faults.append(
                                f'{shown}:{number}: "{header}" without its '
                                f"folder: it is not in {os.path.dirname(rel)}"
                                f'/; write "folder/{header}"')
                        continue
                    target = layers.folder_of(header)
                    if target is None:
                        faults.append(f'{shown}:{number}: "{header}" lies '
                                      f"in no folder of the layer map")
                        continue
                    if target != own:
                        include_graph[own].add(target)
                    if not layers.may_use(own, target):
                        faults.append(
                            f'{shown}:{number}: include of "{header}": '
                            f"{layers.named(own)} may not use "
                            f"{layers.named(target)}")


def check_cmake(cmake, layers, faults):
    by_library = {f.replace("/", "_"): f for f in layers.layer}
    with open(cmake, encoding="utf-8") as f:
        text = f.read()
    graph, lines = {}, {}
    for m in LIBRARY.finditer(text):
        number = text.count("\n", 0, m.start()) + 1
        own = m.group(1) if m.group(1) in layers.layer else by_library.get(
            m.group(1))
        words = m.group(2).split()
        if own is None:
            faults.append(f"CMakeLists.txt:{number}: library {m.group(1)} "
                          f"is no folder of the layer map")
            continue
        lines[own] = number
        deps = words[words.index("DEPS") + 1:] if "DEPS" in words else []
        graph.setdefault(own, set())
        for dep in deps:
            target = by_library.get(dep)
            if target is None:
                continue
            graph[own].add(target)
            if not layers.may_use(own, target):
                faults.append(
                    f"CMakeLists.txt:{number}: {m.group(1)} "
                    f"({'layer ' + layers.text[own]}) may not link {dep} "
                    f"(layer {layers.text[target]})")
    check_links(text, layers, by_library, faults)
    for component in components(graph):
        if not cyclic(component, graph):
            continue
        rows = {layers.knot.get(f) for f in component}
        if len(rows) == 1 and None not in rows:
            continue  # inside one knot row
        names = " -> ".join(f.replace("/", "_") for f in component)
        for folder in component:
            faults.append(f"CMakeLists.txt:{lines[folder]}: "
                          f"{folder.replace('/', '_')} is in a DEPS cycle: "
                          f"{names}")


def check_links(text, layers, by_library, faults):
    """Refuses target_link_libraries and add_dependencies lines that make a
    library of the map use itself or one that is not at a lower layer."""
    for m in LINK.finditer(text):
        own = by_library.get(m.group(2))
        if own is None:
            continue  # not a library of the map (a program, a test)
        number = text.count("\n", 0, m.start()) + 1
        for word in m.group(3).split():
            target = by_library.get(word)
            if word in LINK_WORDS or target is None:
                continue
            if target == own or not layers.may_use(own, target):
                faults.append(
                    f"CMakeLists.txt:{number}: {m.group(1)}: {m.group(2)} "
                    f"(layer {layers.text[own]}) may not link {word} "
                    f"(layer {layers.text[target]})")


def main():
    args = sys.argv[1:]
    show_components = "--components" in args
    args = [a for a in args if a != "--components"]
    root = args[0] if args else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..")
    src = os.path.join(root, "src")
    readme = os.path.join(src, "README.md")
    layers = layer_map(readme)
    if not layers.layer:
        print(f"{readme}: no layer map found (rows '| N | `folder` ... |')")
        return 1
    faults, include_graph = [], {}
    check_sources(src, layers, faults, include_graph)
    if show_components:
        knots = [c for c in components(include_graph)
                 if cyclic(c, include_graph)]
        for c in knots:
            print(f"{len(c)} libraries: {' '.join(c)}")
        if not knots:
            print("none")
        return 0
    cmake = os.path.join(root, "CMakeLists.txt")
    if os.path.exists(cmake):
        check_cmake(cmake, layers, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layer fault(s); the map is src/README.md")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
