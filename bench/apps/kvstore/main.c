/*
 * The key-value store's costs on the store partition: WRITES writes of
 * 32-byte values over 8 keys (some open a page or collect one), READS reads,
 * then the partition filled with distinct keys until it is full, and a
 * mount of the full partition. The run ends in System OFF.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kvstore.h"
#include "lpm.h"
#include "periph/flash.h"

#define WRITES 200
#define READS  200

static kvstore_t store;

int main(void)
{
    char key[12], value[32];
    kvstore_mount(&store, FLASH_STORE_BASE, FLASH_STORE_PAGES);
    for (int i = 0; i < WRITES; i++) {
        snprintf(key, sizeof(key), "w%d", i % 8);
        memset(value, 'a' + i % 26, sizeof(value));
        kvstore_write(&store, key, value, sizeof(value));
    }
    for (int i = 0; i < READS; i++) {
        snprintf(key, sizeof(key), "w%d", i % 8);
        kvstore_read(&store, key, value, sizeof(value));
    }
    int filled = 0;
    for (;; filled++) {
        snprintf(key, sizeof(key), "f%d", filled);
        if (kvstore_write(&store, key, value, sizeof(value)) != 0) {
            break;
        }
    }
    kvstore_mount(&store, FLASH_STORE_BASE, FLASH_STORE_PAGES);
    printf("bench-kvstore: %d more keys filled the store\n", filled);
    lpm_set(LPM_OFF);
    return 0;
}
