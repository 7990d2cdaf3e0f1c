// Exception entry with the stack 8-byte aligned and misaligned by 4, with
// CCR.STKALIGN set and clear: where the frame lands, bit 9 of the stacked
// xPSR, and SP restored on return.
#include "events.h"

static uint32_t frame_address, stacked_xpsr;

void svc_record(struct exception_frame* frame) {
    frame_address = (uint32_t)frame;
    stacked_xpsr = frame->xpsr;
}

__attribute__((naked)) void SVC_Handler(void) {
    __asm__(
        "mrs r0, msp\n\t"
        "b svc_record\n\t");
}

// Returns SP before the SVC and leaves SP after it in *after. With `skew`
// set, SP is 4 bytes off 8-byte alignment at the SVC.
uint32_t svc_with_skew(uint32_t skew, uint32_t* after);
__asm__(
    ".thumb_func\n"
    ".global svc_with_skew\n"
    "svc_with_skew:\n"
    "  push {r4, lr}\n"
    "  lsls r0, r0, #2\n"
    "  sub sp, sp, r0\n"
    "  mov r4, sp\n"
    "  svc 0\n"
    "  mov r2, sp\n"
    "  str r2, [r1]\n"
    "  add sp, sp, r0\n"
    "  mov r0, r4\n"
    "  pop {r4, pc}\n");

static void probe(const char* what, uint32_t skew) {
    uint32_t after;
    uint32_t before = svc_with_skew(skew, &after);
    printf("%s: frame at sp-%u, stacked xpsr bit9 %u, sp restored %u\n", what, (unsigned)(before - frame_address),
           (unsigned)((stacked_xpsr >> 9) & 1), (unsigned)(after == before));
}

int main(void) {
    printf("stkalign at reset %u\n", (unsigned)((SCB_CCR & CCR_STKALIGN) != 0));
    probe("aligned", 0);
    probe("misaligned", 1);
    SCB_CCR = SCB_CCR & ~CCR_STKALIGN;
    probe("no stkalign, aligned", 0);
    probe("no stkalign, misaligned", 1);
    SCB_CCR = SCB_CCR | CCR_STKALIGN;
    return 0;
}
