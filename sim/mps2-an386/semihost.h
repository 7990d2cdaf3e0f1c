// Semihosting calls (BKPT 0xAB) shared by QEMU and nrf52sim: the corpus's
// only way to print and to end with a status.
#pragma once

enum {
    SH_SYS_WRITEC = 0x03,
    SH_SYS_WRITE0 = 0x04,
    SH_SYS_EXIT_EXTENDED = 0x20,
};

int sh_call(int op, const void* arg);
void sh_writec(char c);
void sh_write0(const char* s);
__attribute__((noreturn)) void sh_exit(int status);
