/*
 * Memory of the nRF52832 QFAA (512 KiB flash, 64 KiB RAM) that the image may
 * use: flash above the first stage, RAM above what the image leaves alone.
 */
MEMORY
{
    rom (rx)  : ORIGIN = 0x0001F000, LENGTH = 0x00080000 - 0x0001F000
    ram (rwx) : ORIGIN = 0x20002800, LENGTH = 0x20010000 - 0x20002800
}

INCLUDE cortexm.ld
