/* Test programs for mps2-an386: code (with the vector table first) at 0,
   data and stack in data memory, loaded where they run. */
MEMORY
{
    code (rx) : ORIGIN = 0x00000000, LENGTH = 4M
    data (rw) : ORIGIN = 0x20000000, LENGTH = 4M
}
SECTIONS
{
    .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) } > code
    .data : { *(.data*) } > data
}
_stack_top = ORIGIN(data) + 0x10000;
