// The unprivileged loads and stores run by privileged code: with the MPU on
// (the default map for privileged code, one region privileged code alone
// may use), LDRT, STRT and their byte, halfword and signed forms into that
// region take a MemManage fault (DACCVIOL, MMARVALID) where the plain forms
// do not, and LDRT and STRT of the PPB take a precise BusFault, as
// unprivileged code's accesses would (ARMv7-M Architecture Reference
// Manual: the access is restricted as if the processor were unprivileged).
#include "fault_triggers.h"

FAULT_HANDLER(MemManage_Handler)
FAULT_HANDLER(BusFault_Handler)

#define SHCSR_ADDRESS 0xE000ED24u  // reads the same on both sides, unlike CPUID

static volatile uint32_t guarded[8] __attribute__((aligned(32)));

void access_str(uint32_t addr);
void access_ldr(uint32_t addr);
void access_strt(uint32_t addr);
void access_strbt(uint32_t addr);
void access_strht(uint32_t addr);
void access_ldrt(uint32_t addr);
void access_ldrbt(uint32_t addr);
void access_ldrht(uint32_t addr);
void access_ldrsbt(uint32_t addr);
void access_ldrsht(uint32_t addr);

// r0: the address. Loads go to r1, stores take r1, which holds a marker.
__asm__(
    "trigger access_str\n  movs r1, #0x5a\n  str.w r1, [r0]\n  bx lr\n"
    "trigger access_ldr\n  ldr.w r1, [r0]\n  bx lr\n"
    "trigger access_strt\n  movs r1, #0x5a\n  strt r1, [r0]\n  bx lr\n"
    "trigger access_strbt\n  movs r1, #0x5a\n  strbt r1, [r0, #1]\n  bx lr\n"
    "trigger access_strht\n  movs r1, #0x5a\n  strht r1, [r0, #2]\n  bx lr\n"
    "trigger access_ldrt\n  ldrt r1, [r0]\n  bx lr\n"
    "trigger access_ldrbt\n  ldrbt r1, [r0, #1]\n  bx lr\n"
    "trigger access_ldrht\n  ldrht r1, [r0, #2]\n  bx lr\n"
    "trigger access_ldrsbt\n  ldrsbt r1, [r0, #3]\n  bx lr\n"
    "trigger access_ldrsht\n  ldrsht r1, [r0, #4]\n  bx lr\n");

static void run_access(const char* what, void (*access)(uint32_t), uint32_t addr) {
    trigger_address = (uint32_t)access & ~1u;
    access(addr);
    events_print(what);
}

int main(void) {
    (void)run_trigger;  // these take an address: run_access
    SCB_SHCSR = SHCSR_MEMFAULTENA | SHCSR_BUSFAULTENA;
    MPU_RBAR = (uint32_t)guarded | MPU_RBAR_VALID | 0;
    MPU_RASR = MPU_RASR_ENABLE | MPU_RASR_SIZE(5) | MPU_RASR_AP_PRIV_RW;
    MPU_CTRL = MPU_CTRL_ENABLE | MPU_CTRL_PRIVDEFENA;
    __asm__ volatile("dsb\n\tisb" ::: "memory");

    const uint32_t region = (uint32_t)guarded;
    run_access("str", access_str, region);
    run_access("ldr", access_ldr, region);
    run_access("strt", access_strt, region);
    run_access("strbt", access_strbt, region);
    run_access("strht", access_strht, region);
    run_access("ldrt", access_ldrt, region);
    run_access("ldrbt", access_ldrbt, region);
    run_access("ldrht", access_ldrht, region);
    run_access("ldrsbt", access_ldrsbt, region);
    run_access("ldrsht", access_ldrsht, region);
    run_access("ldr ppb", access_ldr, SHCSR_ADDRESS);
    run_access("ldrt ppb", access_ldrt, SHCSR_ADDRESS);
    run_access("strt ppb", access_strt, SHCSR_ADDRESS);

    MPU_CTRL = 0;
    __asm__ volatile("dsb\n\tisb" ::: "memory");
    printf("guarded %08x\n", (unsigned)guarded[0]);
    return 0;
}
