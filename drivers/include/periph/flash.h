/*
 * The chip's own flash: page erases and word writes through the NVMC, for
 * the store partition the linker script places above the image. Provided by
 * the optional module periph_flash.
 *
 * Flash reads as memory: read it through a pointer. A write can only clear
 * bits; a page must be erased (all ones) before a word of it is written
 * again. The CPU stalls while the controller works, so a call takes the
 * chip's write or erase time whatever the caller's priority.
 */
#ifndef PERIPH_FLASH_H
#define PERIPH_FLASH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The erase unit and the write unit. */
#define FLASH_PAGE_SIZE (4096u)
#define FLASH_WORD_SIZE (4u)

/* The store partition, [_sstorage, _estorage), page-aligned (linker script). */
extern const uint8_t _sstorage[];
extern const uint8_t _estorage[];
#define FLASH_STORE_BASE ((uintptr_t)_sstorage)
#define FLASH_STORE_PAGES                                                                          \
    ((unsigned)((uintptr_t)_estorage - (uintptr_t)_sstorage) / FLASH_PAGE_SIZE)

/*
 * Erases the page at `addr` (page-aligned) to all ones. Returns 0, -EINVAL
 * for an address that is not the start of a page of the store partition.
 * Thread code: callers are serialised.
 */
int flash_erase_page(uintptr_t addr);

/*
 * Writes `len` bytes (a multiple of FLASH_WORD_SIZE) from `data` to the
 * word-aligned `addr`, one word at a time: each flash bit ends as the AND of
 * its old value and the new one. Returns 0, -EINVAL when the range is not
 * word-aligned or leaves the store partition. Thread code: callers are
 * serialised; `data` may be unaligned.
 */
int flash_write(uintptr_t addr, const void *data, size_t len);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_FLASH_H */
