#!/bin/sh
# A frame sized at run time could step over a thread's stack guard in one
# move: an application with a variable-length array, or one calling alloca,
# does not build, even without WERROR, and the error names the line.
# Usage: $0 TARNBASE
set -eu
src=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'APPLICATION = dynamic\ninclude $(TARNBASE)/makefiles/app.mk\n' >"$tmp/Makefile"
for case in 'char buf[n]; buf[0] = 0; return buf[0];:vla' \
            'char *buf = __builtin_alloca(n); buf[0] = 0; return buf[0];:alloca'; do
    body=${case%:*}
    flag=${case##*:}
    printf 'int frame(int n);\nint frame(int n) { %s }\nint main(void) { return frame(8); }\n' "$body" >"$tmp/main.c"
    if out=$(make -C "$tmp" --no-print-directory TARNBASE="$src" WERROR=0 2>&1); then
        echo "FAIL: a frame with $flag built"
        exit 1
    fi
    echo "$out" | grep -q "main.c:2:.*-Werror=$flag" || { echo "FAIL: no error naming the $flag:"; echo "$out"; exit 1; }
done
echo "frames sized at run time refused"
