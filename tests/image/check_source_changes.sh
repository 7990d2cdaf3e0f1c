#!/bin/sh
# An application's sources change without `make clean`: main.cpp becomes
# main.c and builds again at once, as C; a source file deleted leaves the
# image. Usage: $0 TARNBASE
set -eu
src=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'APPLICATION = renamed\ninclude $(TARNBASE)/makefiles/app.mk\n' >"$tmp/Makefile"
cat >"$tmp/main.cpp" <<'SOURCE'
#include <stdio.h>
extern "C" void greet(void) __attribute__((weak));
int main(void)
{
#ifdef __cplusplus
    puts("built as C++");
#else
    puts("built as C");
#endif
    if (greet) {
        greet();
    }
    return 0;
}
SOURCE
cat >"$tmp/greet.c" <<'SOURCE'
#include <stdio.h>
void greet(void)
{
    puts("greeted by a second file");
}
SOURCE
build() { make -C "$tmp" -j2 --no-print-directory TARNBASE="$src" >/dev/null; }
bin="$tmp/bin/nrf52dk/renamed.bin"

build
grep -aq 'built as C++' "$bin" || { echo "FAIL: main.cpp was not built as C++"; exit 1; }
grep -aq 'greeted by a second file' "$bin" || { echo "FAIL: greet.c was not linked"; exit 1; }
sed 's/extern "C" //' "$tmp/main.cpp" >"$tmp/main.c"
rm "$tmp/main.cpp"
build || { echo "FAIL: the build broke after renaming main.cpp to main.c"; exit 1; }
if grep -aq 'built as C++' "$bin" || ! grep -aq 'built as C' "$bin"; then
    echo "FAIL: the image still holds the C++ object"; exit 1
fi
rm "$tmp/greet.c"
build || { echo "FAIL: the build broke after deleting greet.c"; exit 1; }
if grep -aq 'greeted by a second file' "$bin"; then
    echo "FAIL: the image still holds the deleted file's object"; exit 1
fi
echo ok
