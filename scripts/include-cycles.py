#!/usr/bin/env python3
"""Looks for include cycles among the project's own files, and for includes
that go against the layers (LAYERS below: what each folder may include).

A header and the source file of the same name (Foo.h, Foo.cpp) count as one
unit, since the one is the other's implementation; a cycle between units
means neither can be read, built or moved without the other. Prints each
cycle and each include against the layers and exits 1, or prints the number
of units and exits 0.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SKIP = {"build", ".git"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
EXTS = (".h", ".hpp", ".cpp", ".cc", ".c")
# The layers of the program, lowest first, with the folders each may include
# besides its own. Tests, benchmarks, examples and fuzz targets may include any.
LAYERS = {
    "unicode": set(),
    "platform": {"unicode"},
    "controls": set(),
    "fs": {"platform", "unicode"},
    "host": {"controls", "platform", "unicode"},
    "gfx": {"platform", "unicode"},  # the drawing library kbt_draw
    "screen": {"gfx", "host", "controls", "platform", "unicode"},  # the screen layer kbt
    "filelist": {"screen", "gfx", "fs", "controls", "platform", "unicode"},
    "app": {"filelist", "screen", "gfx", "fs", "host", "controls", "platform", "unicode"},
}


def unit(path):
    return os.path.splitext(path)[0]


def main():
    files = []
    for dirpath, dirnames, filenames in os.walk(ROOT):
        dirnames[:] = [d for d in dirnames if d not in SKIP and not d.startswith("build")]
        for name in filenames:
            if name.endswith(EXTS):
                files.append(os.path.relpath(os.path.join(dirpath, name), ROOT))
    known = set(files)
    edges = {}
    against = []
    for f in files:
        with open(os.path.join(ROOT, f), encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        for inc in INCLUDE.findall(text):
            # Includes are written from the top of the tree, or next to the file.
            candidates = [inc, os.path.normpath(os.path.join(os.path.dirname(f), inc))]
            target = next((c for c in candidates if c in known), None)
            if target is not None and unit(target) != unit(f):
                edges.setdefault(unit(f), set()).add(unit(target))
            if target is not None:
                top, below = f.split(os.sep)[0], target.split(os.sep)[0]
                if top in LAYERS and below != top and below not in LAYERS[top]:
                    against.append(f"{f} includes {target}")
    units = sorted({unit(f) for f in files})

    # Tarjan's strongly connected components, iteratively.
    index, low, on_stack, stack, sccs, counter = {}, {}, set(), [], [], [0]
    for start in units:
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]
                    counter[0] += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges.get(nxt, ())))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                scc = []
                while True:
                    n = stack.pop()
                    on_stack.discard(n)
                    scc.append(n)
                    if n == node:
                        break
                if len(scc) > 1:
                    sccs.append(sorted(scc))
    for scc in sccs:
        print("cycle: " + " <-> ".join(scc))
    for line in against:
        print("against the layers: " + line)
    if sccs or against:
        return 1
    print(f"no include cycle among {len(units)} units ({len(files)} files), no include against the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
