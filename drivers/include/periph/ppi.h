/*
 * Connecting a peripheral's event to one or two tasks through the chip's
 * programmable interconnect (module periph_ppi): once connected, each time
 * the event fires its tasks run in hardware, with no interrupt and no CPU.
 */
#ifndef PERIPH_PPI_H
#define PERIPH_PPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Takes a free programmable channel, points it from the event register
 * `event` to the task register `task` and enables it. Returns the channel
 * (0 or above), -EINVAL for a null register, -ENOSPC when every channel is
 * taken. Safe from any context.
 */
int ppi_connect(volatile uint32_t *event, volatile uint32_t *task);

/*
 * Adds a second task to a connected channel (NULL removes it). Returns 0,
 * or -EINVAL for a channel that ppi_connect() did not give out.
 */
int ppi_fork(int channel, volatile uint32_t *task);

/*
 * Disables the channel and gives it back. Returns 0, or -EINVAL for a
 * channel that ppi_connect() did not give out.
 */
int ppi_disconnect(int channel);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_PPI_H */
