/*
 * The power-cut sweep's workload, on three pages of the store partition so
 * that it runs through garbage collections. With the UICR's CUSTOMER[0]
 * erased it runs its steps: three keys written once and kept (a collection
 * must move them), one written and deleted (it must not come back), then
 * writes, overwrites and deletes of five keys, each announced on the console before it starts ("step N set KEY VALUE",
 * "step N del KEY"), and counted in powercut_completed once it returns. With
 * CUSTOMER[0] written (the sweep does, after a cut) it checks instead: it
 * mounts, lists every key ("key KEY LEN HASH"), writes and reads back one
 * more, and says "checked".
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kvstore.h"
#include "periph/flash.h"

#define STEPS (180)
#define PAGES (3)
#define UICR_CUSTOMER0 (*(volatile const uint32_t*)0x10001080)

/* Read by the sweep at the cut: the steps that had returned. */
volatile uint32_t powercut_completed;

static kvstore_t store;

/* FNV-1a: the check lists values by length and hash, not in full. */
static uint32_t hash(const void* data, size_t len) {
    const uint8_t* p = data;
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < len; i++) {
        h = (h ^ p[i]) * 16777619u;
    }
    return h;
}

static void workload(void) {
    char key[4];
    static char value[KVSTORE_VALUE_MAX]; /* larger than a frame the stack guard admits */
    for (unsigned i = 0; i < STEPS; i++) {
        if (i < 3) {
            snprintf(key, sizeof(key), "c%u", i);
        } else if (i < 5) {
            snprintf(key, sizeof(key), "d0");
        } else {
            snprintf(key, sizeof(key), "k%u", i % 5);
        }
        int rc;
        if (i == 4 || (i > 4 && i % 7 == 3)) {
            printf("step %u del %s\n", i, key);
            rc = kvstore_delete(&store, key);
            if (rc == -ENOENT) {
                rc = 0;
            }
        } else {
            size_t len = 20 + (i * 37) % 120;
            memset(value, 'A' + i % 26, len);
            printf("step %u set %s %.*s\n", i, key, (int)len, value);
            rc = kvstore_write(&store, key, value, len);
        }
        if (rc != 0) {
            printf("step %u failed: %d\n", i, rc);
            return;
        }
        powercut_completed = i + 1;
    }
    puts("workload done");
}

static int list_key(const char* key, const void* value, size_t len, void* arg) {
    (void)arg;
    printf("key %s %u %08lx\n", key, (unsigned)len, (unsigned long)hash(value, len));
    return 0;
}

static void check(void) {
    kvstore_foreach(&store, list_key, NULL);
    char back[8];
    int rc = kvstore_write(&store, "after", "cut", 3);
    int len = kvstore_read(&store, "after", back, sizeof(back));
    if (rc != 0 || len != 3 || memcmp(back, "cut", 3) != 0) {
        printf("write after the cut failed: %d %d\n", rc, len);
        return;
    }
    puts("checked");
}

int main(void) {
    int rc = kvstore_mount(&store, FLASH_STORE_BASE, PAGES);
    printf("mount %d\n", rc);
    if (rc < 0) {
        return 1;
    }
    if (UICR_CUSTOMER0 == 0xFFFFFFFFu) {
        workload();
    } else {
        check();
    }
    return 0;
}
