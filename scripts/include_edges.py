#!/usr/bin/env python3
"""Include edges between the subfolders of one folder, and their circles.

  include_edges.py ROOT FOLDER [FROM:TO ...]

Every quoted include of a product file (tests and build folders left out)
is resolved by name to the file that holds it (include folders are flat, so
a name belongs to one folder). Each line "from -> to count" counts the
includes from a subfolder of FOLDER (e.g. core/radiosity) into another; a
group of subfolders that include each other in a circle is listed as
"circle: a b c (n includes)". With FROM:TO pairs, the includes of those
edges are listed one by one. Fails when there is a circle.
"""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE = (".cpp", ".h")


def product_files(root):
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs
                         if d != "tests" and not d.startswith((".", "build")))
        for name in sorted(files):
            if name.endswith(SOURCE):
                yield os.path.relpath(os.path.join(top, name), root)


def subfolder(rel, folder):
    """The subfolder of folder that holds the file; '.' for a file directly
    in it; None outside."""
    if not rel.startswith(folder + "/"):
        return None
    parts = rel[len(folder) + 1:].split("/")
    return parts[0] if len(parts) > 1 else "."


def edges(root, folder):
    files = list(product_files(root))
    owner = {}
    for rel in files:
        if rel.endswith(".h"):
            owner.setdefault(os.path.basename(rel), rel)
    found = collections.defaultdict(list)
    for rel in files:
        source = subfolder(rel, folder)
        if source is None:
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for lineno, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                target = m and owner.get(os.path.basename(m.group(1)))
                to = target and subfolder(target, folder)
                if to and to != source:
                    found[(source, to)].append(f"{rel}:{lineno}: {m.group(1)}")
    return found


def circles(found):
    """Strongly connected groups of more than one subfolder (Tarjan)."""
    after = collections.defaultdict(set)
    for source, to in found:
        after[source].add(to)
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(after[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted({x for pair in found for x in pair}):
        if v not in index:
            visit(v)
    return groups


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    root, folder = argv[1], argv[2].rstrip("/")
    found = edges(root, folder)
    for (source, to), where in sorted(found.items()):
        print(f"{source} -> {to} {len(where)}")
    groups = circles(found)
    for group in groups:
        count = sum(len(found[(a, b)]) for a in group for b in group if (a, b) in found)
        print(f"circle: {' '.join(group)} ({count} includes)")
    for pair in argv[3:]:
        source, _, to = pair.partition(":")
        for line in found.get((source, to), []):
            print("  " + line)
    return 1 if groups else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
