#!/bin/sh
# An application whose main.cpp becomes main.c builds again at once, as C,
# without `make clean`. Usage: $0 TARNBASE
set -eu
src=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'APPLICATION = renamed\ninclude $(TARNBASE)/makefiles/app.mk\n' >"$tmp/Makefile"
cat >"$tmp/main.cpp" <<'SOURCE'
#include <stdio.h>
int main(void)
{
#ifdef __cplusplus
    puts("built as C++");
#else
    puts("built as C");
#endif
    return 0;
}
SOURCE
build() { make -C "$tmp" -j2 --no-print-directory TARNBASE="$src" >/dev/null; }
bin="$tmp/bin/nrf52dk/renamed.bin"

build
grep -aq 'built as C++' "$bin" || { echo "FAIL: main.cpp was not built as C++"; exit 1; }
mv "$tmp/main.cpp" "$tmp/main.c"
build || { echo "FAIL: the build broke after renaming main.cpp to main.c"; exit 1; }
if grep -aq 'built as C++' "$bin" || ! grep -aq 'built as C' "$bin"; then
    echo "FAIL: the image still holds the C++ object"; exit 1
fi
echo ok
