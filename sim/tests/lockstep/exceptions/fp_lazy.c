// FP context across exceptions (built for the FPU): CONTROL.FPCA and the
// EXC_RETURN a handler sees, the extended frame reserved lazily (FPCCR,
// FPCAR) and saved when the handler first uses the FPU, nested handlers that
// both use it, eager stacking without LSPEN, no FP context without ASPEN,
// and a fault taken on an extended frame. Handlers only record; Thread mode
// prints. FPCCR is read only when built with READ_FPCCR (fp_lazy_fpccr.c,
// compared by output alone): QEMU also sets bit 10 (UFRDY, which ARMv7-M
// does not have), and a load of it would differ in the register trace.
#include "events.h"

#define FPCCR SCS_REG(0xE000EF34u)
#define FPCAR SCS_REG(0xE000EF38u)
#define FPDSCR SCS_REG(0xE000EF3Cu)
#define FPCCR_ASPEN (1u << 31)
#define FPCCR_LSPEN (1u << 30)
#define FPCCR_V7M_BITS 0xC000017Bu
#ifdef READ_FPCCR
#define EVENT_FPCCR(what) event(what, FPCCR& FPCCR_V7M_BITS)
#else
#define EVENT_FPCCR(what) ((void)0)
#endif

static inline uint32_t get_control(void) {
    uint32_t v;
    __asm__ volatile("mrs %0, control" : "=r"(v));
    return v;
}

// A handler that hands its C body the frame and EXC_RETURN.
#define FRAME_HANDLER(name, body) \
    __attribute__((naked)) void name(void) { __asm__("mrs r0, msp\n\tmov r1, lr\n\tb " #body); }

static uint32_t pattern[32];
static uint32_t readback[32];

// S0-S31 from `pattern`, then back into `readback` after `between` ran. A
// macro, so that each use pends from an address of its own: QEMU takes a
// pended exception one instruction late when it re-runs an instruction it
// translated before.
#define FP_REGISTERS_AROUND(between)                                          \
    do {                                                                      \
        __asm__ volatile("vldmia %0, {s0-s31}" : : "r"(pattern) : "memory");  \
        between;                                                              \
        __asm__ volatile("vstmia %0, {s0-s31}" : : "r"(readback) : "memory"); \
    } while (0)

static void check_registers(const char* what) {
    unsigned same = 0;
    for (unsigned i = 0; i < 32; i++) same += readback[i] == pattern[i];
    printf("%s: %u of 32 FP registers kept\n", what, same);
}

static volatile int handler_uses_fp;
static volatile float fp_input = 1.5f;
static volatile float fp_output;

// Clobbers S0-S15 with float work.
static void __attribute__((noinline)) float_work(void) {
    __asm__ volatile("vmov.f32 s0, #2.0\n\tvmov.f32 s1, #3.0\n\tvmul.f32 s15, s0, s1\n\tvstr s15, %0"
                     : "=m"(fp_output)
                     :
                     : "s0", "s1", "s15");
}

void pendsv_body(volatile uint32_t* frame, uint32_t lr) {
    event("lr", lr);
    event("control", get_control());
    EVENT_FPCCR("fpccr");
    event("fpcar-frame", FPCAR - (uint32_t)frame);
    if (handler_uses_fp) {
        float_work();
        EVENT_FPCCR("fpccr after");
        event("control after", get_control());
    }
    if (!(lr & 0x10)) {  // extended frame: S0 and FPSCR as stacked, once saved
        event("stacked s0", frame[8]);
        event("stacked s15", frame[23]);
        event("stacked fpscr", frame[24]);
    }
}
FRAME_HANDLER(PendSV_Handler, pendsv_body)

#define PEND_PENDSV() (SCB_ICSR = ICSR_PENDSVSET, sync_barrier())

// Nested: SVC (using the FPU) is preempted by IRQ0 (using it too).
void irq0_body(volatile uint32_t* frame, uint32_t lr) {
    (void)frame;
    event("irq lr", lr);
    EVENT_FPCCR("irq fpccr");
    float_work();
}
FRAME_HANDLER(IRQ0_Handler, irq0_body)

void svc_body(volatile uint32_t* frame, uint32_t lr) {
    (void)frame;
    event("svc lr", lr);
    __asm__ volatile("vmov.f32 s2, #5.0" ::: "s2");
    NVIC_STIR = 0;
    sync_barrier();
    float s2;
    __asm__ volatile("vmov %0, s2" : "=t"(s2));
    event("svc s2 kept", s2 == 5.0f);
    EVENT_FPCCR("svc fpccr");
}
FRAME_HANDLER(SVC_Handler, svc_body)

// A UsageFault on an extended frame: the handler steps over the UDF.
void usage_fault_body(volatile uint32_t* frame, uint32_t lr) {
    event("fault lr", lr);
    event("fault cfsr", SCB_CFSR);
    event("fault pc", frame[6] & 0xF);
    SCB_CFSR = SCB_CFSR;
    frame[6] += 2;
}
FRAME_HANDLER(UsageFault_Handler, usage_fault_body)

int main(void) {
    for (unsigned i = 0; i < 32; i++) pattern[i] = 0x3F800000u + i * 0x10001u;
    SCB_SHPR8(EXC_PENDSV) = 0xC0;
    SCB_SHPR8(EXC_SVCALL) = 0x80;
    NVIC_IPR8(0) = 0x40;
    NVIC_ISER(0) = 1;
    SCB_SHCSR |= SHCSR_USGFAULTENA;
    printf("fpdscr %08x\n", (unsigned)FPDSCR);
    EVENT_FPCCR("reset fpccr");
    events_print("reset");

    handler_uses_fp = 0;
    FP_REGISTERS_AROUND(PEND_PENDSV());
    events_print("lazy, unused");
    check_registers("lazy, unused");

    handler_uses_fp = 1;
    FP_REGISTERS_AROUND(PEND_PENDSV());
    events_print("lazy, used");
    check_registers("lazy, used");

    FP_REGISTERS_AROUND(__asm__ volatile("svc 0" ::: "memory"));
    events_print("nested");
    check_registers("nested");

    FPCCR = FPCCR_ASPEN;
    FP_REGISTERS_AROUND(PEND_PENDSV());
    events_print("eager");
    check_registers("eager");

    FP_REGISTERS_AROUND(__asm__ volatile("udf #1" ::: "memory"));
    events_print("fault");
    check_registers("fault");

    // Without ASPEN nothing marks a context: basic frames, FP state unsaved.
    FPCCR = 0;
    __asm__ volatile("msr control, %0\n\tisb" : : "r"(get_control() & ~4u));
    handler_uses_fp = 1;
    FP_REGISTERS_AROUND(PEND_PENDSV());
    events_print("no aspen");
    printf("control %x\n", (unsigned)get_control());
    return 0;
}
