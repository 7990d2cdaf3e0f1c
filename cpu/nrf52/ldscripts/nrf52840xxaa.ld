/*
 * Memory of the nRF52840 QIAA (1 MiB flash, 256 KiB RAM) that the image may
 * use: flash above the first stage, RAM above what the image leaves alone,
 * as on the nRF52832.
 */
MEMORY
{
    rom (rx)  : ORIGIN = 0x0001F000, LENGTH = 0x00100000 - 0x0001F000
    ram (rwx) : ORIGIN = 0x20002800, LENGTH = 0x20040000 - 0x20002800
}

INCLUDE cortexm.ld
