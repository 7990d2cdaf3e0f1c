/*
 * Section layout of a Cortex-M image: the vector table first in flash, then
 * code, read-only data and the start-up arrays; in RAM the ISR stack first,
 * then initialised data (loaded from flash), zeroed data and the heap.
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(reset_handler_default)

_sram = ORIGIN(ram);
_eram = ORIGIN(ram) + LENGTH(ram);

SECTIONS
{
    .text :
    {
        . = ALIGN(4);
        _sfixed = .;
        KEEP(*(.vectors .vectors.*))
        /* The image's vector table is as long as the first stage's and the
         * two start alike modulo the instruction cache's span, so the
         * cache lines right after the table are those of the first stage's
         * forwarding code, run at every exception: the reset handler, run
         * once, takes them. Then the kernel's hot paths (marked hot)
         * together, so that none of them evicts another. */
        *(.text.reset_handler_default)
        *(.text.hot .text.hot.*)
        *(.text .text.* .gnu.linkonce.t.*)
        *(.glue_7t) *(.glue_7)
        *(.rodata .rodata* .gnu.linkonce.r.*)

        /* The C library's start-up runner walks these; the image has no
         * constructors, so they stay empty. */
        . = ALIGN(4);
        __preinit_array_start = .;
        KEEP(*(.preinit_array))
        __preinit_array_end = .;
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
        __fini_array_start = .;
        KEEP(*(SORT(.fini_array.*)))
        KEEP(*(.fini_array))
        __fini_array_end = .;

        . = ALIGN(4);
        _efixed = .;
    } > rom

    /* Unwinding tables are of no use without exceptions. */
    /DISCARD/ :
    {
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
        *(.ARM.extab* .gnu.linkonce.armextab.*)
    }

    _etext = _efixed;

    /* The main stack lies lowest, so that an overflow leaves the data alone. */
    .stack (NOLOAD) :
    {
        . = ALIGN(8);
        _sstack = .;
        KEEP(*(.isr_stack))
        . = ALIGN(8);
        _estack = .;
    } > ram

    /* The linker's ELF writer marks a section named .rel* as SHT_REL; the
     * contents and the load segment are still those of ordinary data, so
     * load images by their program headers. */
    .relocate : AT (_etext)
    {
        . = ALIGN(4);
        _srelocate = .;
        *(.ramfunc .ramfunc.*)
        *(.data .data.* .gnu.linkonce.d.*)
        . = ALIGN(4);
        _erelocate = .;
    } > ram

    /* The kernel's record for debuggers (core/kernel_debug_info.cpp), last
     * in flash, after the initialised data's load image: it moves nothing
     * the image runs. */
    .kernel_debug_info (_etext + SIZEOF(.relocate)) : AT(_etext + SIZEOF(.relocate))
    {
        KEEP(*(.kernel_debug_info))
    }

    .bss (NOLOAD) :
    {
        . = ALIGN(4);
        _sbss = .;
        _szero = .;
        *(.bss .bss.* .gnu.linkonce.b.*)
        *(COMMON)
        . = ALIGN(4);
        _ebss = .;
        _ezero = .;
    } > ram

    /* The heap takes the rest of RAM. */
    _sheap = _ezero;
    _eheap = _eram;

    ASSERT(_sstack == _sram, "the ISR stack must start the image's RAM")
    ASSERT(_srelocate == _estack, "initialised data must follow the ISR stack")
    ASSERT(_ezero <= _eram, "RAM overflowed")
    ASSERT(LOADADDR(.kernel_debug_info) + SIZEOF(.kernel_debug_info) <= ORIGIN(rom) + LENGTH(rom),
           "flash overflowed")
}
