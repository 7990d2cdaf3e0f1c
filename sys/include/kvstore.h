/*
 * A key-value store in flash that survives power loss. Keys are strings of
 * 1 to KVSTORE_KEY_MAX bytes, values 0 to KVSTORE_VALUE_MAX bytes. After a
 * power cut at any moment, a key holds either its old or its new value,
 * never a mix, and a deleted key never comes back. Provided by the optional
 * module kvstore (it uses periph_flash); the format is in doc/kvstore.md.
 *
 * The store lives in whole flash pages and keeps one of them free for its
 * garbage collection. A record takes 8 bytes, its key and its value,
 * rounded up to a multiple of 4. A write of an R-byte record succeeds while
 * the live records (one per key) take at most (pages - 1) * (4064 - R)
 * bytes, and leave room for a deletion (R = 40) after it: so a collection
 * always finds room, and a full store can still delete.
 * Every call but kvstore_mount() takes the store's lock: threads may share
 * a store; interrupt handlers may not use it.
 */
#ifndef KVSTORE_H
#define KVSTORE_H

#include <stddef.h>
#include <stdint.h>

#include "mutex.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KVSTORE_KEY_MAX   (32u)
#define KVSTORE_VALUE_MAX (256u)
/* One page for the records, one kept free. */
#define KVSTORE_PAGES_MIN (2u)

/* A mounted store; its members are the store's own. */
typedef struct {
    uintptr_t base; /* the first page's address */
    unsigned pages;
    mutex_t lock;
    uint32_t next_seq;     /* the sequence number of the next page opened */
    unsigned active;       /* the page records are added to; `pages` when none */
    uint32_t write_offset; /* where the next record goes in it */
    uint32_t live;         /* bytes of the records that hold the keys' values */
    unsigned corrupt;      /* corrupt records met since mount (skipped) */
} kvstore_t;

/*
 * Mounts the store in `pages` flash pages from the page-aligned `base` (for
 * the linker's partition: FLASH_STORE_BASE and FLASH_STORE_PAGES from
 * periph/flash.h). Blank or foreign flash is an empty store. Finishes or
 * undoes whatever a power cut interrupted, so it succeeds after any cut.
 * Returns the number of corrupt records it skipped (0 normally; a cut
 * record counts), -EINVAL for a bad base or fewer than KVSTORE_PAGES_MIN
 * pages, -EPROTO when a page holds the store in another format version,
 * -EIO when the flash does not erase.
 */
int kvstore_mount(kvstore_t *store, uintptr_t base, unsigned pages);

/*
 * Stores `len` bytes at `value` under `key`, replacing any value it had;
 * the new value is in place once the call returns. Returns 0, -EINVAL for
 * an empty or too long key or a value over KVSTORE_VALUE_MAX, -ENOSPC when
 * the live records and this one do not fit, -EIO when the flash fails.
 */
int kvstore_write(kvstore_t *store, const char *key, const void *value, size_t len);

/*
 * Copies up to `size` bytes of the value of `key` to `buf`. Returns the
 * value's full length (which may exceed `size`), -ENOENT when the key has
 * no value, -EINVAL for a bad key.
 */
int kvstore_read(kvstore_t *store, const char *key, void *buf, size_t size);

/*
 * Removes `key`. Returns 0, -ENOENT when it had no value, -EINVAL for a bad
 * key, -ENOSPC when not even the deletion's record fits, -EIO.
 */
int kvstore_delete(kvstore_t *store, const char *key);

/*
 * Called once per key with its NUL-terminated name and its value (which
 * points into flash). A nonzero result ends the walk. Must not call the
 * store.
 */
typedef int (*kvstore_visit_t)(const char *key, const void *value, size_t len, void *arg);

/*
 * Visits every key that has a value, oldest record first. Returns 0, or the
 * first nonzero result of `visit`.
 */
int kvstore_foreach(kvstore_t *store, kvstore_visit_t visit, void *arg);

#ifdef __cplusplus
}
#endif

#endif /* KVSTORE_H */
