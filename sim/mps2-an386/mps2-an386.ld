/* Memory layout of the mps2-an386 machine as QEMU and nrf52sim model it:
   code memory at 0 (vector table first), data memory at 0x20000000 with the
   main stack at its top. .data is loaded into code memory and copied at reset. */
ENTRY(Reset_Handler)

MEMORY
{
  CODE (rx)  : ORIGIN = 0x00000000, LENGTH = 4M
  DATA (rwx) : ORIGIN = 0x20000000, LENGTH = 4M
}

STACK_SIZE = 64K;

SECTIONS
{
  .text :
  {
    KEEP(*(.vectors))
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > CODE

  .ARM.exidx : { *(.ARM.exidx* .gnu.linkonce.armexidx.*) } > CODE

  .data : ALIGN(8)
  {
    __data_start = .;
    *(.data .data.*)
    . = ALIGN(8);
    __data_end = .;
  } > DATA AT > CODE
  __data_load = LOADADDR(.data);

  .bss (NOLOAD) : ALIGN(8)
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(8);
    __bss_end = .;
  } > DATA

  __heap_start = .;
  __stack_top = ORIGIN(DATA) + LENGTH(DATA);
  __heap_end = __stack_top - STACK_SIZE;
  ASSERT(__heap_start <= __heap_end, "data and bss overlap the stack")
}
