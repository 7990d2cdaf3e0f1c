/*
 * Line editing for the shell. Only printable characters enter the line:
 * NUL, other control keys and escape sequences the editor does not know
 * are swallowed, never echoed raw. A key that would overflow the buffer is
 * dropped and the whole line refused at Enter, so nothing is written past
 * the buffer.
 */
#include "line_editor.h"

#include <stdio.h>
#include <string.h>

namespace shell {

namespace {

constexpr uint8_t ctrl_c = 0x03, ctrl_d = 0x04, backspace = 0x08, tab = 0x09, ctrl_u = 0x15, esc = 0x1B,
                  del = 0x7F;

void echo(const char *text)
{
    fputs(text, stdout);
}

}

void line_editor::start()
{
    len_ = 0;
    buf_[0] = '\0';
    overflow_ = false;
    escape_ = escape::none;
    browsing_ = 0;
}

void line_editor::insert(uint8_t key)
{
    if (overflow_ || len_ + 1 >= sizeof(buf_)) {
        overflow_ = true;
        return;
    }
    buf_[len_++] = static_cast<char>(key);
    buf_[len_] = '\0';
    putchar(key);
}

/* One character is one UTF-8 sequence: its continuation bytes and its lead. */
void line_editor::rub_out(size_t count)
{
    for (; count > 0 && len_ > 0; count--) {
        while (len_ > 1 && (static_cast<uint8_t>(buf_[len_ - 1]) & 0xC0) == 0x80) {
            len_--;
        }
        buf_[--len_] = '\0';
        echo("\b \b");
    }
}

void line_editor::replace(const char *text)
{
    rub_out(sizeof(buf_));
    overflow_ = false;
    for (; *text; text++) {
        insert(static_cast<uint8_t>(*text));
    }
}

/* step 1: one line further back; -1: one line nearer the new line. */
void line_editor::recall(int step)
{
    const unsigned target = browsing_ + step;
    if (step < 0 ? browsing_ == 0 : target > history_count_) {
        return;
    }
    browsing_ = target;
    if (browsing_ == 0) {
        replace("");
        return;
    }
    const unsigned slot = (history_newest_ + SHELL_HISTORY_LINES - (browsing_ - 1)) % SHELL_HISTORY_LINES;
    replace(history_[slot]);
}

void line_editor::remember()
{
    if (len_ == 0) {
        return;
    }
    if (history_count_ > 0 && strcmp(history_[history_newest_], buf_) == 0) {
        return;
    }
    history_newest_ = history_count_ == 0 ? 0 : (history_newest_ + 1) % SHELL_HISTORY_LINES;
    memcpy(history_[history_newest_], buf_, len_ + 1);
    if (history_count_ < SHELL_HISTORY_LINES) {
        history_count_++;
    }
}

line_state line_editor::finish(line_state state)
{
    echo("\n");
    if (state == line_state::done && overflow_) {
        start();
        return line_state::too_long;
    }
    return state;
}

line_state line_editor::key(uint8_t key)
{
    const bool after_cr = after_cr_;
    after_cr_ = false;
    switch (escape_) {
    case escape::start:
        escape_ = (key == '[' || key == 'O') ? escape::sequence : escape::none;
        sequence_key_ = 0;
        return line_state::editing;
    case escape::sequence:
        if (key < 0x40 || key > 0x7E) {
            sequence_key_ = 1;      /* parameters: not a plain arrow key */
            return line_state::editing;
        }
        escape_ = escape::none;
        if (sequence_key_ == 0 && (key == 'A' || key == 'B')) {
            recall(key == 'A' ? 1 : -1);
        }
        return line_state::editing;
    case escape::none:
        break;
    }

    switch (key) {
    case '\n':
        if (after_cr) {
            return line_state::editing;     /* the LF of CR LF */
        }
        return finish(line_state::done);
    case '\r':
        after_cr_ = true;
        return finish(line_state::done);
    case backspace:
    case del:
        if (!overflow_) {
            rub_out(1);
        }
        return line_state::editing;
    case ctrl_u:
        rub_out(sizeof(buf_));
        overflow_ = false;
        return line_state::editing;
    case ctrl_c:
        echo("^C");
        return finish(line_state::dropped);
    case ctrl_d:
        if (len_ == 0 && !overflow_) {
            return finish(line_state::end);
        }
        return line_state::editing;
    case esc:
        escape_ = escape::start;
        return line_state::editing;
    case tab:
        insert(' ');    /* separates words as a space does; no completion */
        return line_state::editing;
    default:
        if (key >= 0x20) {
            insert(key);
        }
        return line_state::editing;
    }
}

}
