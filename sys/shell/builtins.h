/*
 * The shell's built-in commands, listed after the application's.
 */
#ifndef SHELL_BUILTINS_H
#define SHELL_BUILTINS_H

#include "shell.h"

namespace shell {

int ps(int argc, char **argv);
int version(int argc, char **argv);
int reboot(int argc, char **argv);
#ifdef MODULE_PERIPH_RESET_REASON
int reset(int argc, char **argv);
#endif
#ifdef MODULE_TIMER
int uptime(int argc, char **argv);
#endif

}

#endif /* SHELL_BUILTINS_H */
