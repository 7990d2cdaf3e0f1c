/*
 * The flash driver and the key-value store on the chip: the driver refuses
 * what is not a page or word of the store partition, a second write to a
 * word only clears more bits, an erase sets the page to ones; the store
 * writes, overwrites, deletes, lists and reads, and a second mount finds
 * what the first left.
 */
#include <stdint.h>
#include <stdio.h>

#include "kvstore.h"
#include "periph/flash.h"

static int print_key(const char *key, const void *value, size_t len, void *arg)
{
    (void)arg;
    printf("  %s=%.*s\n", key, (int)len, (const char *)value);
    return 0;
}

static void show(kvstore_t *store, const char *key)
{
    char value[16];
    int len = kvstore_read(store, key, value, sizeof(value));
    if (len < 0) {
        printf("read %s: %d\n", key, len);
    }
    else {
        printf("read %s: %.*s\n", key, len, value);
    }
}

int main(void)
{
    const uintptr_t page = FLASH_STORE_BASE;
    const volatile uint32_t *word = (const volatile uint32_t *)page;
    const uintptr_t code = (uintptr_t)&main & ~(uintptr_t)(FLASH_PAGE_SIZE - 1);
    uint32_t value = 0xFFFF00FF;

    printf("erase off a page boundary: %d\n", flash_erase_page(page + 4));
    printf("erase of the image's page: %d\n", flash_erase_page(code));
    printf("write off a word boundary: %d\n", flash_write(page + 2, &value, 4));
    printf("write of 3 bytes: %d\n", flash_write(page, &value, 3));
    printf("write past the partition: %d\n", flash_write((uintptr_t)_estorage - 4, &value, 8));

    printf("erase: %d, word %08lx\n", flash_erase_page(page), (unsigned long)*word);
    flash_write(page, &value, 4);
    value = 0x0F0F0F0F;
    flash_write(page, &value, 4);
    printf("two writes: %08lx\n", (unsigned long)*word);
    flash_erase_page(page);
    printf("erased again: %08lx\n", (unsigned long)*word);

    kvstore_t store;
    printf("mount: %d\n", kvstore_mount(&store, page, 2));
    printf("write a: %d\n", kvstore_write(&store, "a", "1", 1));
    printf("write b: %d\n", kvstore_write(&store, "b", "22", 2));
    printf("overwrite a: %d\n", kvstore_write(&store, "a", "333", 3));
    printf("delete b: %d, again: %d\n", kvstore_delete(&store, "b"), kvstore_delete(&store, "b"));
    show(&store, "a");
    show(&store, "b");
    puts("list:");
    kvstore_foreach(&store, print_key, NULL);
    printf("mount again: %d\n", kvstore_mount(&store, page, 2));
    show(&store, "a");
    show(&store, "b");
    puts("storage: done");
    return 0;
}
