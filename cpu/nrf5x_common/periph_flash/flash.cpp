// Flash erases and writes through the NVMC. CONFIG selects write or erase
// (never both: the chip's behaviour is then undefined) and goes back to
// read-only after each call, so a stray store into flash changes nothing.
// The chip halts the CPU while it programs a word (and, when the code runs
// from flash, while it erases), so interrupts may stay enabled: they are
// taken between words. READY is still polled, as the chip requires before
// the next operation.
#include "periph/flash.h"

#include <errno.h>
#include <string.h>

#include "cpu_conf.h"
#include "mutex.h"

namespace {

mutex_t lock = MUTEX_INIT;

bool in_store(uintptr_t addr, size_t len)
{
    return addr >= FLASH_STORE_BASE && addr <= uintptr_t(_estorage) &&
           len <= uintptr_t(_estorage) - addr;
}

void wait_ready()
{
    while (!(NRF_NVMC->READY & NVMC_READY_READY_Ready)) {
    }
}

void set_config(uint32_t mode)
{
    NRF_NVMC->CONFIG = mode;
    wait_ready();
}

} // namespace

extern "C" int flash_erase_page(uintptr_t addr)
{
    if (addr % FLASH_PAGE_SIZE || !in_store(addr, FLASH_PAGE_SIZE)) {
        return -EINVAL;
    }
    mutex_lock(&lock);
    set_config(NVMC_CONFIG_WEN_Een);
    NRF_NVMC->ERASEPAGE = addr;
    wait_ready();
    set_config(NVMC_CONFIG_WEN_Ren);
    mutex_unlock(&lock);
    return 0;
}

extern "C" int flash_write(uintptr_t addr, const void *data, size_t len)
{
    if (addr % FLASH_WORD_SIZE || len % FLASH_WORD_SIZE || !in_store(addr, len)) {
        return -EINVAL;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    mutex_lock(&lock);
    set_config(NVMC_CONFIG_WEN_Wen);
    for (size_t i = 0; i < len; i += FLASH_WORD_SIZE) {
        uint32_t word;
        memcpy(&word, bytes + i, sizeof(word));
        *reinterpret_cast<volatile uint32_t *>(addr + i) = word;
        wait_ready();
    }
    set_config(NVMC_CONFIG_WEN_Ren);
    mutex_unlock(&lock);
    return 0;
}
