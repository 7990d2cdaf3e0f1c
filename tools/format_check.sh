#!/bin/sh
# The whole tree as clang-format lays it out (each directory's .clang-format):
# names every line it would change and fails, or says "clean".
# Usage: format_check.sh [TREE]
cd "${1:-.}" || exit 2
# expected-tarnbuild.h is a generated header's expected text, byte for byte.
out=$(git ls-files -z '*.c' '*.cpp' '*.h' ':!tests/image/expected-tarnbuild.h' |
    xargs -0 clang-format --dry-run --Werror 2>&1)
if [ -n "$out" ]; then
    printf '%s\n' "$out" | grep 'error:'
    echo "format-check: clang-format -i FILE lays the files above out as the tree does"
    exit 1
fi
echo "format-check: clean"
