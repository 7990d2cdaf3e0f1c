// Exception entries and returns the architecture refuses: a stacked xPSR
// with T clear (INVSTATE after the return), a vector with bit 0 clear in a
// vector table moved to RAM through VTOR, and an EXC_RETURN with a reserved
// value and a return to Thread mode while another exception is active (INVPC,
// taken on the frame of the returning exception with LR = EXC_RETURN), and a
// stacked IPSR that contradicts the mode EXC_RETURN names (INVPC after the
// frame is popped and pushed again, LR = the refused EXC_RETURN).
#include "events.h"

#include <string.h>

#define XPSR_T (1u << 24)
#define SHCSR_USGFAULTACT (1u << 3)
#define SHCSR_SVCALLACT (1u << 7)
#define SHCSR_PENDSVACT (1u << 10)
#define SCB_VTOR SCS_REG(0xE000ED08u)
#define NUM_VECTORS 48

typedef void (*vector_t)(void);
extern const vector_t vector_table[NUM_VECTORS];
static vector_t ram_vectors[NUM_VECTORS] __attribute__((aligned(256)));

static uint32_t svc_returns_with;  // EXC_RETURN the SVC handler uses instead of its own
static int svc_clears_thumb;       // the SVC handler clears T in its stacked xPSR
static int svc_sets_ipsr = -1;     // the SVC handler writes this IPSR into its stacked xPSR
static uint32_t saved_ipsr;        // and the UsageFault handler puts the old one back
static uint32_t fault_returns_with;
static uint32_t fault_pc_base;

// The SVC the cases raise, in a routine of its own so the stacked return
// address can be shown relative to it. The return address is word aligned:
// QEMU reports INVSTATE at a halfword-aligned address as UNALIGNED.
void do_svc(void);
__asm__(
    ".balign 4\n"
    ".thumb_func\n"
    ".global do_svc\n"
    "do_svc:\n"
    "  nop\n"
    "  svc 0\n"
    "  bx lr\n");

uint32_t svc_body(struct exception_frame* frame, uint32_t exc_return) {
    if (svc_clears_thumb) frame->xpsr &= ~XPSR_T;
    if (svc_sets_ipsr >= 0) {
        saved_ipsr = frame->xpsr & 0x1FFu;
        frame->xpsr = (frame->xpsr & ~0x1FFu) | (uint32_t)svc_sets_ipsr;
    }
    return svc_returns_with ? svc_returns_with : exc_return;
}

uint32_t usage_fault_body(struct exception_frame* frame, uint32_t exc_return) {
    uint32_t cfsr = SCB_CFSR, shcsr = SCB_SHCSR;
    event("lr", exc_return);
    event("cfsr", cfsr);
    event("svcall active", (shcsr & SHCSR_SVCALLACT) != 0);
    event("pendsv active", (shcsr & SHCSR_PENDSVACT) != 0);
    event("usage active", (shcsr & SHCSR_USGFAULTACT) != 0);
    event("pc offset", frame->pc - fault_pc_base);
    event("thumb", (frame->xpsr & XPSR_T) != 0);
    if (svc_sets_ipsr >= 0) {
        event("stacked ipsr", frame->xpsr & 0x1FFu);
        frame->xpsr = (frame->xpsr & ~0x1FFu) | saved_ipsr;
    }
    SCB_CFSR = cfsr;
    frame->xpsr |= XPSR_T;
    return fault_returns_with ? fault_returns_with : exc_return;
}

// Both handlers call their body with (frame on MSP, EXC_RETURN) and return
// with the EXC_RETURN the body gives back.
#define RETURN_CHOOSING_HANDLER(name, body)  \
    __attribute__((naked)) void name(void) { \
        __asm__(                             \
            "mrs r0, msp\n\t"                \
            "mov r1, lr\n\t"                 \
            "push {r4, lr}\n\t"              \
            "bl " #body                      \
            "\n\t"                           \
            "pop {r4, lr}\n\t"               \
            "bx r0\n\t");                    \
    }
RETURN_CHOOSING_HANDLER(SVC_Handler, svc_body)
RETURN_CHOOSING_HANDLER(UsageFault_Handler, usage_fault_body)

void PendSV_Handler(void) {
    event("pendsv", get_ipsr());
    do_svc();
    event("pendsv resumed", get_ipsr());
}

void IRQ0_Handler(void) { event("irq0", get_ipsr()); }

int main(void) {
    SCB_SHCSR = SHCSR_USGFAULTENA;
    SCB_SHPR8(6) = 0x00;
    SCB_SHPR8(EXC_SVCALL) = 0x40;
    SCB_SHPR8(EXC_PENDSV) = 0x80;

    fault_pc_base = (uint32_t)do_svc & ~1u;
    svc_clears_thumb = 1;
    do_svc();
    svc_clears_thumb = 0;
    events_print("stacked thumb clear");

    memcpy(ram_vectors, vector_table, sizeof ram_vectors);
    ram_vectors[16] = (vector_t)((uint32_t)IRQ0_Handler & ~1u);
    SCB_VTOR = (uint32_t)ram_vectors;
    sync_barrier();
    fault_pc_base = (uint32_t)IRQ0_Handler & ~1u;
    NVIC_IPR8(0) = 0x80;
    NVIC_ISER(0) = 1u;
    compiler_barrier();
    NVIC_ISPR(0) = 1u;
    sync_barrier();
    events_print("vector without thumb bit");
    printf("vtor %s\n", SCB_VTOR == (uint32_t)ram_vectors ? "in ram" : "elsewhere");
    SCB_VTOR = 0;
    sync_barrier();

    fault_pc_base = (uint32_t)do_svc & ~1u;
    svc_returns_with = 0xfffffff5;  // low nibble 5 is reserved
    fault_returns_with = 0xfffffff9;
    do_svc();
    events_print("reserved exc_return");

    svc_returns_with = 0xfffffff9;  // to Thread mode, but PendSV is still active
    fault_returns_with = 0xfffffff1;
    compiler_barrier();
    SCB_ICSR = ICSR_PENDSVSET;
    sync_barrier();
    events_print("thread return while nested");

    svc_returns_with = 0;
    fault_returns_with = 0;
    svc_sets_ipsr = 3;  // a Thread-mode frame claiming HardFault
    do_svc();
    events_print("thread return with ipsr 3");

    svc_sets_ipsr = 0;  // PendSV's Handler-mode frame claiming Thread mode
    compiler_barrier();
    SCB_ICSR = ICSR_PENDSVSET;
    sync_barrier();
    svc_sets_ipsr = -1;
    events_print("handler return with ipsr 0");
    return 0;
}
