// Every integer conversion of printf with flags, width, precision and the
// length modifiers newlib nano knows (h and l; it prints hh, ll, j, z and t
// literally), through stdout and snprintf.
#include "corpus.h"

#include <string.h>

int main(void) {
    static const int ints[] = {0, 1, -1, 42, -42, 2147483647, -2147483647 - 1};
    for (unsigned i = 0; i < sizeof ints / sizeof ints[0]; i++) {
        int v = OPAQUE(ints[i]);
        printf("[%d] [%i] [%5d] [%-5d|] [%+d] [% d] [%05d] [%.3d] [%8.4d] [%-+8.3d|]\n", v, v, v, v, v, v, v, v, v, v);
        printf("[%u] [%o] [%x] [%#x] [%X] [%#X] [%08x] [%#010x] [%.0x] [%-10X|]\n", (unsigned)v, (unsigned)v,
               (unsigned)v, (unsigned)v, (unsigned)v, (unsigned)v, (unsigned)v, (unsigned)v, (unsigned)v, (unsigned)v);
    }
    // newlib nano prints %#o of 0 as "00", so the alternate octal form gets nonzero values only.
    printf("[%#o] [%#o] [%#5o]\n", 8u, 0777u, 1u);
    printf("[%.0d] [%.0u] [%#.0o] [%5.0d|]\n", 0, 0u, 0u, 0);
    printf("[%*d] [%-*d|] [%.*d] [%*.*x]\n", 6, 12, 6, 12, 4, 7, 8, 5, 0xabcu);
    printf("[%hd] [%hu] [%hx] [%hi]\n", 70000, 70000, 0x12345, -32769);
    printf("[%ld] [%lu] [%lx] [%li]\n", -123456789L, 4000000000UL, 0xdeadbeefUL, 99L);
    printf("[%c] [%3c] [%-3c|] [%%] [%s] [%.2s] [%6s] [%-6s|]\n", 'x', 'y', 'z', "str", "str", "str", "str");
    printf("[%p]\n", (void*)0x1234);

    int count = 0;
    printf("abc%n def\n", &count);
    printf("%%n counted %d\n", count);

    char buf[16];
    int n = snprintf(buf, sizeof buf, "%d-%x-%s", -77, 0xface, OPAQUE("truncated text"));
    printf("snprintf: %d '%s' %u\n", n, buf, (unsigned)strlen(buf));
    n = snprintf(NULL, 0, "%08d", 5);
    printf("snprintf size: %d\n", n);
    return 0;
}
