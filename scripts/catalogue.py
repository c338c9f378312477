#!/usr/bin/env python3
"""Message catalogues: build the catalogue files and check every call site.

  catalogue.py build OUT FRAGMENT...      joins fragments into one catalogue
  catalogue.py check --root DIR --catalogue KEY=F1,F2 ...

A fragment holds "number<TAB>text" lines; "#" starts a comment line.
The check finds every call of the message functions whose key and number
are literals and compares the arguments passed with the template's
references: their count, and their kind where the argument shows it.
"""
import os
import re
import sys

CALLS = {  # function: (index of key or the fixed key, index of number)
    "messageSetLastError": (0, 1),
    "messageTell": (0, 2),
    "messageFormat": (0, 1),
    "messagePrompt": (0, 2),
    "QvMessage": (0, 1),
    "parseError": ("qvmsg", 2),
    "photoSetError": ("qvmsg", 0),
}
INT_CONV = set("diouxXcC")
REAL_CONV = set("eEfgG")


def read_fragments(paths):
    texts, problems = {}, []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for lineno, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if not line or line.startswith("#"):
                    continue
                number, sep, text = line.partition("\t")
                if not sep or not re.fullmatch(r"-?\d+", number):
                    problems.append(f"{path}:{lineno}: expected 'number<TAB>text'")
                    continue
                if int(number) in texts:
                    problems.append(f"{path}:{lineno}: message {number} defined twice")
                texts[int(number)] = (text, f"{path}:{lineno}")
    return texts, problems


def references(text):
    """The conversions of a template by argument number, or None when it breaks a rule."""
    refs, i = [], 0
    while i < len(text):
        if text[i] != "%":
            i += 1
            continue
        c = text[i + 1] if i + 1 < len(text) else ""
        if c and c in " !%.":
            i += 2
            continue
        m = re.match(r"[1-9]\d*", text[i + 1:])
        if not m or int(m.group()) > 99:
            return None
        number = int(m.group())
        i += 1 + (1 if number < 10 else 2)
        conv = "s"
        if i < len(text) and text[i] == "!":
            end = text.find("!", i + 1)
            if end <= i + 1 or "*" in text[i + 1:end]:
                return None
            conv = text[i + 1:end]
            i = end + 1
        refs.append((number, conv))
    if not refs:
        return {}
    numbers = sorted(n for n, _ in refs)
    if numbers != list(range(1, len(refs) + 1)):
        return None
    result = {}
    for number, conv in refs:
        if conv[-1] not in INT_CONV | REAL_CONV | {"s"} or "L" in conv[:-1]:
            return None
        result[number] = conv[-1]
    return result


def split_args(text, start):
    """Arguments of the call whose '(' is at start, and the index after ')'."""
    args, depth, current, i = [], 0, "", start + 1
    while i < len(text):
        ch = text[i]
        if ch in "\"'":
            quote, j = ch, i + 1
            while j < len(text) and text[j] != quote:
                j += 2 if text[j] == "\\" else 1
            current += text[i:j + 1]
            i = j + 1
            continue
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            if depth == 0:
                if current.strip():
                    args.append(current.strip())
                return args, i + 1
            depth -= 1
        elif ch == "," and depth == 0:
            args.append(current.strip())
            current = ""
            i += 1
            continue
        current += ch
        i += 1
    return None, len(text)


