/*
 * A thread that reads through a bad pointer three calls deep: the debugger
 * tests recover the faulting frame from the hard-fault report and expect all
 * three functions in the backtrace.
 */
#include <stdint.h>
#include <stdio.h>

/* Nothing on the chip answers at this address: reading it is a bus fault. */
#define BAD_POINTER ((volatile uint32_t *)0x3F000000u)

/*
 * Each function uses the result of its call, so none is a tail call, and
 * noipa keeps every one out of line and unspecialised: three real frames.
 * read_register has no prologue, so a breakpoint on it sits on the faulting
 * load itself.
 */
__attribute__((noipa)) uint32_t read_register(volatile uint32_t *reg)
{
    return *reg + 1;
}

__attribute__((noipa)) uint32_t filter_sample(volatile uint32_t *reg)
{
    return read_register(reg) * 3;
}

__attribute__((noipa)) uint32_t poll_device(volatile uint32_t *reg)
{
    return filter_sample(reg) + 5;
}

int main(void)
{
    puts("Polling the device");
    printf("%lu\n", (unsigned long)poll_device(BAD_POINTER));
    return 0;
}
