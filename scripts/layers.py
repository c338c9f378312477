#!/usr/bin/env python3
"""Include direction: each floor includes only its own and lower floors, in libqvkiv and beyond.

  layers.py ROOT

Floors, lowest first: the scene (core/scene), the engine (core/radiosity),
rendering (core/render), the solution API (core/solapi) and the
library's loader (core/*.cpp). Every quoted include of a product file under
core/ is resolved by name to the folder that holds it (include folders are
flat, so a name belongs to one folder); an include of a higher floor fails,
as does an include by a path ("dir/name.h", "../name.h"). Tests are left out:
their fixtures serve any floor.

Inside the engine, its subfolders stand on floors of their own
(ENGINE_FLOORS): a subfolder includes its own headers and those of lower
floors only, never a neighbour's on its own floor.

Includes that still point the wrong way are listed in core/layers-pending.txt
("file -> header" a line) until they move; a listed include that is gone
fails too, so the list only shrinks.

Inside the scene (core/scene) the concerns stand on floors of their own
(SCENE_FLOORS), and outside core the top folders do (TOP_FLOORS): an include
of a folder higher in its list fails, as does a folder the list does not
place. Their wrong-way includes wait in core/scene/layers-pending.txt and
layers-pending.txt at the top, by the same rules.
"""
import os
import re
import sys

FLOORS = [  # folder prefix under core/, floor, name; the longest prefix wins
    ("scene/", 0, "scene"),
    ("radiosity/", 1, "engine"),
    ("render/", 2, "rendering"),
    ("solapi/", 3, "solution API"),
    ("", 4, "loader"),
]
# core/radiosity's subfolders, lowest first; folders on one floor stand side
# by side and include neither each other nor anything above.
ENGINE_FLOORS = [
    ("mesh",),                      # surfaces, patches, elements, vertices, their measures
    ("texsurface", "analysis"),     # textured surfaces, the analysis grid
    ("params",),                    # processing parameters, receiver settings, defaults forms
    ("surflist", "tonemap"),        # the surface list, its sums and next shooter; the tone map
    ("occl",),                      # rays, intersection records, occluder trees
    ("surftree",),                  # the surface hierarchy
    ("lights",),                    # light records and lists, what the kinds read while lighting
    ("pointlights", "emitters"),    # the point, directional and OpenGL kinds; linear and area kinds
    ("daylight",),                  # sun, sky and window kinds
    ("shoot",),                     # shooting, refinement, the step driver, receiver culling
    ("lifecycle",),                 # the list's edits and their notification, the kinds' registry,
                                    # the parameters' forwarders, the current solution
    ("meshbuild", "solfile"),       # meshes from a model, the solution file
    ("sel",),                       # selections of surfaces and faces
]
SOURCE = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_pending(path):
    """The ("file", "header") pairs a pending list names; empty when there is none."""
    pending = set()
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if line:
                    pending.add(tuple(s.strip() for s in line.split("->")))
    return pending


def floor_of(rel):
    best = max((p for p in FLOORS if rel.startswith(p[0])), key=lambda p: len(p[0]))
    return best[1], best[2]


def engine_floor(rel):
    """The engine floor of a file under core/radiosity/<folder>/ with its
    folder; None for a file outside the engine."""
    parts = rel.split("/")
    if parts[0] != "radiosity" or len(parts) < 3:
        return None
    for floor, folders in enumerate(ENGINE_FLOORS):
        if parts[1] in folders:
            return floor, parts[1]
    return -1, parts[1]


def engine_problem(rel, included, target):
    """Why an include inside the engine runs up or sideways, or None."""
    source, to = engine_floor(rel), engine_floor(target)
    if source is None or to is None:
        return None
    for floor, folder in (source, to):
        if floor < 0:
            return f"the engine's folder {folder} has no floor in ENGINE_FLOORS"
    if source[1] == to[1] or to[0] < source[0]:
        return None
    where = "on its own floor" if to[0] == source[0] else "above it"
    return (f"the engine's {source[1]} includes {included} of {to[1]}, {where} "
            f"(core/{target})")


