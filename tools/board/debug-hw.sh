#!/usr/bin/env bash
# Debugs the image on a real nRF52 DK: OpenOCD as the GDB server, gdb-multiarch
# attached with the application's ELF and the tree's GDB extension (the
# kernel's threads, clean backtraces, the first stage's symbols). Usage: debug-hw.sh FILE.elf [PROGRAMMER_ARGS...]
# PROGRAMMER=emulated debugs the emulated board instead, its flash file
# programmed with the ELF (tools/board/emulated.sh). GDB_ARGS adds options
# to gdb-multiarch (a batch script, for instance).
set -u
. "$(dirname "$0")/common.sh"
who=debug-hw

elf=$1; shift
need_tool openocd openocd debug-hw
need_tool gdb-multiarch gdb-multiarch debug-hw
[ -f "$elf" ] || die "debug-hw: $elf not found: build the application first"

probe=(-f board/nordic_nrf52_dk.cfg)
emulated_pid=
if [ "${PROGRAMMER:-}" = emulated ]; then
    . "$(dirname "$0")/emulated.sh"
    start_emulated_board "$elf"
    probe=("${emulated_openocd[@]}")
fi
log=$(mktemp)
openocd "${probe[@]}" "$@" -c "gdb_port 3333" -c "init; reset halt" >"$log" 2>&1 &
server=$!
trap 'kill $server $emulated_pid 2>/dev/null; wait $server 2>/dev/null; rm -f "$log"' EXIT
# Wait until the server listens, or report why it did not start.
for _ in $(seq 50); do
    grep -q 'Listening on port 3333' "$log" && break
    kill -0 $server 2>/dev/null || { openocd_error debug-hw "$log"; exit 1; }
    sleep 0.1
done
# shellcheck disable=SC2086  # GDB_ARGS is a list of options
gdb-multiarch -q -x "$(dirname "$0")/../gdb/tarn.py" -ex "target extended-remote :3333" ${GDB_ARGS:-} "$elf"
