/*
 * The shell's line editor: takes one key at a time, echoes on standard
 * output and keeps the line, a cursor inside it and a history. Keys arrive
 * as a terminal in raw mode sends them; Enter may be CR, LF or CR LF.
 */
#ifndef SHELL_LINE_EDITOR_H
#define SHELL_LINE_EDITOR_H

#include <stddef.h>
#include <stdint.h>

#include "shell.h"

namespace shell {

enum class line_state : uint8_t {
    editing,  /* more keys needed */
    done,     /* Enter: line() holds the line */
    too_long, /* Enter after more than the buffer holds: line() is empty */
    dropped,  /* Ctrl-C: the line is gone */
    end,      /* Ctrl-D on an empty line */
};

class line_editor {
  public:
    /* Begins an empty line after printing `prompt`, which a Tab listing
     * prints again. */
    void start(const char *prompt);
    /* The tables Tab completes command names from (null entries skipped). */
    void complete_from(const shell_command_t *const *tables, size_t count);
    line_state key(uint8_t key);
    char *line()
    {
        return buf_;
    }
    /* Remembers the line just finished for the Up key (not empty lines,
     * not a repeat of the latest). */
    void remember();

  private:
    enum class escape : uint8_t { none, start, sequence };

    void insert(uint8_t key);
    void insert_text(const char *text, size_t len);
    void left();
    void right();
    void home();
    void end_of_line();
    void rub_out(size_t count);
    void delete_at_cursor();
    void show_tail(size_t erased);
    void replace(const char *text);
    void recall(int step);
    void complete();
    void escape_key(uint8_t final_key);
    line_state finish(line_state state);

    char buf_[SHELL_LINE_SIZE];
    size_t len_;
    size_t cursor_; /* where the next key goes, 0 to len_ */
    bool overflow_;
    bool after_cr_;
    escape escape_;
    uint8_t sequence_param_; /* the number of ESC [ n ~, 0 for none */
    bool sequence_odd_;      /* parameters the editor does not know */
    const char *prompt_;
    const shell_command_t *const *tables_;
    size_t table_count_;
    char history_[SHELL_HISTORY_LINES][SHELL_LINE_SIZE];
    unsigned history_count_;  /* lines stored, up to SHELL_HISTORY_LINES */
    unsigned history_newest_; /* slot of the latest line */
    unsigned browsing_;       /* 0: the new line; n: n lines back */
};

}

#endif /* SHELL_LINE_EDITOR_H */
