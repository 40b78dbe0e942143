#!/usr/bin/env python3
"""Fails when the headers of a library's folders include each other in a cycle.

Each folder of a library (its own headers, not its tests) is a node; a header that includes
a header of another folder of the same library is an edge. A cycle means the folders are
not layers, and one of them cannot be understood or built without the other.
"""
import os
import re
import sys

LIBRARIES = ["platform", "groundwork", "wirebus", "bedrock", "rulebook", "faceplate", "host", "tools"]
SKIP = {"tests", "fuzz", "smoke"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    return os.path.dirname(path)


def edges_of(root, library):
    edges = {}
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, library)):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP)
        for name in sorted(filenames):
            if not name.endswith(".h"):
                continue
            header = os.path.relpath(os.path.join(dirpath, name), root)
            source = folder_of(header)
            edges.setdefault(source, {})
            with open(os.path.join(root, header), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m or not m.group(1).startswith(library + "/"):
                        continue
                    # The export macro header at the library's root includes nothing.
                    if m.group(1) == f"{library}/{os.path.basename(m.group(1))}" and m.group(1).endswith("Export.h"):
                        continue
                    target = folder_of(m.group(1))
                    if target != source:
                        edges[source].setdefault(target, header + " -> " + m.group(1))
    return edges


def strongly_connected(edges):
    # Tarjan's algorithm, iterative so deep trees do not hit the recursion limit.
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]
    nodes = sorted(set(edges) | {t for targets in edges.values() for t in targets})
    for start in nodes:
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, {})))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))
    return result


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    failed = False
    for library in LIBRARIES:
        if not os.path.isdir(os.path.join(root, library)):
            print(f"check-folder-cycles: no folder {library}/", file=sys.stderr)
            failed = True
            continue
        edges = edges_of(root, library)
        for component in strongly_connected(edges):
            failed = True
            members = set(component)
            print(f"check-folder-cycles: {library}: folders in a cycle: {', '.join(component)}")
            for source in component:
                for target, example in sorted(edges.get(source, {}).items()):
                    if target in members:
                        print(f"    {example}")
    if failed:
        return 1
    print("check-folder-cycles: no include cycle between the folders of " + ", ".join(LIBRARIES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
