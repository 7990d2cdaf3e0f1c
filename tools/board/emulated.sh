# PROGRAMMER=emulated: the real-board commands against the emulated board,
# started with its debug port and a flash file, so that OpenOCD programs and
# debugs it as it would the DK on USB. Sourced after common.sh.
# Needs SIM (the simulator) and EMULATED_FLASH (the flash file); extra
# simulator options in EMULATED_ARGS.

# Starts the emulated board in the background on a free port: sets
# emulated_pid, emulated_port and emulated_openocd (OpenOCD's options for
# it), the board's console going to standard
# output. Arguments: images to load (none: the flash file as it is).
start_emulated_board() {
    [ -x "${SIM:-}" ] || die "$who: the simulator ${SIM:-} is missing: run 'make sim'"
    local portlog
    portlog=$(mktemp)
    # shellcheck disable=SC2086  # EMULATED_ARGS is a list of options
    "$SIM" --debug-port 0 --flash-file "$EMULATED_FLASH" ${EMULATED_ARGS:-} "$@" 2>"$portlog" &
    emulated_pid=$!
    emulated_port=
    for _ in $(seq 100); do
        emulated_port=$(sed -n 's/^debug port: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$portlog")
        [ -n "$emulated_port" ] && break
        kill -0 $emulated_pid 2>/dev/null || break
        sleep 0.05
    done
    # From here on the board's diagnostics reach standard error as they come.
    tail -n +2 -f "$portlog" --pid=$emulated_pid >&2 &
    [ -n "$emulated_port" ] || die "$who: the emulated board did not start: $(cat "$portlog")"

    # OpenOCD's configuration for it.
    emulated_openocd=(-c "set EMULATED_PORT $emulated_port" -f "$(dirname "${BASH_SOURCE[0]}")/openocd-emulated.cfg")
}
