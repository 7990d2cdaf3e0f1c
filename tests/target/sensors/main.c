/*
 * Random bytes and the die temperature as the board's environment sets
 * them: the bytes follow --seed, the temperature --temperature and, each
 * time a line arrives, the input script's @temperature steps. The run ends
 * idle once the input is used up.
 */
#include <stdio.h>
#include <stdint.h>

#include "periph/die_temp.h"
#include "periph/hwrng.h"

static void print_temperature(const char *when)
{
    const int32_t centi = die_temp_read();
    const int32_t whole = centi / 100, hundredths = centi % 100;
    printf("%s: %s%ld.%02ld degC\n", when, centi < 0 ? "-" : "", (long)(whole < 0 ? -whole : whole),
           (long)(hundredths < 0 ? -hundredths : hundredths));
}

int main(void)
{
    uint8_t bytes[16];
    hwrng_read(bytes, sizeof(bytes));
    printf("random:");
    for (unsigned i = 0; i < sizeof(bytes); i++) {
        printf(" %02x", bytes[i]);
    }
    printf("\n");
    hwrng_read(bytes, 0);
    puts("no bytes: returns");

    print_temperature("at start");
    char line[16];
    while (fgets(line, sizeof(line), stdin) != NULL) {
        print_temperature("after a line");
    }
    return 0;
}
