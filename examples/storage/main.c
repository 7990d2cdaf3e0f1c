/*
 * Settings that survive resets and power cuts, in the key-value store on
 * the flash's store partition. Each boot increments a stored boot counter
 * and prints it; the shell keeps settings: set NAME VALUE, get NAME,
 * del NAME, list. On the emulated board, keep the flash across runs with
 * `make run SIM_ARGS='--flash-file flash.bin'`.
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kvstore.h"
#include "periph/flash.h"
#include "shell.h"

static kvstore_t store;

static void report(const char *command, const char *name, int rc)
{
    if (rc == -ENOENT) {
        printf("%s: %s: not set\n", command, name);
    }
    else if (rc == -EINVAL) {
        printf("%s: names take 1-%u bytes, values up to %u\n", command, KVSTORE_KEY_MAX,
               KVSTORE_VALUE_MAX);
    }
    else if (rc == -ENOSPC) {
        printf("%s: the store is full\n", command);
    }
    else {
        printf("%s: error %d\n", command, rc);
    }
}

/* The value is the rest of the line's words, joined by single spaces. */
static int set(int argc, char **argv)
{
    if (argc < 3) {
        puts("usage: set NAME VALUE");
        return 1;
    }
    char value[SHELL_LINE_SIZE];
    size_t len = 0;
    for (int i = 2; i < argc; i++) {
        len +=
            (size_t)snprintf(value + len, sizeof(value) - len, "%s%s", i > 2 ? " " : "", argv[i]);
    }
    int rc = kvstore_write(&store, argv[1], value, len);
    if (rc != 0) {
        report("set", argv[1], rc);
    }
    return rc != 0;
}

static int get(int argc, char **argv)
{
    if (argc != 2) {
        puts("usage: get NAME");
        return 1;
    }
    /* Static: larger than a frame the stack guard admits. */
    static char value[KVSTORE_VALUE_MAX];
    int len = kvstore_read(&store, argv[1], value, sizeof(value));
    if (len < 0) {
        report("get", argv[1], len);
        return 1;
    }
    printf("%.*s\n", len, value);
    return 0;
}

static int del(int argc, char **argv)
{
    if (argc != 2) {
        puts("usage: del NAME");
        return 1;
    }
    int rc = kvstore_delete(&store, argv[1]);
    if (rc != 0) {
        report("del", argv[1], rc);
    }
    return rc != 0;
}

static int print_setting(const char *key, const void *value, size_t len, void *arg)
{
    (void)arg;
    /* The boot counter is a binary word, not a setting. */
    if (strcmp(key, "boot") != 0) {
        printf("%s=%.*s\n", key, (int)len, (const char *)value);
    }
    return 0;
}

static int list(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    kvstore_foreach(&store, print_setting, NULL);
    return 0;
}

static const shell_command_t commands[] = {
    {"set", "store a setting: set NAME VALUE", set},
    {"get", "print a setting: get NAME", get},
    {"del", "remove a setting: del NAME", del},
    {"list", "print every setting", list},
    SHELL_COMMANDS_END,
};

int main(void)
{
    int rc = kvstore_mount(&store, FLASH_STORE_BASE, FLASH_STORE_PAGES);
    if (rc < 0) {
        printf("store: mount failed (error %d)\n", rc);
        return 1;
    }
    if (rc > 0) {
        printf("store: %d corrupt record(s) skipped\n", rc);
    }
    uint32_t boots = 0;
    if (kvstore_read(&store, "boot", &boots, sizeof(boots)) != (int)sizeof(boots)) {
        boots = 0;
    }
    boots++;
    rc = kvstore_write(&store, "boot", &boots, sizeof(boots));
    if (rc != 0) {
        report("boot count", "boot", rc);
    }
    printf("boot count %lu\n", (unsigned long)boots);
    shell_run(commands);
    return 0;
}