def arg_kind(arg):
    arg = arg.strip()
    if re.fullmatch(r'(u8)?"([^"\\]|\\.)*"(\s*"([^"\\]|\\.)*")*', arg) or arg.endswith(".c_str()"):
        return "s"
    if re.fullmatch(r"-?\d+\.\d*([eE][-+]?\d+)?f?|-?\d+[eE][-+]?\d+", arg):
        return "real"
    if re.fullmatch(r"-?(0x[0-9a-fA-F]+|\d+)[uUlL]*", arg) or arg.startswith("(int)") \
            or arg.startswith("static_cast<int>"):
        return "int"
    if arg.startswith("(double)") or arg.startswith("static_cast<double>"):
        return "real"
    return None


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group()), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def check(root, catalogues):
    problems = []
    loaded = {}
    for key, paths in catalogues.items():
        texts, found = read_fragments(paths)
        problems += found
        for number, (text, where) in texts.items():
            if references(text) is None:
                problems.append(f"{where}: message {key} {number} is not a valid template")
        loaded[key] = texts
    call = re.compile(r"\b(" + "|".join(CALLS) + r")\s*\(")
    # Tests are read too: a test that formats a message without its arguments
    # reads arguments that were never passed. They may name missing messages
    # on purpose, so only their arguments are checked.
    skip_dirs = {"build", ".git", "bench"}
    checked = 0
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if d not in skip_dirs and not d.startswith("build")]
        for name in filenames:
            if not name.endswith((".cpp", ".cc", ".c", ".h")):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = strip_comments(f.read())
            for m in call.finditer(text):
                args, _ = split_args(text, m.end() - 1)
                key_at, number_at = CALLS[m.group(1)]
                if not args or len(args) <= number_at:
                    continue
                if isinstance(key_at, str):
                    key = key_at
                else:
                    key_m = re.fullmatch(r'"([^"]*)"', args[key_at])
                    if not key_m:
                        continue
                    key = key_m.group(1)
                numbers = literal_numbers(args[number_at])
                passed = args[number_at + 1:]
                line = text.count("\n", 0, m.start()) + 1
                where = f"{os.path.relpath(path, root)}:{line}"
                in_tests = "tests" in os.path.relpath(dirpath, root).split(os.sep)
                for number in numbers:
                    if number == 0:
                        continue
                    if in_tests and number not in loaded.get(key, {}):
                        continue
                    checked += 1
                    problems += check_call(loaded, key, number, passed, where)
    for p in problems:
        print(p)
    print(f"{checked} call sites checked, {len(problems)} problem(s)")
    return 1 if problems else 0


def literal_numbers(arg):
    """The message numbers an argument names: a literal, or both arms of a conditional."""
    if re.fullmatch(r"-?\d+", arg):
        return [int(arg)]
    m = re.fullmatch(r"[^?]+\?\s*(-?\d+)\s*:\s*(-?\d+)", arg)
    return [int(m.group(1)), int(m.group(2))] if m else []


def check_call(loaded, key, number, passed, where):
    """Problems of one call of message `number` of catalogue `key` with these arguments."""
    if key not in loaded:
        return [f"{where}: no catalogue '{key}'"]
    if number not in loaded[key]:
        return [f"{where}: catalogue '{key}' has no message {number}"]
    refs = references(loaded[key][number][0]) or {}
    if len(refs) != len(passed):
        return [f"{where}: message {key} {number} takes {len(refs)} "
                f"argument(s), the call passes {len(passed)}"]
    problems = []
    for index, arg in enumerate(passed, 1):
        kind, conv = arg_kind(arg), refs[index]
        wrong = (kind == "s" and conv != "s") or \
                (kind == "int" and conv not in INT_CONV) or \
                (kind == "real" and conv not in REAL_CONV)
        if wrong:
            problems.append(f"{where}: argument {index} '{arg}' does not fit "
                            f"conversion '{conv}' of message {key} {number}")
    return problems


def build(out, fragments):
    texts, problems = read_fragments(fragments)
    if problems:
        for p in problems:
            print(p, file=sys.stderr)
        return 1
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        for number in sorted(texts):
            f.write(f"{number}\t{texts[number][0]}\n")
    os.replace(tmp, out)
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "build":
        return build(argv[2], argv[3:])
    if len(argv) >= 2 and argv[1] == "check":
        root, catalogues, i = ".", {}, 2
        while i < len(argv):
            if argv[i] == "--root":
                root = argv[i + 1]
            elif argv[i] == "--catalogue":
                key, _, files = argv[i + 1].partition("=")
                catalogues.setdefault(key, []).extend(f for f in files.split(",") if f)
            i += 2
        return check(root, catalogues)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
