#!/usr/bin/env python3
"""Doxygen's input filter for the public headers: their plain comments
become its text, so the headers need no second, Doxygen-only comment style.

The file's opening comment becomes the file's page (@file); a comment on
lines of its own documents the declaration after it; a comment after a
member on the same line documents that member. Anything else passes
unchanged. Usage (Doxyfile INPUT_FILTER): doxygen_filter.py FILE
"""
import re
import sys

OWN_LINE = re.compile(r"^(\s*)/\*(?![*!])")
TRAILING = re.compile(r"(\S.*?\s)/\*(?![*!<])(.*\*/\s*)$")


def filtered(text):
    out, seen_first = [], False
    for line in text.splitlines(keepends=True):
        own = OWN_LINE.match(line)
        if own:
            tag = "/** @file" if not seen_first else "/**"
            seen_first = True
            line = own.group(1) + tag + line[own.end():]
        elif not line.lstrip().startswith(("*", "#", "//")):
            line = TRAILING.sub(r"\1/**<\2", line)
        out.append(line)
    return "".join(out)


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        sys.stdout.write(filtered(f.read()))
