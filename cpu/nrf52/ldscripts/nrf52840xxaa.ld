/*
 * Memory of the nRF52840 QIAA (1 MiB flash, 256 KiB RAM) that the image may
 * use: flash above the first stage up to the store partition, RAM above what
 * the image leaves alone, as on the nRF52832. The store partition is the
 * last six 4 KiB pages of flash, as there.
 */
MEMORY
{
    rom (rx)     : ORIGIN = 0x0001F000, LENGTH = 0x000FA000 - 0x0001F000
    storage (r)  : ORIGIN = 0x000FA000, LENGTH = 0x00100000 - 0x000FA000
    ram (rwx)    : ORIGIN = 0x20002800, LENGTH = 0x20040000 - 0x20002800
}

_sstorage = ORIGIN(storage);
_estorage = ORIGIN(storage) + LENGTH(storage);

INCLUDE cortexm.ld
