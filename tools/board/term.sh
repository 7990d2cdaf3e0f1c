#!/usr/bin/env bash
# The DK's virtual COM port at 115200 8N1 with tarn-term, which types like
# the emulated board's console (Ctrl-A X quits): MODE line edits on the host
# and sends whole lines, raw sends keys as typed for firmware that echoes.
# Usage: term.sh PORT MODE TARN-TERM TARNBASE BUILD (where tarn-term is built)
set -u
. "$(dirname "$0")/common.sh"

port=$1 mode=$2 tool=$3 base=$4 build=$5
[ -c "$port" ] || die "term: no serial port $port: connect the nRF52 DK or name its port with PORT=/dev/ttyACMn"
[ -x "$tool" ] || make -C "$base" sim BUILD="$build" >&2 || die "term: could not build $tool: see the errors above"
exec "$tool" --terminal-mode "$mode" "$port"
