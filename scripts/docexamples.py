#!/usr/bin/env python3
"""Runs the examples of doc/*.md against the sample room.

Every code block of a page (indented by four spaces, or fenced) follows a
marker that says what it is:

    <!-- example file NAME -->        the block is written as the file NAME
    <!-- example run -->              each line is a command; each must end with 0
    <!-- example run makes A B -->    ... and the files A and B must exist after it
    <!-- example run quiet ... -->    ... and print nothing but their banner line
    <!-- example set FILE -->         each `key: value` line takes the place of
                                      FILE's one line with that key
    <!-- example compile -->          the block is compiled as a C++ file with the
                                      command given by --compile
    <!-- example not run: REASON -->  left alone (an excerpt)

A block without a marker fails the check, so that no example goes untried.
Each page runs in a folder of its own holding the sample room (room.zm, its
texture and distribution file) and room.zr, the room solved for a few steps;
the programs are found in the build's bin folder.

    docexamples.py --bin BUILD/bin --samples SOURCE/samples [--compile COMMAND] doc/
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

MARKER = re.compile(r"^<!--\s*example\s+(.*?)\s*-->\s*$")
SAMPLE_FILES = ("room.zm", "floor.rgb", "downlight.ies")


def blocks(text):
    """(line number, marker or None, block text) of every code block."""
    lines = text.split("\n")
    marker = None
    i, previous_blank = 0, True
    while i < len(lines):
        line = lines[i]
        found = MARKER.match(line)
        if found:
            marker = found.group(1)
            previous_blank = True  # the block may follow after a blank line
            i += 1
            continue
        elif line.startswith("```"):
            start, body = i + 1, []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            yield start, marker, "\n".join(body) + "\n"
            marker = None
        elif line.startswith("    ") and previous_blank and line.strip():
            start, body = i + 1, []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i][4:])
                i += 1
            while body and not body[-1].strip():
                body.pop()
            yield start, marker, "\n".join(body) + "\n"
            marker = None
            previous_blank = True
            continue
        elif line.strip():
            marker = None  # a marker stands right before its block
        previous_blank = not line.strip()
        i += 1


def prepare(folder, bin_dir, samples):
    for name in SAMPLE_FILES:
        shutil.copy(os.path.join(samples, name), folder)
    return subprocess.run([os.path.join(bin_dir, "zrrad"), "-term", "20", "room.zm"],
                          cwd=folder, capture_output=True, text=True)


def said(command, done):
    """What a command printed besides its program's banner line."""
    program = command.split()[0]
    lines = (done.stdout + done.stderr).splitlines()
    return "\n".join(line for line in lines
                     if line.strip() and not line.startswith(program + " "))


def compile_block(body, folder, line, compile_command, where):
    """Compiles body as a C++ file; the failures, as texts."""
    if not compile_command:
        return [f"{where}: no --compile command for a block to compile"]
    source = os.path.join(folder, f"example{line}.cpp")
    with open(source, "w", encoding="utf-8") as out:
        out.write(body)
    done = subprocess.run(shlex.split(compile_command) + [source], cwd=folder,
                          capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        return [f"{where}: the block does not compile:\n{done.stdout}{done.stderr}"]
    return []


def set_lines(path, body, where):
    """Puts each `key: value` line of body in place of the file's one line
    with that key; the failures, as texts."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    failures = []
    for setting in body.splitlines():
        if not setting.strip():
            continue
        key = setting.split(":")[0].strip()
        at = [i for i, line in enumerate(lines) if line.split(":")[0].strip() == key]
        if len(at) != 1:
            failures.append(f"{where}: {len(at)} lines of {os.path.basename(path)} "
                            f"set {key}, not one")
            continue
        indent = lines[at[0]][:len(lines[at[0]]) - len(lines[at[0]].lstrip())]
        lines[at[0]] = indent + setting.strip()
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return failures


def run_page(path, bin_dir, samples, compile_command=None):
    """The failures of one page, as texts."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    page = os.path.basename(path)
    found = list(blocks(text))
    # Blocks without a marker fail on every page, whether or not it runs anything.
    failures = [f"{page}:{line}: a code block without an example marker"
                for line, marker, _ in found if marker is None]
    if not any(m and not m.startswith("not run") for _, m, _ in found):
        return failures
    folder = tempfile.mkdtemp(prefix="docexample")
    try:
        # Only what runs or writes files needs the sample room.
        if any(m and m.split()[0] in ("file", "run", "set") for _, m, _ in found):
            made = prepare(folder, bin_dir, samples)
            if made.returncode != 0:
                return failures + [f"{page}: the sample room was not solved:\n"
                                   f"{made.stdout}{made.stderr}"]
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        for line, marker, body in found:
            where = f"{page}:{line}"
            if marker is None:
                continue
            words = marker.split()
            if words[0] == "file" and len(words) == 2:
                with open(os.path.join(folder, words[1]), "w", encoding="utf-8") as out:
                    out.write(body)
            elif words == ["compile"]:
                failures += compile_block(body, folder, line, compile_command, where)
            elif words[0] == "set" and len(words) == 2:
                failures += set_lines(os.path.join(folder, words[1]), body, where)
            elif words[0] == "run" and (len(words) == 1 or words[1] in ("makes", "quiet")):
                quiet = words[1:2] == ["quiet"]
                if quiet:
                    words = words[1:]
                if len(words) > 1 and words[1] != "makes":
                    failures.append(f"{where}: marker not understood: {marker}")
                    continue
                for command in body.splitlines():
                    command = command.split("  #")[0].strip()
                    if not command:
                        continue
                    done = subprocess.run(command, shell=True, cwd=folder, env=env,
                                          capture_output=True, text=True, timeout=600)
                    if done.returncode != 0:
                        failures.append(f"{where}: `{command}` ended with {done.returncode}:\n"
                                        f"{done.stdout}{done.stderr}")
                    elif quiet and said(command, done):
                        failures.append(f"{where}: `{command}` said:\n{said(command, done)}")
                for name in words[2:]:
                    if not os.path.exists(os.path.join(folder, name)):
                        failures.append(f"{where}: {name} was not made")
            elif not marker.startswith("not run"):
                failures.append(f"{where}: marker not understood: {marker}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--compile", help="the command that compiles a C++ file named after it")
    parser.add_argument("pages", nargs="+", help="pages, or folders of pages")
    args = parser.parse_args()
    pages = []
    for name in args.pages:
        if os.path.isdir(name):
            pages += [os.path.join(name, p) for p in os.listdir(name) if p.endswith(".md")]
        else:
            pages.append(name)
    failures = []
    for page in sorted(pages):
        failures += run_page(page, os.path.abspath(args.bin), args.samples, args.compile)
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(pages)} pages, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
