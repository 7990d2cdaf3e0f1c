// BusFaults of the exception frame itself: stacking onto a process stack in
// unmapped memory (STKERR) and unstacking from one (UNSTKERR). The BusFault
// handler moves PSP to a valid frame that resumes Thread mode at `resume`.
#include "events.h"

#define BAD_STACK 0x30000400u  // unmapped on mps2-an386
#define CFSR_UNSTKERR (1u << 11)
#define CFSR_STKERR (1u << 12)

static uint32_t process_stack[64] __attribute__((aligned(8)));
static volatile int unstack_from_bad_psp;

void resume(void);
// Thread mode on a process stack that cannot be written: SVC must stack there.
void svc_on_bad_stack(void);
__asm__(
    ".thumb_func\n"
    ".global svc_on_bad_stack\n"
    "svc_on_bad_stack:\n"
    "  push {r4-r7, lr}\n"
    "  movw r0, #0x0400\n"
    "  movt r0, #0x3000\n"
    "  msr psp, r0\n"
    "  movs r0, #2\n"
    "  msr control, r0\n"
    "  isb\n"
    "  svc 1\n"
    "  b .\n"  // never reached: the handler resumes at `resume`
    ".thumb_func\n"
    ".global resume\n"
    "resume:\n"
    "  movs r0, #0\n"
    "  msr control, r0\n"
    "  isb\n"
    "  pop {r4-r7, pc}\n");

// A valid frame at the top of process_stack that returns to `resume`.
static uint32_t good_frame(void) {
    struct exception_frame* frame = (struct exception_frame*)&process_stack[56];
    *frame = (struct exception_frame){.pc = (uint32_t)resume & ~1u, .xpsr = 1u << 24};
    return (uint32_t)frame;
}

void BusFault_Handler(void) {
    uint32_t cfsr = SCB_CFSR;
    event("busfault cfsr", cfsr);
    event("bfarvalid", (cfsr >> 15) & 1);
    SCB_CFSR = cfsr;
    __asm__ volatile("msr psp, %0" ::"r"(good_frame()));
}

void SVC_Handler(void) {
    event("svc", get_ipsr());
    if (unstack_from_bad_psp) __asm__ volatile("msr psp, %0" ::"r"(BAD_STACK));
}

// Thread mode on a good process stack; the SVC handler spoils PSP before returning.
void svc_then_bad_return(void);
__asm__(
    ".thumb_func\n"
    ".global svc_then_bad_return\n"
    "svc_then_bad_return:\n"
    "  push {r4-r7, lr}\n"
    "  ldr r0, =process_stack + 192\n"
    "  msr psp, r0\n"
    "  movs r0, #2\n"
    "  msr control, r0\n"
    "  isb\n"
    "  svc 2\n"
    "  b .\n"
    ".ltorg\n");

int main(void) {
    SCB_SHCSR = SHCSR_BUSFAULTENA;
    SCB_SHPR8(5) = 0x00;
    SCB_SHPR8(EXC_SVCALL) = 0x80;

    svc_on_bad_stack();
    events_print("stacking");

    unstack_from_bad_psp = 1;
    svc_then_bad_return();
    events_print("unstacking");
    return 0;
}
