/*
 * The shell's loop and its commands: lines from the line editor, split into
 * words in place, run from the application's table or the built-in one.
 * Every answer the shell gives itself is one line starting "shell: ".
 */
#include "shell.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "builtins.h"
#include "line_editor.h"

namespace {

// Declared ahead because the table below names help, and help in turn walks that table.
int help(int argc, char **argv);

const shell_command_t builtins[] = {
    {"help", "list the commands", help},
    {"ps", "list the threads", shell::ps},
    {"version", "print the system's version, board and MCU", shell::version},
    {"reboot", "reset the chip and start again", shell::reboot},
#ifdef MODULE_PERIPH_RESET_REASON
    {"reset", "why the chip last reset", shell::reset},
#endif
#ifdef MODULE_TIMER
    {"uptime", "time since start (hours:minutes:seconds)", shell::uptime},
#endif
    SHELL_COMMANDS_END,
};

/* The application's table while shell_run_line runs, for help. */
const shell_command_t *app_commands;

constinit shell::line_editor editor{};

void list(const shell_command_t *table)
{
    for (; table != nullptr && table->name != nullptr; table++) {
        printf("%-10s %s\n", table->name, table->help != nullptr ? table->help : "");
    }
}

int help(int, char **)
{
    // Null, and so skipped by list(), when the application passed no table.
    list(app_commands);
    list(builtins);
    return 0;
}

// The first match wins. A null table is searched as an empty one.
const shell_command_t *find(const shell_command_t *table, const char *name)
{
    for (; table != nullptr && table->name != nullptr; table++) {
        if (strcmp(table->name, name) == 0) {
            return table;
        }
    }
    return nullptr;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

/* Splits in place; -E2BIG for too many words, -EINVAL for an open quote. */
int split(char *line, char **argv)
{
    int argc = 0;
    for (char *p = line;;) {
        while (is_blank(*p)) {
            p++;
        }
        if (*p == '\0') {
            break;
        }
        if (argc == SHELL_ARGS_MAX) {
            return -E2BIG;
        }
        const bool quoted = *p == '"';
        if (quoted) {
            p++;
        }
        argv[argc++] = p;
        while (*p != '\0' && (quoted ? *p != '"' : !is_blank(*p))) {
            p++;
        }
        if (quoted && *p != '"') {
            return -EINVAL;
        }
        if (*p != '\0') {
            *p++ = '\0';
        }
    }
    argv[argc] = nullptr;
    return argc;
}

}

extern "C" {

int shell_run_line(const shell_command_t *commands, char *line)
{
    char *argv[SHELL_ARGS_MAX + 1];
    const int argc = split(line, argv);
    if (argc == -E2BIG) {
        printf("shell: too many words (at most %d)\n", SHELL_ARGS_MAX);
        return -EINVAL;
    }
    if (argc < 0) {
        puts("shell: a quote is not closed");
        return -EINVAL;
    }
    if (argc == 0) {
        return 0;
    }
    // The application's table comes first, so it can replace a built-in command by using the same
    // name.
    const shell_command_t *command = find(commands, argv[0]);
    if (command == nullptr) {
        command = find(builtins, argv[0]);
    }
    if (command == nullptr) {
        printf("shell: unknown command '%s' (help lists them)\n", argv[0]);
        return -EINVAL;
    }
    if (command->handler == nullptr) {
        printf("shell: command '%s' has no function\n", argv[0]);
        return -EINVAL;
    }
    app_commands = commands;
    const int res = command->handler(argc, argv);
    app_commands = nullptr;
    return res;
}

int shell_run(const shell_command_t *commands)
{
    const shell_command_t *const tables[] = {commands, builtins};
    editor.complete_from(tables, sizeof(tables) / sizeof(tables[0]));
    for (;;) {
        editor.start("> ");
        fflush(stdout);
        shell::line_state state = shell::line_state::editing;
        while (state == shell::line_state::editing) {
            const int key = getchar();
            if (key == EOF) {
                clearerr(stdin);
                return 0;
            }
            state = editor.key(static_cast<uint8_t>(key));
            fflush(stdout);
        }
        switch (state) {
        case shell::line_state::done:
            editor.remember();
            shell_run_line(commands, editor.line());
            break;
        case shell::line_state::too_long:
            printf("shell: line too long (at most %d characters); ignored\n", SHELL_LINE_SIZE - 1);
            break;
        case shell::line_state::end:
            return 0;
        case shell::line_state::dropped:
        case shell::line_state::editing:
            break;
        }
    }
}
}