def product_files(core):
    for top, dirs, files in os.walk(core):
        dirs[:] = sorted(d for d in dirs if d != "tests")
        for name in sorted(files):
            if name.endswith(SOURCE):
                yield os.path.relpath(os.path.join(top, name), core)


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    core = os.path.join(argv[1], "core")
    files = list(product_files(core))
    owner, problems = {}, []
    for rel in files:
        if rel.endswith(".h"):
            name = os.path.basename(rel)
            if name in owner:
                problems.append(f"core/{rel}: the name {name} is also core/{owner[name]}")
            owner.setdefault(name, rel)

    pending = read_pending(os.path.join(core, "layers-pending.txt"))
    seen = set()

    for rel in files:
        floor, floor_name = floor_of(rel)
        with open(os.path.join(core, rel), encoding="utf-8", errors="replace") as f:
            for lineno, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                included = m.group(1)
                if "/" in included:
                    problems.append(f"core/{rel}:{lineno}: include by name, not by path: {included}")
                    continue
                target = owner.get(included)
                if target is None:
                    continue  # a support or platform header, below every floor
                problem = engine_problem(rel, included, target)
                if problem:
                    problems.append(f"core/{rel}:{lineno}: {problem}")
                to_floor, to_name = floor_of(target)
                if to_floor <= floor:
                    continue
                key = (f"core/{rel}", included)
                if key in pending:
                    seen.add(key)
                    continue
                problems.append(f"core/{rel}:{lineno}: the {floor_name} includes {included} "
                                f"of the {to_name} (core/{target})")
    for left, right in sorted(pending - seen):
        problems.append(f"core/layers-pending.txt: {left} -> {right} no longer stands: "
                        f"take it off the list")
    problems += check_scene_floors(argv[1])
    problems += check_top_floors(argv[1])
    for p in problems:
        print(p)
    return 1 if problems else 0


# ---- Floors inside the scene and outside core ----

SCENE_FLOORS = [  # core/scene's concerns, lowest first
    "base",       # record kinds, parse errors, units, fog, file helpers, the named table
    "textures",
    "views",
    "daylight",
    "tables",     # the named tables and the model record that holds them
    "lamps",
    "geometry",   # entities: polygons and instances
    "selection",
    "blocks",     # what blocks hold, their nesting and files
    "model",      # the model set up, assembled and edited
    "prep",
    "cmap",       # material maps, each with a model of its own
]

TOP_FLOORS = [  # the top folders, lowest first
    "support",
    "platform",
    "core",
    "formats",    # file-format libraries over the core
    "tools",
    "plugins",
    "reader",
    "desktop",
    "samples",
    "bench",
    "fuzz",
]


def source_files(top, skip=()):
    """Product sources under top (relative to it): tests and build folders left out."""
    for folder, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if d != "tests" and not d.startswith("build")
                         and os.path.relpath(os.path.join(folder, d), top) not in skip)
        for name in sorted(files):
            if name.endswith(SOURCE):
                yield os.path.relpath(os.path.join(folder, name), top)


def check_floors(root, under, floors, files, pending_path, list_name):
    """Problems of the quoted includes among files (relative to root/under) whose
    first folder is one of floors: an include of a higher floor not pending, a
    folder on no floor, a pending include that no longer stands."""
    owners = {}
    for rel in files:
        if rel.endswith(".h"):
            owners.setdefault(os.path.basename(rel), []).append(rel)
    prefix = under + "/" if under else ""
    pending = read_pending(os.path.join(root, pending_path))
    seen, problems, strays = set(), [], set()
    for rel in files:
        folder = rel.split("/", 1)[0]
        if "/" not in rel:
            continue
        if folder not in floors:
            strays.add(folder)
            continue
        with open(os.path.join(root, under, rel), encoding="utf-8", errors="replace") as f:
            for lineno, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m or "/" in m.group(1):
                    continue
                targets = owners.get(m.group(1), [])
                # The compiler looks beside the includer first.
                beside = [t for t in targets if os.path.dirname(t) == os.path.dirname(rel)]
                for target in beside or targets:
                    to_folder = target.split("/", 1)[0]
                    if to_folder not in floors or floors.index(to_folder) <= floors.index(folder):
                        continue
                    key = (f"{prefix}{rel}", m.group(1))
                    if key in pending:
                        seen.add(key)
                        continue
                    problems.append(f"{prefix}{rel}:{lineno}: {prefix}{folder} includes "
                                    f"{m.group(1)} of {prefix}{to_folder}, a higher floor "
                                    f"({prefix}{target})")
    for folder in sorted(strays):
        problems.append(f"{prefix}{folder}: a folder on no floor: place it in "
                        f"{list_name} (scripts/layers.py)")
    for left, right in sorted(pending - seen):
        problems.append(f"{pending_path}: {left} -> {right} no longer stands: "
                        f"take it off the list")
    return problems


def check_scene_floors(root):
    scene = os.path.join(root, "core", "scene")
    if not os.path.isdir(scene):
        return []
    files = list(source_files(scene))
    return check_floors(root, "core/scene", SCENE_FLOORS, files,
                        "core/scene/layers-pending.txt", "SCENE_FLOORS")


def check_top_floors(root):
    tops = [t for t in TOP_FLOORS if os.path.isdir(os.path.join(root, t))]
    stray = sorted(d for d in os.listdir(root)
                   if d not in TOP_FLOORS and not d.startswith((".", "build"))
                   and any(source_files(os.path.join(root, d))))
    files = [f"{t}/{rel}" for t in tops + stray for rel in source_files(os.path.join(root, t))]
    return check_floors(root, "", TOP_FLOORS, files, "layers-pending.txt", "TOP_FLOORS")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
