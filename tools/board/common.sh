# Shared by the real-board commands: one-line errors instead of tool output.

die() { echo "$*" >&2; exit 1; }

need_tool() {  # need_tool COMMAND PACKAGE WHO
    command -v "$1" >/dev/null 2>&1 ||
        die "$3: $1 not found: run 'make deps' or 'sudo apt-get install $2'"
}

# Turns an OpenOCD log into the one line that names the problem.
openocd_error() {  # openocd_error WHO LOG
    if grep -qiE 'No J-Link device found|no device found|unable to open (ftdi|cmsis|jlink)|LIBUSB_ERROR' "$2"; then
        echo "$1: no debug probe found: connect the nRF52 DK's USB port and check that your user may open it (udev rules)" >&2
    else
        echo "$1: openocd failed: $(grep -m1 -E '^Error' "$2" || tail -n 1 "$2")" >&2
    fi
}

# Prints a command line readably, quoting only the words that need it.
show_command() {
    local out="" word
    for word in "$@"; do
        case $word in
            *[[:space:]\"\']*) out+="'$word' " ;;
            *) out+="$word " ;;
        esac
    done
    echo "${out% }"
}
