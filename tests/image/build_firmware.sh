#!/bin/sh
# Builds the firmware applications the tests use, then one application from a
# temporary directory outside the tree, as a user would; hello-world for
# every further board. Usage: $0 TARNBASE [BOARD...]
set -eu
src=$(cd "$1" && pwd)
shift

for app in examples/hello-world examples/echo examples/shell examples/pipeline examples/blinky examples/fpu examples/storage examples/watchdog tests/c_api; do
    make -C "$src/$app" -j2 --no-print-directory
done
for board in "$@"; do
    [ "$board" = nrf52dk ] || make -C "$src/examples/hello-world" -j2 --no-print-directory BOARD="$board"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$src/tests/image/out-of-tree/Makefile" "$src/tests/image/out-of-tree/main.cpp" "$tmp"
make -C "$tmp" -j2 --no-print-directory TARNBASE="$src"
test -f "$tmp/bin/nrf52dk/out-of-tree.elf"
