// Leaf routines that each raise one fault, and the handler side that
// reports a fault and resumes at the routine's return address (the stacked
// LR, which a leaf routine never changes).
#pragma once

#include "events.h"

void trigger_undefined(void);
void trigger_undefined_wide(void);
void trigger_fetch_unmapped(void);
void trigger_fetch_never_execute(void);
void trigger_invstate_pop(void);
void trigger_bus_load(void);
void trigger_invstate(void);
void trigger_div0_signed(void);
void trigger_div0_unsigned(void);
void trigger_unaligned_ldm(void);
void trigger_unaligned_ldrd(void);
void trigger_nocp(void);
void trigger_svc(void);

// Each routine starts on a word boundary, so offsets inside it do not depend
// on where the compiler placed it; the INVSTATE targets are word aligned as
// well (QEMU reports a halfword-aligned one as UNALIGNED, not INVSTATE).
__asm__(
    ".macro trigger name\n"
    ".balign 4\n"
    ".thumb_func\n"
    ".global \\name\n"
    "\\name:\n"
    ".endm\n"
    "trigger trigger_undefined\n"
    "  udf #0x12\n"
    "  bx lr\n"
    "trigger trigger_undefined_wide\n"
    "  udf.w #0x1234\n"
    "  bx lr\n"
    "trigger trigger_fetch_unmapped\n"
    "  movw r0, #0x0001\n"
    "  movt r0, #0x3000\n"  // unmapped, in the executable SRAM region
    "  bx r0\n"
    "trigger trigger_fetch_never_execute\n"
    "  movw r0, #0x0001\n"
    "  movt r0, #0xa000\n"  // the default memory map's execute-never device region
    "  bx r0\n"
    "trigger trigger_invstate_pop\n"
    "  adr r0, 1f\n"
    "  bic r0, r0, #1\n"
    "  push {r0}\n"
    "  pop {pc}\n"
    ".balign 4\n"
    "1: bx lr\n"
    "trigger trigger_bus_load\n"
    "  movw r0, #0x0000\n"
    "  movt r0, #0xa000\n"  // nothing decodes 0xA0000000 on mps2-an386
    "  ldr r0, [r0]\n"
    "  bx lr\n"
    "trigger trigger_invstate\n"
    "  adr r0, 1f\n"
    "  bic r0, r0, #1\n"
    "  bx r0\n"
    ".balign 4\n"
    "1: bx lr\n"
    "trigger trigger_div0_signed\n"
    "  movs r1, #0\n"
    "  sdiv r0, r0, r1\n"
    "  bx lr\n"
    "trigger trigger_div0_unsigned\n"
    "  movs r1, #0\n"
    "  udiv r0, r0, r1\n"
    "  bx lr\n"
    "trigger trigger_unaligned_ldm\n"
    "  mov r0, sp\n"
    "  adds r0, #2\n"
    "  ldm r0, {r1, r2}\n"
    "  bx lr\n"
    "trigger trigger_unaligned_ldrd\n"
    "  mov r0, sp\n"
    "  adds r0, #1\n"
    "  ldrd r1, r2, [r0]\n"
    "  bx lr\n"
    "trigger trigger_nocp\n"
    "  .inst.w 0xee000a10\n"  // VMOV s0, r0 with the coprocessor not enabled in CPACR
    "  bx lr\n"
    "trigger trigger_svc\n"
    "  svc 7\n"
    "  bx lr\n");

static uint32_t trigger_address;

static void run_trigger(const char* what, void (*trigger)(void)) {
    trigger_address = (uint32_t)trigger & ~1u;
    trigger();
    events_print(what);
}

void fault_report(struct exception_frame* frame) {
    uint32_t cfsr = SCB_CFSR, hfsr = SCB_HFSR;
    event("exc", get_ipsr());
    event("cfsr", cfsr);
    event("hfsr", hfsr);
    if (cfsr & (1u << 15)) event("bfar", SCB_BFAR);
    if (frame->pc - trigger_address < 64)
        event("pc offset", frame->pc - trigger_address);
    else
        event("pc", frame->pc);
    event("thumb", (frame->xpsr >> 24) & 1);
    SCB_CFSR = cfsr;
    SCB_HFSR = hfsr;
    frame->pc = frame->lr & ~1u;
    frame->xpsr |= 1u << 24;
}

#define FAULT_HANDLER(name)                  \
    __attribute__((naked)) void name(void) { \
        __asm__(                             \
            "tst lr, #4\n\t"                 \
            "ite eq\n\t"                     \
            "mrseq r0, msp\n\t"              \
            "mrsne r0, psp\n\t"              \
            "b fault_report\n\t");           \
    }
