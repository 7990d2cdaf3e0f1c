/*
 * The shell driven by scripted keys: line editing, history, the line ends a
 * terminal may send, bad input (long lines, NUL, unknown escape sequences,
 * unknown commands, a table entry without a function), Ctrl-D, and reboot,
 * after which the image starts again.
 */
#include <stdio.h>

#include "shell.h"

static int args(int argc, char **argv)
{
    printf("argc=%d", argc);
    for (int i = 0; i < argc; i++) {
        printf(" [%s]", argv[i]);
    }
    printf(" end=%s\n", argv[argc] == NULL ? "NULL" : "?");
    return 0;
}

static int status(int argc, char **argv)
{
    (void)argv;
    return argc;
}

static const shell_command_t commands[] = {
    {"args", "print the words", args},
    {"nofunc", "an entry without a function", NULL},
    {"status", NULL, status},
    SHELL_COMMANDS_END,
};

int main(void)
{
    char line[] = "status a b";
    printf("shell_run_line: %d\n", shell_run_line(commands, line));
    char unknown[] = "  what  ";
    printf("shell_run_line: %d\n", shell_run_line(commands, unknown));
    char empty[] = " \t ";
    printf("shell_run_line: %d\n", shell_run_line(commands, empty));

    printf("shell_run: %d\n", shell_run(commands));
    puts("after Ctrl-D");
    shell_run(NULL);
    return 0;
}
