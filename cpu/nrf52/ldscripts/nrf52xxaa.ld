/*
 * Memory of the nRF52832 QFAA (512 KiB flash, 64 KiB RAM) that the image may
 * use: flash above the first stage up to the store partition, RAM above what
 * the image leaves alone. The store partition is the last six 4 KiB pages of
 * flash (the DK's customary storage area, storage-buses-facts.md); the UICR
 * lies outside flash, at 0x10001000. An image that grows into the store is
 * a link error.
 */
MEMORY
{
    rom (rx)     : ORIGIN = 0x0001F000, LENGTH = 0x0007A000 - 0x0001F000
    storage (r)  : ORIGIN = 0x0007A000, LENGTH = 0x00080000 - 0x0007A000
    ram (rwx)    : ORIGIN = 0x20002800, LENGTH = 0x20010000 - 0x20002800
}

_sstorage = ORIGIN(storage);
_estorage = ORIGIN(storage) + LENGTH(storage);

INCLUDE cortexm.ld
