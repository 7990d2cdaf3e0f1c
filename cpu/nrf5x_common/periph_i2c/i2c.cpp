/*
 * TWIM0/1. A transaction is set up whole before it starts: the shorts
 * chain the write's last byte to the read (LASTTX_STARTRX) and the last
 * byte to the STOP, so the CPU sleeps from STARTTX to STOPPED. A NACK
 * raises ERROR, after which the handler asks for the STOP; the STOPPED
 * interrupt wakes the caller. A transaction that does not end in time (a
 * target holding SCL) is abandoned by disabling the controller, the only
 * way to release a TWIM that cannot clock out its STOP.
 * Registers: research/storage-buses-facts.md, 3.1.
 */
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cpu.h"
#include "event_flags.h"
#include "irq.h"
#include "mutex.h"
#include "periph/i2c.h"
#include "thread.h"

namespace {

constexpr uint32_t enable_twim = 6;
constexpr uint32_t shorts_lasttx_startrx = 1u << 7, shorts_lasttx_stop = 1u << 9,
                   shorts_lastrx_stop = 1u << 12;
constexpr uint32_t int_stopped = 1u << 1, int_error = 1u << 9;
constexpr uint32_t errorsrc_overrun = 1u << 0, errorsrc_anack = 1u << 1, errorsrc_dnack = 1u << 2;
constexpr uint32_t flag_stopped = 1u << 0;
constexpr uint32_t default_timeout_us = 100000;
constexpr size_t bounce_size = 32;

/* storage-buses-facts.md, 3.1. K400 gives 390.6 kHz (erratum 219's note). */
constexpr uint32_t frequency_value[] = {0x01980000, 0x04000000, 0x06400000};

struct bus {
    NRF_TWIM_Type *twim;
    IRQn_Type irq;
    uint32_t timeout_us;
    mutex_t lock;
    kernel_pid_t holder; /* the thread that acquired it, or KERNEL_PID_UNDEF */
    event_flags_t done;
    uint32_t errorsrc; /* ERRORSRC as the handler found it */
    uint8_t bounce[1 + bounce_size];
};

bus buses[I2C_NUMOF] = {
    {NRF_TWIM0,
     SPIM0_SPIS0_TWIM0_TWIS0_SPI0_TWI0_IRQn,
     0,
     MUTEX_INIT,
     KERNEL_PID_UNDEF,
     EVENT_FLAGS_INIT,
     0,
     {}},
    {NRF_TWIM1,
     SPIM1_SPIS1_TWIM1_TWIS1_SPI1_TWI1_IRQn,
     0,
     MUTEX_INIT,
     KERNEL_PID_UNDEF,
     EVENT_FLAGS_INIT,
     0,
     {}},
};

bool in_ram(const void *p)
{
    return (reinterpret_cast<uintptr_t>(p) & 0xE0000000U) == 0x20000000U;
}

uint32_t address_of(const void *p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

/* Interrupt context: an error asks for the STOP, which ends every transaction. */
void isr(bus &b)
{
    NRF_TWIM_Type *twim = b.twim;
    if (twim->EVENTS_ERROR != 0) {
        twim->EVENTS_ERROR = 0;
        b.errorsrc = twim->ERRORSRC;
        twim->ERRORSRC = b.errorsrc;
        twim->TASKS_STOP = 1;
    }
    if (twim->EVENTS_STOPPED != 0) {
        twim->EVENTS_STOPPED = 0;
        event_flags_set(&b.done, flag_stopped);
    }
    irq_handler_end();
}

/* The bus for the calling thread: locked here unless it already holds it.
 * Returns whether this call locked it. */
bool enter(bus &b)
{
    if (b.holder == thread_running_pid()) {
        return false;
    }
    mutex_lock(&b.lock);
    return true;
}

int run(bus &b, uint8_t addr, const uint8_t *tx, size_t tx_len, uint8_t *rx, size_t rx_len)
{
    NRF_TWIM_Type *twim = b.twim;
    twim->ADDRESS = addr;
    twim->EVENTS_STOPPED = 0;
    twim->EVENTS_ERROR = 0;
    twim->ERRORSRC = errorsrc_overrun | errorsrc_anack | errorsrc_dnack;
    b.errorsrc = 0;
    event_flags_clear(&b.done, flag_stopped);
    twim->TXD_PTR = address_of(tx);
    twim->TXD_MAXCNT = tx_len;
    twim->RXD_PTR = address_of(rx);
    twim->RXD_MAXCNT = rx_len;
    twim->SHORTS = tx_len && rx_len ? shorts_lasttx_startrx | shorts_lastrx_stop
                   : tx_len         ? shorts_lasttx_stop
                                    : shorts_lastrx_stop;
    twim->INTENSET = int_stopped | int_error;
    if (tx_len != 0) {
        twim->TASKS_STARTTX = 1;
    }
    else {
        twim->TASKS_STARTRX = 1;
    }
    if (event_flags_wait_any_timeout(&b.done, flag_stopped, nullptr, b.timeout_us) != 0) {
        /* Disabling is the one way out of a bus that cannot clock. */
        twim->INTENCLR = int_stopped | int_error;
        twim->ENABLE = 0;
        twim->ENABLE = enable_twim;
        return -ETIMEDOUT;
    }
    if (b.errorsrc & errorsrc_anack) {
        return -ENXIO;
    }
    if (b.errorsrc & (errorsrc_dnack | errorsrc_overrun)) {
        return -EIO;
    }
    return 0;
}

}

extern "C" {

int i2c_init(i2c_t dev, const i2c_config_t *config)
{
    if (dev >= I2C_NUMOF || config == nullptr || config->scl_pin > 31 || config->sda_pin > 31 ||
        config->speed > I2C_SPEED_400K) {
        return -EINVAL;
    }
    bus &b = buses[dev];
    b.timeout_us = config->timeout_us ? config->timeout_us : default_timeout_us;
    NRF_TWIM_Type *twim = b.twim;
    twim->ENABLE = 0;
    /* Open-drain lines with the board's pull-ups: input, standard 0, disconnect 1. */
    NRF_P0->PIN_CNF[config->scl_pin] = GPIO_PIN_CNF_DRIVE_S0D1 << GPIO_PIN_CNF_DRIVE_Pos;
    NRF_P0->PIN_CNF[config->sda_pin] = GPIO_PIN_CNF_DRIVE_S0D1 << GPIO_PIN_CNF_DRIVE_Pos;
    twim->PSEL_SCL = config->scl_pin;
    twim->PSEL_SDA = config->sda_pin;
    twim->FREQUENCY = frequency_value[config->speed];
    twim->ENABLE = enable_twim;
    NVIC_EnableIRQ(b.irq);
    return 0;
}

void i2c_acquire(i2c_t dev)
{
    bus &b = buses[dev];
    mutex_lock(&b.lock);
    b.holder = thread_running_pid();
}

void i2c_release(i2c_t dev)
{
    bus &b = buses[dev];
    b.holder = KERNEL_PID_UNDEF;
    mutex_unlock(&b.lock);
}

int i2c_write_read(i2c_t dev, uint8_t addr, const void *tx, size_t tx_len, void *rx, size_t rx_len)
{
    if (dev >= I2C_NUMOF || addr > 0x7F || (tx_len == 0 && rx_len == 0) || tx_len > I2C_PART_MAX ||
        rx_len > I2C_PART_MAX || (tx_len && tx == nullptr) ||
        (rx_len && (rx == nullptr || !in_ram(rx))) ||
        (tx_len && !in_ram(tx) && tx_len > bounce_size)) {
        return -EINVAL;
    }
    bus &b = buses[dev];
    const bool locked = enter(b);
    const uint8_t *out = static_cast<const uint8_t *>(tx);
    if (tx_len && !in_ram(tx)) {
        memcpy(b.bounce, tx, tx_len);
        out = b.bounce;
    }
    const int result = run(b, addr, out, tx_len, static_cast<uint8_t *>(rx), rx_len);
    if (locked) {
        mutex_unlock(&b.lock);
    }
    return result;
}

int i2c_write(i2c_t dev, uint8_t addr, const void *data, size_t len)
{
    return len == 0 ? -EINVAL : i2c_write_read(dev, addr, data, len, nullptr, 0);
}

int i2c_read(i2c_t dev, uint8_t addr, void *data, size_t len)
{
    return len == 0 ? -EINVAL : i2c_write_read(dev, addr, nullptr, 0, data, len);
}

int i2c_reg_read(i2c_t dev, uint8_t addr, uint8_t reg, void *data, size_t len)
{
    return len == 0 ? -EINVAL : i2c_write_read(dev, addr, &reg, 1, data, len);
}

int i2c_reg_write(i2c_t dev, uint8_t addr, uint8_t reg, const void *data, size_t len)
{
    if (dev >= I2C_NUMOF || len > I2C_REG_WRITE_MAX || (len && data == nullptr)) {
        return -EINVAL;
    }
    bus &b = buses[dev];
    const bool locked = enter(b);
    uint8_t frame[1 + I2C_REG_WRITE_MAX];
    frame[0] = reg;
    if (len) {
        memcpy(frame + 1, data, len);
    }
    const int result = addr > 0x7F ? -EINVAL : run(b, addr, frame, 1 + len, nullptr, 0);
    if (locked) {
        mutex_unlock(&b.lock);
    }
    return result;
}

void isr_spi0_twi0(void)
{
    isr(buses[0]);
}

void isr_spi1_twi1(void)
{
    isr(buses[1]);
}
}
