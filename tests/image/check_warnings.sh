#!/bin/sh
# An application's own warnings are shown and its image still built, unless
# it asks for WERROR=1; the tree's modules keep -Werror either way.
# Usage: check_warnings.sh TREE
set -u
app="$1/tests/image/warning"
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$app/bin"
out=$(env -u WERROR make -C "$app" --no-print-directory 2>&1) || fail "the build failed on a warning: $out"
echo "$out" | grep -q "warning: unused variable 'unused'" || fail "the warning is not shown: $out"
[ -f "$app/bin/nrf52dk/warning.elf" ] || fail "no image"
out=$(make -C "$app" --no-print-directory WERROR=1 2>&1) && fail "WERROR=1 built despite the warning: $out"
echo "$out" | grep -q "error: unused variable 'unused'" || fail "WERROR=1 does not name the error: $out"
# The tree's module compiled with -Werror, the application's without (only
# -Werror=vla and -Werror=alloca, which apply everywhere).
lines=$(env -u WERROR make -C "$app" --no-print-directory -n -B V=1 2>/dev/null)
echo "$lines" | grep "core/sched.cpp" | grep -qE -- "-Werror( |$)" || fail "core/sched.cpp is compiled without -Werror"
echo "$lines" | grep "warning/main.c" | grep -qE -- "-Werror( |$)" && fail "the application's main.c gets -Werror by default"
rm -rf "$app/bin"
echo "check_warnings: ok"
