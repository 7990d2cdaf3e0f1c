// The C library's string and memory functions, at every alignment the word
// loops care about, plus conversions and sorting.
#include "corpus.h"

#include <stdlib.h>
#include <string.h>

// Each library call works on fixed inputs and has its result printed. The buffer tests hash the
// whole of dst, so a byte written outside the intended range changes the printed value too. State
// carries over: the memmove and memset steps work on what the step before left in dst, and the
// memset line continues the sum begun by the memcpy loop.
static uint32_t checksum(const uint8_t* p, size_t n) {
    uint32_t sum = 0;
    while (n--) sum = sum * 33 + *p++;
    return sum;
}

static int compare_ints(const void* a, const void* b) {
    int x = *(const int*)a, y = *(const int*)b;
    // Returning x - y could overflow for values far apart; this yields -1, 0 or 1.
    return (x > y) - (x < y);
}

int main(void) {
    static uint8_t src[96], dst[96];
    for (unsigned i = 0; i < sizeof src; i++) src[i] = (uint8_t)(i * 7 + 3);

    uint32_t sum = 0;
    for (unsigned soff = 0; soff < 4; soff++)
        for (unsigned doff = 0; doff < 4; doff++)
            for (unsigned len = 0; len < 40; len += 7) {
                memset(dst, 0xee, sizeof dst);
                memcpy(dst + doff, src + soff, OPAQUE(len));
                sum = sum * 3 + checksum(dst, sizeof dst);
            }
    show32("memcpy", sum);

    memcpy(dst, src, sizeof dst);
    // Source bytes 0-49 overlap destination bytes 5-54, so a plain ascending copy would overwrite
    // source bytes before reading them.
    memmove(dst + 5, dst, 50);
    show32("memmove up", checksum(dst, sizeof dst));
    memmove(dst, dst + 9, 60);
    show32("memmove down", checksum(dst, sizeof dst));
    for (unsigned off = 0; off < 4; off++) {
        memset(dst + off, (int)(0x40 + off), OPAQUE(37u));
        sum = sum * 5 + checksum(dst, sizeof dst);
    }
    show32("memset", sum);
    show32("memcmp eq", (uint32_t)memcmp(src, src, 50));
    show32("memcmp lt", memcmp("abcd", "abce", 4) < 0);
    // The factor 7 is odd, so the 96 bytes of src are all different and the first match is at
    // index 77.
    show32("memchr", (uint32_t)((const uint8_t*)memchr(src, src[77], sizeof src) - src));

    char buf[64];
    strcpy(buf, "hello");
    strcat(buf, ", world");
    printf("strcat: %s (%u)\n", buf, (unsigned)strlen(buf));
    // Pads with zeros up to 6 bytes, so buf[4] prints 0 while buf[7] still holds the 'w' (119) of
    // "hello, world".
    strncpy(buf, "abc", 6);
    printf("strncpy: %s %d %d\n", buf, buf[4], buf[7]);
    printf("strcmp: %d %d %d\n", strcmp("abc", "abd") < 0, strcmp("b", "a") > 0, strcmp("same", "same"));
    printf("strncmp: %d\n", strncmp("prefix-one", "prefix-two", 7));
    const char* text = "the quick brown fox jumps over the lazy dog";
    printf("strchr: %s\n", strchr(text, 'q'));
    printf("strrchr: %s\n", strrchr(text, 't'));
    printf("strstr: %s\n", strstr(text, "fox"));
    printf("strspn: %u strcspn: %u\n", (unsigned)strspn(text, "the "), (unsigned)strcspn(text, "xyz"));

    char* end;
    printf("strtol: %ld %ld %ld\n", strtol("-12345", &end, 10), strtol("0x7fff", &end, 16), strtol("  0777", &end, 0));
    unsigned long ul = strtoul("4294967295xyz", &end, 10);
    printf("strtoul: %lu rest '%s'\n", ul, end);
    printf("atoi: %d\n", atoi("  -42abc"));

    int numbers[24];
    // 101 is prime, so the 24 values are distinct: the sorted order is unique and the search has a
    // single match.
    for (int i = 0; i < 24; i++) numbers[i] = (i * 7919) % 101 - 50;
    qsort(numbers, 24, sizeof numbers[0], compare_ints);
    for (int i = 0; i < 24; i++) printf("%d%c", numbers[i], i == 23 ? '\n' : ' ');
    int key = numbers[17];
    int* found = bsearch(&key, numbers, 24, sizeof numbers[0], compare_ints);
    printf("bsearch: %d\n", found ? *found : -1);
    return 0;
}
