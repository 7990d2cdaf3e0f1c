/*
 * The PPI helper: hands out the twenty programmable channels, each pointed
 * from one event register to one task (plus a fork), and enabled at once.
 */
#include <cerrno>
#include <cstdint>

#include "cpu.h"
#include "irq.h"
#include "periph/ppi.h"

namespace {

/* Bit n: channel n is given out. */
uint32_t taken;

// The range test comes before the shift, so a negative or oversized channel is refused without an
// undefined shift.
bool given_out(int channel)
{
    return channel >= 0 && channel < static_cast<int>(PPI_CH_NUM) && ((taken >> channel) & 1U) != 0;
}

uint32_t address(volatile uint32_t *reg)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(reg));
}

}

extern "C" {

int ppi_connect(volatile uint32_t *event, volatile uint32_t *task)
{
    if (event == nullptr || task == nullptr) {
        return -EINVAL;
    }
    // Search and claim share one masked stretch; otherwise an interrupt handler connecting in
    // between could be given the same channel.
    const unsigned state = irq_disable();
    int channel = 0;
    // Takes the lowest clear bit: with `taken` at 0b1011, channel 2.
    while (channel < static_cast<int>(PPI_CH_NUM) && ((taken >> channel) & 1U) != 0) {
        channel++;
    }
    if (channel == static_cast<int>(PPI_CH_NUM)) {
        irq_restore(state);
        return -ENOSPC;
    }
    taken = taken | (1UL << channel);
    irq_restore(state);

    // Interrupts can be on again here, since the claimed bit already keeps other callers off this
    // channel.
    NRF_PPI->CH[channel].EEP = address(event);
    NRF_PPI->CH[channel].TEP = address(task);
    // No fork until ppi_fork sets one.
    NRF_PPI->FORK[channel].TEP = 0;
    NRF_PPI->CHENSET = 1UL << channel;
    return channel;
}

// A null task removes the fork and leaves the main task connected.
int ppi_fork(int channel, volatile uint32_t *task)
{
    if (!given_out(channel)) {
        return -EINVAL;
    }
    NRF_PPI->FORK[channel].TEP = task != nullptr ? address(task) : 0;
    return 0;
}

int ppi_disconnect(int channel)
{
    if (!given_out(channel)) {
        return -EINVAL;
    }
    NRF_PPI->CHENCLR = 1UL << channel;
    NRF_PPI->CH[channel].EEP = 0;
    NRF_PPI->CH[channel].TEP = 0;
    NRF_PPI->FORK[channel].TEP = 0;
    // The bit is freed last, so a new owner's registers cannot be zeroed by this call.
    const unsigned state = irq_disable();
    taken = taken & ~(1UL << channel);
    irq_restore(state);
    return 0;
}
}
