#!/bin/sh
# Builds every example and the C API check, then one application from a
# temporary directory outside the tree, as a user would; for every further
# board, the examples the on-target suite runs. Usage: $0 TARNBASE [BOARD...]
set -eu
src=$(cd "$1" && pwd)
shift

# Every example (the board tests run each of them), then the C API check.
for app in "$src"/examples/*/ "$src/tests/c_api"; do
    make -C "$app" -j2 --no-print-directory
done
for board in "$@"; do
    [ "$board" = nrf52dk ] && continue
    for app in examples/hello-world examples/watchdog; do
        make -C "$src/$app" -j2 --no-print-directory BOARD="$board"
    done
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$src/tests/image/out-of-tree/Makefile" "$src/tests/image/out-of-tree/main.cpp" "$tmp"
make -C "$tmp" -j2 --no-print-directory TARNBASE="$src"
test -f "$tmp/bin/nrf52dk/out-of-tree.elf"
