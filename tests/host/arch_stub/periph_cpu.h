/* Host stand-in: the UART interface needs nothing CPU-specific here. */
#ifndef PERIPH_CPU_H
#define PERIPH_CPU_H
#endif /* PERIPH_CPU_H */
