/*
 * The first stage occupies the start of flash, below the image at 0x0001F000.
 */
MEMORY
{
    boot (rx) : ORIGIN = 0x00000000, LENGTH = 0x0001F000
}

ENTRY(first_stage_reset)

_boot_stack = 0x20010000;   /* top of RAM */

SECTIONS
{
    .text :
    {
        KEEP(*(.vectors))
        *(.text .text.*)
    } > boot
}
