// Exceptions taken inside IT blocks: a conditional SVC and an interrupt
// pended by a conditional store. The stacked xPSR carries the rest of the IT
// state, and the return resumes the block where it stopped.
#include "events.h"

// ITSTATE from a stacked xPSR: IT[1:0] in bits 26:25, IT[7:2] in bits 15:10.
static uint32_t itstate(uint32_t xpsr) { return ((xpsr >> 25) & 3u) | ((xpsr >> 10) & 0x3fu) << 2; }

void record_frame(struct exception_frame* frame) {
    event("exc", get_ipsr());
    event("itstate", itstate(frame->xpsr));
}

__attribute__((naked)) void SVC_Handler(void) {
    __asm__(
        "mrs r0, msp\n\t"
        "b record_frame\n\t");
}

__attribute__((naked)) void IRQ0_Handler(void) {
    __asm__(
        "mrs r0, msp\n\t"
        "b record_frame\n\t");
}

// Each returns the bits of the additions that ran; `skip` nonzero makes the
// block's condition false.
uint32_t svc_in_block(uint32_t skip);
uint32_t svc_last_in_else(uint32_t skip);
uint32_t irq_in_block(uint32_t skip, volatile uint32_t* ispr);
__asm__(
    ".thumb_func\n"
    ".global svc_in_block\n"
    "svc_in_block:\n"
    "  movs r1, #0\n"
    "  cmp r0, #0\n"
    "  itttt eq\n"
    "  addeq r1, r1, #1\n"
    "  svceq #3\n"
    "  addeq r1, r1, #2\n"
    "  addeq r1, r1, #4\n"
    "  mov r0, r1\n"
    "  bx lr\n"
    ".thumb_func\n"
    ".global svc_last_in_else\n"
    "svc_last_in_else:\n"
    "  movs r1, #0\n"
    "  cmp r0, #0\n"
    "  itete ne\n"
    "  addne r1, r1, #1\n"
    "  addeq r1, r1, #2\n"
    "  addne r1, r1, #4\n"
    "  svceq #4\n"
    "  mov r0, r1\n"
    "  bx lr\n"
    ".thumb_func\n"
    ".global irq_in_block\n"
    "irq_in_block:\n"
    "  movs r2, #1\n"
    "  movs r3, #0\n"
    "  cmp r0, #0\n"
    "  itete eq\n"
    "  streq r2, [r1]\n"
    "  addne r3, r3, #1\n"
    "  addeq r3, r3, #2\n"
    "  addne r3, r3, #4\n"
    "  mov r0, r3\n"
    "  bx lr\n");

int main(void) {
    NVIC_ISER(0) = 1u;
    for (uint32_t skip = 0; skip < 2; skip++) {
        printf("svc in block, skip %u: ", (unsigned)skip);
        uint32_t ran = svc_in_block(skip);
        events_print("");
        printf("  ran %x\n", (unsigned)ran);
        printf("svc last in else, skip %u: ", (unsigned)skip);
        ran = svc_last_in_else(skip);
        events_print("");
        printf("  ran %x\n", (unsigned)ran);
        printf("irq in block, skip %u: ", (unsigned)skip);
        ran = irq_in_block(skip, &NVIC_ISPR(0));
        events_print("");
        printf("  ran %x\n", (unsigned)ran);
    }
    return 0;
}
