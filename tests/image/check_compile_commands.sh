#!/bin/sh
# The firmware's compile database as clangd and clang-tidy read it, with no
# flag of theirs: every example's source and a C++ module of the tree have
# no errors (the C library's and libstdc++'s headers are found).
# The database comes from a dry run in each example.
# Usage: check_compile_commands.sh TREE
set -u
tree=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
generated="$tree/examples/hello-world/bin/nrf52dk/build-flags $tree/examples/hello-world/bin/nrf52dk/tarnbuild/tarnbuild.h"
times=$(stat -c %Y.%y $generated)
python3 "$tree/tools/compile_commands.py" -o "$dir/compile_commands.json" "$tree"/examples/*/ ||
    fail "compile_commands.py failed"
# Its dry runs leave the applications' builds as they were.
[ "$(stat -c %Y.%y $generated)" = "$times" ] || fail "the dry run rewrote hello-world's generated files"
for source in "$tree"/examples/*/main.c; do
    out=$(clangd --check="$source" --compile-commands-dir="$dir" 2>&1)
    echo "$out" | grep -q "All checks completed, 0 errors" || fail "clangd on $source:
$(echo "$out" | grep '^E\[')"
done
# clang-tidy turns every compiler diagnostic the build would give into its own.
out=$(clang-tidy -p="$dir" -checks='-*,bugprone-use-after-move' --quiet "$tree/sys/shell/shell.cpp" \
      "$tree/examples/shell/main.c" 2>&1) || fail "clang-tidy: $out"
echo "check_compile_commands: ok"
