#!/usr/bin/env python3
"""Refuses format strings in src/ that str::format cannot write.

str::format (src/foundation/str.h) knows "%d" (with an optional "0" flag and
a width), "%u", "%c", "%s", "%S", "%x", "%h", "%H" and "%%"; any other
conversion writes nothing and takes no argument, so "%llu" of a 64-bit
value comes out as "lu" and shifts every later argument. Refused, with file
and line: a conversion with a length modifier ("%l", "%ll", "%z", "%j",
"%h" before d/u, "%L", "%q", "%t"), a precision ("%.2d"), a flag other
than "0" ("%-5d", "%+d", "% d", "%#x"), a width taken from the arguments
("%*d") and any other letter ("%p", "%f", "%i", "%X", ...). The strings
looked at are the literals (adjacent ones joined) that open the argument
list of str::format, str::vformat and the log helpers that hand their
format to str::format (log_errno, log_failure, log_import, log_missing).
64-bit values are formatted with the number functions instead.
Usage: check-format-strings.py [ROOT] (default: the repository of this
script). Exit status 0 when nothing is refused, 1 otherwise.
"""
import os
import re
import sys

CALL = re.compile(
    r"\b(?:str::v?format|log_errno|log_failure|log_import|log_missing)\s*\(")
LITERAL = re.compile(r'\s*"((?:[^"\\\n]|\\.)*)"')
# One conversion as str::format reads it: "%", an optional "0", digits,
# then the letter.
CONVERSION = re.compile(r"%(0?)(\d*)(.?)")
KNOWN = set("ducsSxhH%")


def literals_after(text, pos):
    """The adjacent string literals from pos on (skipping blanks and
    earlier arguments up to the first literal of the call), joined, or
    None when the first argument is no literal."""
    # Arguments before the format (log_missing's category and level).
    depth = 0
    i = pos
    while i < len(text):
        m = LITERAL.match(text, i)
        if m and depth == 0:
            break
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return None
            depth -= 1
        elif c == ";" and depth == 0:
            return None
        i += 1
    else:
        return None
    parts = []
    while True:
        m = LITERAL.match(text, i)
        if not m:
            break
        parts.append(m.group(1))
        i = m.end()
    return "".join(parts)


def refusals(fmt):
    """Why each bad conversion of fmt is refused."""
    found = []
    i = 0
    while True:
        i = fmt.find("%", i)
        if i < 0:
            return found
        m = CONVERSION.match(fmt, i)
        letter = m.group(3)
        if letter == "":
            return found  # a final "%" ends the text
        if letter not in KNOWN:
            found.append(f'"%{m.group(1)}{m.group(2)}{letter}" is no '
                         "conversion of str::format")
        i = m.end()


def strip_comments(text):
    """Comments blanked out (line structure kept), strings left as they
    are."""
    out = []
    i = 0
    n = len(text)
    while i < n:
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
        elif text[i] == '"':
            m = LITERAL.match(text, i)
            if m:
                out.append(m.group(0))
                i = m.end()
            else:
                out.append(text[i])
                i += 1
        elif text[i] == "'":
            m = re.match(r"'(?:[^'\\\n]|\\.)*'", text[i:])
            j = i + (m.end() if m else 1)
            out.append(text[i:j])
            i = j
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def check_file(path, shown):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip_comments(f.read())
    problems = []
    for call in CALL.finditer(text):
        fmt = literals_after(text, call.end())
        if fmt is None:
            continue
        line = text.count("\n", 0, call.start()) + 1
        for why in refusals(fmt):
            problems.append(f"{shown}:{line}: {why}")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..")
    problems = []
    for folder, _, files in sorted(os.walk(os.path.join(root, "src"))):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            problems += check_file(path, os.path.relpath(path, root))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
