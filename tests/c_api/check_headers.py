#!/usr/bin/env python3
"""Fails when a public header is missing from the C application that proves
every public header compiles as C. Usage: check_headers.py TARNBASE"""

import pathlib
import re
import sys

INCLUDE_DIRS = ["core/include", "sys/include", "drivers/include", "cpu/*/include",
                "boards/*/include"]


def main():
    base = pathlib.Path(sys.argv[1])
    source = (base / "tests/c_api/main.c").read_text()
    included = set(re.findall(r'^#include "([^"]+)"', source, re.M))
    public = {str(header.relative_to(directory))
              for pattern in INCLUDE_DIRS
              for directory in base.glob(pattern)
              for header in directory.rglob("*.h")}
    missing = sorted(public - included)
    for header in missing:
        print(f"tests/c_api/main.c does not include public header {header}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
