/*
 * The shell's line editor: takes one key at a time, echoes on standard
 * output and keeps the line and a short history. Keys arrive as a terminal
 * in raw mode sends them; Enter may be CR, LF or CR LF.
 */
#ifndef SHELL_LINE_EDITOR_H
#define SHELL_LINE_EDITOR_H

#include <stddef.h>
#include <stdint.h>

#include "shell.h"

namespace shell {

enum class line_state : uint8_t {
    editing,    /* more keys needed */
    done,       /* Enter: line() holds the line */
    too_long,   /* Enter after more than the buffer holds: line() is empty */
    dropped,    /* Ctrl-C: the line is gone */
    end,        /* Ctrl-D on an empty line */
};

class line_editor {
public:
    /* Begins an empty line. */
    void start();
    line_state key(uint8_t key);
    char *line() { return buf_; }
    /* Remembers the line just finished for the Up key (not empty lines,
     * not a repeat of the latest). */
    void remember();

private:
    enum class escape : uint8_t { none, start, sequence };

    void insert(uint8_t key);
    void rub_out(size_t count);
    void replace(const char *text);
    void recall(int step);
    line_state finish(line_state state);

    char buf_[SHELL_LINE_SIZE];
    size_t len_;
    bool overflow_;
    bool after_cr_;
    escape escape_;
    uint8_t sequence_key_;          /* first byte after ESC [ */
    char history_[SHELL_HISTORY_LINES][SHELL_LINE_SIZE];
    unsigned history_count_;        /* lines stored, up to SHELL_HISTORY_LINES */
    unsigned history_newest_;       /* slot of the latest line */
    unsigned browsing_;             /* 0: the new line; n: n lines back */
};

}

#endif /* SHELL_LINE_EDITOR_H */
