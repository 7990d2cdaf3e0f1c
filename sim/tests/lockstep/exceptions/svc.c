// SVC from Thread mode on the main and the process stack, privileged and
// not: the handler finds its frame through EXC_RETURN, reads the immediate
// from the SVC instruction and answers through the stacked r0.
#include "events.h"

enum { SVC_ADD, SVC_EXC_RETURN, SVC_DROP_PRIVILEGE, SVC_RESTORE_PRIVILEGE, SVC_CONTROL };

#define SVC(imm, a, b)                                                          \
    ({                                                                          \
        register uint32_t r0_ __asm__("r0") = (a);                              \
        register uint32_t r1_ __asm__("r1") = (b);                              \
        __asm__ volatile("svc %2" : "+r"(r0_) : "r"(r1_), "i"(imm) : "memory"); \
        r0_;                                                                    \
    })

static uint32_t process_stack[256] __attribute__((aligned(8)));

// Runs fn(void) on the process stack in Thread mode, then returns to the main stack.
void call_on_process_stack(void (*fn)(void), uint32_t* top);
__asm__(
    ".thumb_func\n"
    ".global call_on_process_stack\n"
    "call_on_process_stack:\n"
    "  push {r4, lr}\n"
    "  msr psp, r1\n"
    "  mrs r2, control\n"
    "  orr r2, r2, #2\n"
    "  msr control, r2\n"
    "  isb\n"
    "  blx r0\n"
    "  mrs r2, control\n"
    "  bic r2, r2, #2\n"
    "  msr control, r2\n"
    "  isb\n"
    "  pop {r4, pc}\n");

static uint32_t control(void) {
    uint32_t v;
    __asm__ volatile("mrs %0, control" : "=r"(v));
    return v;
}

void svc_dispatch(struct exception_frame* frame, uint32_t exc_return) {
    uint8_t imm = ((const uint8_t*)frame->pc)[-2];
    switch (imm) {
    case SVC_ADD: frame->r0 = frame->r0 + frame->r1; break;
    case SVC_EXC_RETURN: frame->r0 = exc_return; break;
    case SVC_DROP_PRIVILEGE: __asm__ volatile("msr control, %0\n\tisb" ::"r"(control() | 1u)); break;
    case SVC_RESTORE_PRIVILEGE: __asm__ volatile("msr control, %0\n\tisb" ::"r"(control() & ~1u)); break;
    case SVC_CONTROL: frame->r0 = control(); break;
    default: frame->r0 = 0xbad;
    }
    event("svc", imm);
    event("ipsr", get_ipsr());
}

__attribute__((naked)) void SVC_Handler(void) {
    __asm__(
        "tst lr, #4\n\t"
        "ite eq\n\t"
        "mrseq r0, msp\n\t"
        "mrsne r0, psp\n\t"
        "mov r1, lr\n\t"
        "b svc_dispatch\n\t");
}

static void process_thread(void) {
    printf("process: add %u exc_return %08x control %x\n", (unsigned)SVC(SVC_ADD, 40, 2),
           (unsigned)SVC(SVC_EXC_RETURN, 0, 0), (unsigned)SVC(SVC_CONTROL, 0, 0));
    // Unprivileged, only an SVC gets privilege back; QEMU refuses semihosting
    // here, so the results wait until then.
    SVC(SVC_DROP_PRIVILEGE, 0, 0);
    uint32_t unprivileged_control = control();
    uint32_t unprivileged_add = SVC(SVC_ADD, 0xfffffff0u, 0x20);
    SVC(SVC_RESTORE_PRIVILEGE, 0, 0);
    printf("unprivileged: control %x add %u\n", (unsigned)unprivileged_control, (unsigned)unprivileged_add);
    printf("privileged again: control %x\n", (unsigned)control());
}

int main(void) {
    printf("main: add %u exc_return %08x control %x\n", (unsigned)SVC(SVC_ADD, 1, 2),
           (unsigned)SVC(SVC_EXC_RETURN, 0, 0), (unsigned)SVC(SVC_CONTROL, 0, 0));
    events_print("main events");
    call_on_process_stack(process_thread, process_stack + 256);
    events_print("process events");
    printf("back on main stack: control %x\n", (unsigned)control());
    return 0;
}
