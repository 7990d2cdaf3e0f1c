#!/usr/bin/env bash
# Programs the merged Intel HEX file (first stage at 0, image at 0x0001F000)
# into the nRF52 DK through its on-board probe with OpenOCD.
# Usage: flash.sh FILE.hex [PROGRAMMER_ARGS...]; FLASH_DRYRUN=1 prints the command.
# PROGRAMMER=emulated programs the emulated board instead (tools/board/emulated.sh)
# and then lets it run the programmed image until its run ends.
set -u
. "$(dirname "$0")/common.sh"
who=flash

hex=$1; shift
if [ "${PROGRAMMER:-}" = emulated ]; then
    . "$(dirname "$0")/emulated.sh"
    need_tool openocd openocd flash
    start_emulated_board
    trap 'kill $emulated_pid 2>/dev/null' EXIT
    log=$(mktemp)
    quiet=(-c "gdb_port disabled" -c "tcl_port disabled" -c "telnet_port disabled")
    if ! openocd "${emulated_openocd[@]}" "${quiet[@]}" "$@" -c "program $hex verify reset exit" >"$log" 2>&1; then
        openocd_error flash "$log"
        exit 1
    fi
    echo "flash: programmed $hex into the emulated board ($EMULATED_FLASH)" >&2
    trap - EXIT
    wait $emulated_pid
    exit $?
fi
cmd=(openocd -f board/nordic_nrf52_dk.cfg "$@" -c "program $hex verify reset exit")
if [ "${FLASH_DRYRUN:-0}" = 1 ]; then
    show_command "${cmd[@]}"
    exit 0
fi

need_tool openocd openocd flash
[ -f "$hex" ] || die "flash: $hex not found: build the application first"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if "${cmd[@]}" >"$log" 2>&1; then
    echo "flash: programmed $hex" >&2
    exit 0
fi
openocd_error flash "$log"
exit 1
