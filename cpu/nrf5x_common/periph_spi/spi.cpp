/*
 * SPIM2. Each part of a transfer (at most 255 bytes, EasyDMA's MAXCNT) is
 * one START: the controller clocks out TXD, or ORC (0xFF) where there is
 * none, and stores RXD; the END interrupt wakes the caller. A part that
 * does not end in time is abandoned by disabling the controller.
 * Erratum 58 (an extra byte clocked when RXD.MAXCNT is 1 and TXD.MAXCNT at
 * most 1) is not worked around: such a part comes only last in a transfer
 * (parts are 255 bytes, then the rest), so on the chip the extra byte is
 * clocked after every byte asked for and is not stored; a caller that
 * keeps the chip select low across transfers would see it.
 * Registers: research/storage-buses-facts.md, 3.2.
 */
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cpu.h"
#include "event_flags.h"
#include "irq.h"
#include "mutex.h"
#include "periph/spi.h"

namespace {

constexpr uint32_t enable_spim = 7;
constexpr uint32_t int_end = 1u << 6;
constexpr uint32_t flag_end = 1u << 0;
constexpr uint32_t config_lsb_first = 1u << 0, config_cpha = 1u << 1, config_cpol = 1u << 2;
constexpr uint32_t default_timeout_us = 100000;
constexpr size_t part_max = 255, bounce_size = 32;

/* storage-buses-facts.md, 3.2: K125 to M8. */
constexpr uint32_t frequency_value[] = {0x02000000, 0x04000000, 0x08000000, 0x10000000,
                                        0x20000000, 0x40000000, 0x80000000};

NRF_SPIM_Type *const spim = NRF_SPIM2;
uint32_t timeout_us = default_timeout_us;
mutex_t lock = MUTEX_INIT;
event_flags_t done = EVENT_FLAGS_INIT;
unsigned selected_cs;
uint8_t bounce[bounce_size];

bool in_ram(const void *p)
{
    return (reinterpret_cast<uintptr_t>(p) & 0xE0000000U) == 0x20000000U;
}

uint32_t address_of(const void *p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

int run_part(const uint8_t *out, uint8_t *in, size_t len)
{
    spim->TXD_PTR = address_of(out);
    spim->TXD_MAXCNT = out ? len : 0;
    spim->RXD_PTR = address_of(in);
    spim->RXD_MAXCNT = in ? len : 0;
    spim->ORC = 0xFF;
    spim->EVENTS_END = 0;
    event_flags_clear(&done, flag_end);
    spim->INTENSET = int_end;
    spim->TASKS_START = 1;
    if (event_flags_wait_any_timeout(&done, flag_end, nullptr, timeout_us) != 0) {
        spim->INTENCLR = int_end;
        spim->ENABLE = 0;
        spim->ENABLE = enable_spim;
        return -ETIMEDOUT;
    }
    return 0;
}

}

extern "C" {

int spi_init(spi_t bus, const spi_config_t *config)
{
    if (bus >= SPI_NUMOF || config == nullptr || config->sck_pin > 31 || config->mosi_pin > 31 ||
        config->miso_pin > 31) {
        return -EINVAL;
    }
    timeout_us = config->timeout_us ? config->timeout_us : default_timeout_us;
    spim->ENABLE = 0;
    NRF_P0->OUTCLR = 1UL << config->sck_pin;
    NRF_P0->DIRSET = (1UL << config->sck_pin) | (1UL << config->mosi_pin);
    NRF_P0->DIRCLR = 1UL << config->miso_pin;
    spim->PSEL_SCK = config->sck_pin;
    spim->PSEL_MOSI = config->mosi_pin;
    spim->PSEL_MISO = config->miso_pin;
    spim->ENABLE = enable_spim;
    NVIC_EnableIRQ(SPIM2_SPIS2_SPI2_IRQn);
    return 0;
}

int spi_init_cs(spi_t bus, unsigned cs)
{
    if (bus >= SPI_NUMOF || cs > 31) {
        return -EINVAL;
    }
    NRF_P0->OUTSET = 1UL << cs;
    NRF_P0->DIRSET = 1UL << cs;
    return 0;
}

int spi_acquire(spi_t bus, unsigned cs, spi_mode_t mode, spi_clk_t clk, int lsb_first)
{
    if (bus >= SPI_NUMOF || cs > 31 || mode > SPI_MODE_3 || clk > SPI_CLK_8M) {
        return -EINVAL;
    }
    mutex_lock(&lock);
    const bool cpol = mode == SPI_MODE_2 || mode == SPI_MODE_3;
    const bool cpha = mode == SPI_MODE_1 || mode == SPI_MODE_3;
    spim->CONFIG =
        (lsb_first ? config_lsb_first : 0) | (cpha ? config_cpha : 0) | (cpol ? config_cpol : 0);
    spim->FREQUENCY = frequency_value[clk];
    selected_cs = cs;
    NRF_P0->OUTCLR = 1UL << cs;
    return 0;
}

void spi_release(spi_t bus)
{
    (void)bus;
    NRF_P0->OUTSET = 1UL << selected_cs;
    mutex_unlock(&lock);
}

int spi_transfer(spi_t bus, const void *out, void *in, size_t len)
{
    if (bus >= SPI_NUMOF || (in != nullptr && !in_ram(in))) {
        return -EINVAL;
    }
    const uint8_t *src = static_cast<const uint8_t *>(out);
    uint8_t *dst = static_cast<uint8_t *>(in);
    while (len > 0) {
        size_t n = len < part_max ? len : part_max;
        const uint8_t *part_out = src;
        if (src != nullptr && !in_ram(src)) {
            n = n < bounce_size ? n : bounce_size;
            memcpy(bounce, src, n);
            part_out = bounce;
        }
        const int result = run_part(part_out, dst, n);
        if (result != 0) {
            return result;
        }
        len -= n;
        src = src ? src + n : nullptr;
        dst = dst ? dst + n : nullptr;
    }
    return 0;
}

void isr_spi2(void)
{
    if (spim->EVENTS_END != 0) {
        spim->EVENTS_END = 0;
        event_flags_set(&done, flag_end);
    }
    irq_handler_end();
}
}
