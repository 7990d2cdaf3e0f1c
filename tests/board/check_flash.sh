#!/usr/bin/env bash
# `make flash` without a board: the dry run prints the exact OpenOCD command,
# and a real run without a probe ends in one line naming the problem.
# Usage: check_flash.sh APPDIR
set -u
app=$1
name=$(basename "$app")
hex="$app/bin/nrf52dk/$name-full.hex"
fail() { echo "FAIL: $*"; exit 1; }

out=$(make --no-print-directory -C "$app" flash FLASH_DRYRUN=1 2>/dev/null) || fail "dry run failed"
expected="openocd -f board/nordic_nrf52_dk.cfg -c 'program $hex verify reset exit'"
[ "$out" = "$expected" ] || fail "dry run printed '$out', expected '$expected'"

out=$(make --no-print-directory -C "$app" flash FLASH_DRYRUN=1 PROGRAMMER_ARGS='-c "adapter speed 1000"' 2>/dev/null)
expected="openocd -f board/nordic_nrf52_dk.cfg -c 'adapter speed 1000' -c 'program $hex verify reset exit'"
[ "$out" = "$expected" ] || fail "PROGRAMMER_ARGS: printed '$out', expected '$expected'"

# OpenOCD's own failure without a probe ...
openocd_log=$(openocd -f board/nordic_nrf52_dk.cfg -c "init; exit" 2>&1) && fail "openocd found a probe: this check needs none attached"
grep -q '^Error' <<<"$openocd_log" || fail "openocd printed no error: $openocd_log"
# ... becomes one line from make flash, and a non-zero status.
errors=$(make --no-print-directory -C "$app" flash 2>&1 >/dev/null) && fail "make flash succeeded without a probe"
errors=$(grep -vE '^make(\[[0-9]+\])?: \*\*\* ' <<<"$errors")   # make's own status line
[ "$(wc -l <<<"$errors")" = 1 ] || fail "expected one line, got: $errors"
grep -q '^flash: no debug probe found' <<<"$errors" || fail "unexpected message: $errors"
echo "ok"
