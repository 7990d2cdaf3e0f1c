/* Host stand-in: the UART interface needs no board configuration here. */
#ifndef PERIPH_CONF_H
#define PERIPH_CONF_H
#endif /* PERIPH_CONF_H */
