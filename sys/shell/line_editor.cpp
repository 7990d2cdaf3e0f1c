/*
 * Line editing for the shell. Only printable characters enter the line:
 * NUL, other control keys and escape sequences the editor does not know
 * are swallowed, never echoed raw. A key that would overflow the buffer is
 * dropped and the whole line refused at Enter, so nothing is written past
 * the buffer. The terminal's cursor follows the editor's: one column per
 * character (a UTF-8 sequence), moved back with BS; what lies right of the
 * cursor is written again after each change inside the line.
 */
#include "line_editor.h"

#include <stdio.h>
#include <string.h>

namespace shell {

namespace {

constexpr uint8_t ctrl_a = 0x01, ctrl_b = 0x02, ctrl_c = 0x03, ctrl_d = 0x04, ctrl_e = 0x05,
                  ctrl_f = 0x06, backspace = 0x08, tab = 0x09, ctrl_k = 0x0B, ctrl_u = 0x15,
                  esc = 0x1B, del = 0x7F;

/* The numbers of ESC [ n ~ that the editor knows. */
constexpr uint8_t vt_home = 1, vt_delete = 3, vt_end = 4, rxvt_home = 7, rxvt_end = 8;

void echo(const char *text)
{
    fputs(text, stdout);
}

bool is_continuation(char c)
{
    return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
}

/* Columns the characters of text[from, to) take. */
size_t columns(const char *text, size_t from, size_t to)
{
    size_t n = 0;
    for (size_t i = from; i < to; i++) {
        n += is_continuation(text[i]) ? 0 : 1;
    }
    return n;
}

void back(size_t count)
{
    for (; count > 0; count--) {
        putchar('\b');
    }
}

}

void line_editor::start(const char *prompt)
{
    len_ = 0;
    cursor_ = 0;
    buf_[0] = '\0';
    overflow_ = false;
    escape_ = escape::none;
    browsing_ = 0;
    prompt_ = prompt;
    echo(prompt);
}

void line_editor::complete_from(const shell_command_t *const *tables, size_t count)
{
    tables_ = tables;
    table_count_ = count;
}

/* Writes what lies right of the cursor, blanks `erased` columns after it
 * (characters taken out), and brings the terminal's cursor back. */
void line_editor::show_tail(size_t erased)
{
    echo(buf_ + cursor_);
    for (size_t i = 0; i < erased; i++) {
        putchar(' ');
    }
    back(columns(buf_, cursor_, len_) + erased);
}

void line_editor::insert(uint8_t key)
{
    if (overflow_ || len_ + 1 >= sizeof(buf_)) {
        overflow_ = true;
        return;
    }
    memmove(buf_ + cursor_ + 1, buf_ + cursor_, len_ - cursor_ + 1);
    buf_[cursor_++] = static_cast<char>(key);
    len_++;
    putchar(key);
    if (cursor_ < len_) {
        show_tail(0);
    }
}

void line_editor::insert_text(const char *text, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        insert(static_cast<uint8_t>(text[i]));
    }
}

void line_editor::left()
{
    if (cursor_ == 0) {
        return;
    }
    do {
        cursor_--;
    } while (cursor_ > 0 && is_continuation(buf_[cursor_]));
    putchar('\b');
}

void line_editor::right()
{
    if (cursor_ == len_) {
        return;
    }
    do {
        putchar(buf_[cursor_++]);
    } while (cursor_ < len_ && is_continuation(buf_[cursor_]));
}

void line_editor::home()
{
    back(columns(buf_, 0, cursor_));
    cursor_ = 0;
}

void line_editor::end_of_line()
{
    echo(buf_ + cursor_);
    cursor_ = len_;
}

/* Takes back `count` characters before the cursor. */
void line_editor::rub_out(size_t count)
{
    for (; count > 0 && cursor_ > 0; count--) {
        size_t start = cursor_ - 1;
        while (start > 0 && is_continuation(buf_[start])) {
            start--;
        }
        memmove(buf_ + start, buf_ + cursor_, len_ - cursor_ + 1);
        len_ -= cursor_ - start;
        cursor_ = start;
        putchar('\b');
        show_tail(1);
    }
}

void line_editor::delete_at_cursor()
{
    if (cursor_ == len_) {
        return;
    }
    size_t end = cursor_ + 1;
    while (end < len_ && is_continuation(buf_[end])) {
        end++;
    }
    memmove(buf_ + cursor_, buf_ + end, len_ - end + 1);
    len_ -= end - cursor_;
    show_tail(1);
}

