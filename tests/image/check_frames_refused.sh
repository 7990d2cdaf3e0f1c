#!/bin/sh
# Frames the stack guard could not catch do not build, even without WERROR,
# and the error names the function and what it reserves: a frame sized at
# run time (a variable-length array, alloca), a fixed frame above the
# limit the guard's size sets (the compiler's check, in both FP builds),
# and one linked from an archive (the link's check of the image: a
# prebuilt `sub sp` by a register, the C library's fprintf under a smaller
# guard, and a prebuilt leaf whose frame adds to an unwritten one). Usage: $0 TARNBASE
set -eu
src=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'APPLICATION = frames\nLDFLAGS += $(PREBUILT)\ninclude $(TARNBASE)/makefiles/app.mk\n' >"$tmp/Makefile"

# refused BODY PATTERN [MAKE ARGUMENTS]: main.c with function frame(n) as
# BODY fails to build, with a message matching PATTERN.
refused() {
    body=$1 pattern=$2
    shift 2
    printf '#include <stdio.h>\n#include <string.h>\nint frame(int n);\nint frame(int n) { %s }\nint main(void) { return frame(8); }\n' \
        "$body" >"$tmp/main.c"
    rm -rf "$tmp/bin"
    if out=$(make -C "$tmp" --no-print-directory TARNBASE="$src" WERROR=0 "$@" 2>&1); then
        echo "FAIL: built: $body $*"
        exit 1
    fi
    echo "$out" | grep -q "$pattern" || { echo "FAIL: no message matching '$pattern' for $body $*:"; echo "$out"; exit 1; }
}

refused 'char buf[n]; buf[0] = 0; return buf[0];' 'main.c:4:.*-Werror=vla'
refused 'char *buf = __builtin_alloca(n); buf[0] = 0; return buf[0];' 'main.c:4:.*-Werror=alloca'
big='char buf[1400]; memset(buf, n, sizeof(buf)); return puts(buf);'
for fpu in soft:152 hard:148; do
    refused "$big" "In function 'frame'" FPU=${fpu%:*}
    refused "$big" 'main.c:4:.*stack usage is 14[0-9][0-9] bytes' FPU=${fpu%:*}
    refused "$big" "frames of at most ${fpu#*:} bytes: put the buffer in static memory, or raise STACK_GUARD_SIZE" FPU=${fpu%:*}
done

fprintf='return fprintf(stderr, "%d", n);'
refused "$fprintf" '_vfiprintf_r (libc_nano.a(lib_a-nano-vfprintf.o)) reserves a 132-byte frame; .* at most 120 bytes' \
    STACK_GUARD_SIZE=160
test ! -e "$tmp/bin/nrf52dk/frames.elf" || { echo "FAIL: the refused image was left behind"; exit 1; }
# The same code builds under the default guard.
make -C "$tmp" --no-print-directory TARNBASE="$src" WERROR=0 >/dev/null 2>&1 ||
    { echo "FAIL: fprintf refused under the default guard"; exit 1; }

printf '.syntax unified\n.thumb\n.text\n.global prebuilt\n.thumb_func\nprebuilt:\n    sub sp, sp, r0\n    bx lr\n' >"$tmp/prebuilt.s"
arm-none-eabi-as -mcpu=cortex-m4 -mthumb -o "$tmp/prebuilt.o" "$tmp/prebuilt.s"
arm-none-eabi-ar rcs "$tmp/libprebuilt.a" "$tmp/prebuilt.o"
refused 'void prebuilt(int); prebuilt(n); return 0;' 'prebuilt (libprebuilt.a(prebuilt.o)) reserves a frame sized at run time' \
    PREBUILT="-Wl,--whole-archive $tmp/libprebuilt.a -Wl,--no-whole-archive"

# A prebuilt leaf that reserves its frame before it writes, called with a
# large frame of the application's still unwritten.
printf '.syntax unified\n.thumb\n.text\n.global leaf\n.thumb_func\nleaf:\n    sub sp, #64\n    add sp, #64\n    bx lr\n' >"$tmp/leaf.s"
arm-none-eabi-as -mcpu=cortex-m4 -mthumb -o "$tmp/leaf.o" "$tmp/leaf.s"
arm-none-eabi-ar rcs "$tmp/libleaf.a" "$tmp/leaf.o"
refused 'void leaf(char *); char buf[120]; leaf(buf); return buf[n];' \
    'leaf reserves 64 bytes before it writes, and may run while the 1[0-9][0-9] bytes [a-z]* reserves are unwritten' \
    PREBUILT="-Wl,--whole-archive $tmp/libleaf.a -Wl,--no-whole-archive"

refused 'return n;' 'STACK_GUARD_SIZE must be one of 64 96 128 160 192 224 256' STACK_GUARD_SIZE=100
refused 'return n;' 'STACK_GUARD_SIZE must be one of 128 160 192 224 256 (FPU=hard)' STACK_GUARD_SIZE=96 FPU=hard
echo "frames the stack guard cannot catch refused"
