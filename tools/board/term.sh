#!/usr/bin/env bash
# A serial terminal on the DK's virtual COM port at 115200 8N1, with picocom,
# or pyserial's miniterm when picocom is missing. Usage: term.sh PORT
set -u
. "$(dirname "$0")/common.sh"

port=$1
[ -c "$port" ] || die "term: no serial port $port: connect the nRF52 DK or name its port with PORT=/dev/ttyACMn"
if command -v picocom >/dev/null 2>&1; then
    exec picocom --baud 115200 --databits 8 --parity n --stopbits 1 --flow n "$port"
elif python3 -c 'import serial.tools.miniterm' >/dev/null 2>&1; then
    exec python3 -m serial.tools.miniterm --parity N "$port" 115200
fi
die "term: no serial terminal found: run 'make deps' or 'sudo apt-get install picocom'"
