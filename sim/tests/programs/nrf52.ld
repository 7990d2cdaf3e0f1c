/* Test programs for nrf52dk: code from TEXT_START (0 for a first stage,
   0x1F000 for an application, given with --defsym), RAM at 0x20000000. */
SECTIONS
{
    .text TEXT_START : { KEEP(*(.vectors)) *(.text*) *(.rodata*) }
    .data 0x20000000 : { *(.data*) }
}
_stack_top = 0x20010000;
