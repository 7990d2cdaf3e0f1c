/*
 * A command shell on the console (module shell): a prompt, line editing
 * with echo (Left/Right or Ctrl-B/Ctrl-F, Home/End or Ctrl-A/Ctrl-E,
 * Backspace, Delete or Ctrl-D, Ctrl-K, Ctrl-U, Ctrl-C), a history on the Up
 * and Down keys, Tab completion of command names (a unique prefix
 * completes, several list the candidates), and commands from a static
 * table the application supplies, each a function taking argc/argv. Built
 * in: help, ps, version, reboot, uptime when the application uses the
 * timer module, and reset (the last reset's cause) with
 * periph_reset_reason. The shell
 * echoes and edits by itself, so its module sets the terminal to raw mode.
 */
#ifndef SHELL_H
#define SHELL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Build-time settings: an application sets them in its Makefile
 * (SHELL_LINE_SIZE = 128, say) or as -D flags. */
/* Bytes of a line including its terminating NUL; longer lines are refused. */
#ifndef SHELL_LINE_SIZE
#define SHELL_LINE_SIZE (96)
#endif
/* Words of a command line, the command's name included. */
#ifndef SHELL_ARGS_MAX
#define SHELL_ARGS_MAX (16)
#endif
/* Earlier lines the Up and Down keys bring back (SHELL_LINE_SIZE bytes of
 * RAM each). */
#ifndef SHELL_HISTORY_LINES
#define SHELL_HISTORY_LINES (8)
#endif

/* Runs a command; argv[0] is its name, argv[argc] is NULL. Its result is
 * the command's status (0 for success); the shell does not print it. */
typedef int (*shell_handler_t)(int argc, char **argv);

/* One entry of an application's command table; the table ends with an
 * entry whose name is NULL (SHELL_COMMANDS_END). */
typedef struct {
    const char *name;
    const char *help;        /* one line for `help`; may be NULL */
    shell_handler_t handler; /* NULL: the command is listed but answers that it has none */
} shell_command_t;

#define SHELL_COMMANDS_END                                                                         \
    {                                                                                              \
        NULL, NULL, NULL                                                                           \
    }

/*
 * Reads, edits and runs lines from standard input until Ctrl-D on an empty
 * line or the end of input, then returns 0. `commands` (may be NULL) is
 * searched before the built-in commands, so it may replace one. Thread
 * code only; one shell at a time.
 */
int shell_run(const shell_command_t *commands);

/*
 * Splits `line` in place into words (spaces and tabs separate them, double
 * quotes group them) and runs the command they name, as shell_run does for
 * each line. Returns the command's result, or -EINVAL for a line it cannot
 * run (an unknown command, too many words, an open quote, a command
 * without a function), after printing a one-line answer; 0 for an empty line.
 */
int shell_run_line(const shell_command_t *commands, char *line);

#ifdef __cplusplus
}
#endif

#endif /* SHELL_H */