void line_editor::replace(const char *text)
{
    end_of_line();
    rub_out(sizeof(buf_));
    overflow_ = false;
    insert_text(text, strlen(text));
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
    const unsigned slot =
        (history_newest_ + SHELL_HISTORY_LINES - (browsing_ - 1)) % SHELL_HISTORY_LINES;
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

/*
 * Tab on the command's name (the cursor at the end of the first word): the
 * part every command starting so shares is added, and a space after the
 * only one; with nothing to add, the candidates are listed and the line
 * shown again. A name the application's table replaces is offered once.
 * After the name, Tab separates words as a space does.
 */
void line_editor::complete()
{
    const size_t name = strspn(buf_, " \t");
    const size_t name_len = strcspn(buf_ + name, " \t");
    if (name + name_len < cursor_) {
        insert(' ');
        return;
    }
    if (name_len == 0 || cursor_ != len_ || overflow_) {
        return;
    }
    const char *prefix = buf_ + name;
    const char *first = nullptr;
    size_t shared = 0;
    unsigned matches = 0;
    auto each_match = [this, prefix, name_len](auto &&found) {
        for (size_t t = 0; t < table_count_; t++) {
            for (const shell_command_t *c = tables_[t]; c != nullptr && c->name != nullptr; c++) {
                if (strncmp(c->name, prefix, name_len) != 0) {
                    continue;
                }
                bool replaced = false;
                for (size_t earlier = 0; earlier < t && !replaced; earlier++) {
                    for (const shell_command_t *e = tables_[earlier];
                         e != nullptr && e->name != nullptr; e++) {
                        replaced = replaced || strcmp(e->name, c->name) == 0;
                    }
                }
                if (!replaced) {
                    found(c->name);
                }
            }
        }
    };
    each_match([&](const char *name) {
        if (matches++ == 0) {
            first = name;
            shared = strlen(name);
            return;
        }
        size_t i = 0;
        while (i < shared && name[i] == first[i]) {
            i++;
        }
        shared = i;
    });
    if (matches == 0) {
        return;
    }
    if (shared > name_len || matches == 1) {
        insert_text(first + name_len, shared - name_len);
        if (matches == 1) {
            insert(' ');
        }
        return;
    }
    putchar('\n');
    each_match([](const char *name) { printf("%s  ", name); });
    putchar('\n');
    echo(prompt_);
    echo(buf_);
}

/* The last byte of ESC [ ... or ESC O ...: arrows, Home, End, Delete. */
void line_editor::escape_key(uint8_t final_key)
{
    if (sequence_odd_) {
        return;
    }
    if (final_key == '~') {
        if (sequence_param_ == vt_home || sequence_param_ == rxvt_home) {
            home();
        }
        else if (sequence_param_ == vt_end || sequence_param_ == rxvt_end) {
            end_of_line();
        }
        else if (sequence_param_ == vt_delete) {
            delete_at_cursor();
        }
        return;
    }
    if (sequence_param_ != 0) {
        return;
    }
    switch (final_key) {
    case 'A':
        recall(1);
        break;
    case 'B':
        recall(-1);
        break;
    case 'C':
        right();
        break;
    case 'D':
        left();
        break;
    case 'H':
        home();
        break;
    case 'F':
        end_of_line();
        break;
    default:
        break;
    }
}

line_state line_editor::finish(line_state state)
{
    echo("\n");
    if (state == line_state::done && overflow_) {
        len_ = 0;
        cursor_ = 0;
        buf_[0] = '\0';
        overflow_ = false;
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
        sequence_param_ = 0;
        sequence_odd_ = false;
        return line_state::editing;
    case escape::sequence:
        if (key >= '0' && key <= '9' && sequence_param_ < 100) {
            sequence_param_ = static_cast<uint8_t>(sequence_param_ * 10 + (key - '0'));
            return line_state::editing;
        }
        if (key < 0x40 || key > 0x7E) {
            sequence_odd_ = true; /* more parameters, modifiers: not a key the editor knows */
            return line_state::editing;
        }
        escape_ = escape::none;
        escape_key(key);
        return line_state::editing;
    case escape::none:
        break;
    }

    switch (key) {
    case '\n':
        if (after_cr) {
            return line_state::editing; /* the LF of CR LF */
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
    case ctrl_a:
        home();
        return line_state::editing;
    case ctrl_e:
        end_of_line();
        return line_state::editing;
    case ctrl_b:
        left();
        return line_state::editing;
    case ctrl_f:
        right();
        return line_state::editing;
    case ctrl_k: {
        const size_t erased = columns(buf_, cursor_, len_);
        buf_[cursor_] = '\0';
        len_ = cursor_;
        show_tail(erased);
        return line_state::editing;
    }
    case ctrl_u:
        end_of_line();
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
        delete_at_cursor();
        return line_state::editing;
    case esc:
        escape_ = escape::start;
        return line_state::editing;
    case tab:
        complete();
        return line_state::editing;
    default:
        if (key >= 0x20) {
            insert(key);
        }
        return line_state::editing;
    }
}

}
