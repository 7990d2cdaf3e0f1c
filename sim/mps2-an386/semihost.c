// Semihosting calls: operation in r0, parameter block address in r1, result in r0.
#include "semihost.h"

int sh_call(int op, const void* arg) {
    register int r0 __asm__("r0") = op;
    register const void* r1 __asm__("r1") = arg;
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

void sh_writec(char c) { sh_call(SH_SYS_WRITEC, &c); }

void sh_write0(const char* s) { sh_call(SH_SYS_WRITE0, s); }

void sh_exit(int status) {
    // ADP_Stopped_ApplicationExit with the status: plain SYS_EXIT carries none here.
    const unsigned block[2] = {0x20026, (unsigned)status};
    sh_call(SH_SYS_EXIT_EXTENDED, block);
    for (;;) {
    }
}
