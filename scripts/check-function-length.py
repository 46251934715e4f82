#!/usr/bin/env python3
"""Refuses a function of src/ whose body is longer than 150 lines.

Usage: check-function-length.py ROOT [LIMIT]. Reads every .cpp and .h below
ROOT/src, blanks comments and string and character literals, and follows the
braces: a brace that opens at namespace or class scope after a parameter list
opens a function body, which runs to its matching brace. Prints each long
function with file, line and length; exit status 1 when there is one.
"""
import os
import re
import sys

# Words that open a scope which is not a function body.
SCOPE_WORDS = re.compile(r"\b(namespace|class|struct|union|enum)\b")


def blank(text):
    """The text with comments and literals replaced by spaces (lines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (
                i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delim = text[i + 2:k]
            j = text.find(")" + delim + '"', k)
            j = n if j < 0 else j + len(delim) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def strip_preprocessor(code):
    """Preprocessor lines (with their continuations) as blank lines."""
    lines = code.split("\n")
    out = []
    continued = False
    for text in lines:
        if continued or text.lstrip().startswith("#"):
            continued = text.rstrip().endswith("\\")
            out.append("")
        else:
            out.append(text)
    return "\n".join(out)


FUNCTION_HEAD = re.compile(
    r"\)\s*(?:(?:const|noexcept|override|final|mutable)\s*)*"
    r"(?:->[^;{}]*)?$")
CONSTRUCTOR_INIT = re.compile(r"\)\s*:[^:]")


def long_functions(text, limit):
    """(line, length, head) of each function body over limit lines."""
    code = strip_preprocessor(blank(text))
    found = []
    # Each open brace: (kind, line, head); kind is "scope" (namespace, class,
    # extern), "function", "init" (a member's braced initializer in a
    # constructor's list) or "block" (anything else).
    stack = []
    head_start = 0  # where the text before the next brace begins
    line = 1
    for i, c in enumerate(code):
        at_scope = not stack or stack[-1][0] == "scope"
        if c == "\n":
            line += 1
        elif c == ";":
            if at_scope:
                head_start = i + 1
        elif c == "{":
            head = code[head_start:i].strip()
            if not at_scope:
                kind = "block"
            elif FUNCTION_HEAD.search(head):
                kind = "function"
            elif CONSTRUCTOR_INIT.search(head) and re.search(r"[\w>]$", head):
                kind = "init"
            elif SCOPE_WORDS.search(head) or head.startswith("extern"):
                kind = "scope"
            else:
                kind = "block"
            stack.append((kind, line, " ".join(head.split())))
            if kind != "init":
                head_start = i + 1
        elif c == "}":
            if stack:
                kind, start, head = stack.pop()
                if kind == "function" and line - start + 1 > limit:
                    found.append((start, line - start + 1, head))
                if kind == "init":
                    continue
            if not stack or stack[-1][0] == "scope":
                head_start = i + 1
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 150
    bad = 0
    for folder, _, files in sorted(os.walk(os.path.join(root, "src"))):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for start, length, head in long_functions(text, limit):
                rel = os.path.relpath(path, root)
                print(f"{rel}:{start}: function of {length} lines "
                      f"(limit {limit}): {head[-80:]}")
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
