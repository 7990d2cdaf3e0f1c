// Ctrl-A commands, then line editing or raw keys.
#include "host/terminal_keys.h"

#include <fmt/core.h>

#include <cctype>

namespace sim {

// Takes one byte per call; escape_ remembers a Ctrl-A until the next. Command keys return before
// the editor, so a half-typed line survives them.
TerminalKeys::Result TerminalKeys::key(uint8_t key) {
    Result out;
    if (escape_) {
        escape_ = false;
        // A second Ctrl-A falls through as an ordinary key: raw mode sends 0x01, line mode hands
        // it to the editor.
        if (key != kEscapeKey) {
            if (key >= '1' && key < '1' + kButtons) {
                out.command = Command::Button;
                // Zero-based: '3' gives 2, and '5' is past the range.
                out.arg = key - '1';
            } else if (key == 'x' || key == 'X' || key == 0x18) {
                // 0x18 is Ctrl-X, so Ctrl may stay held after Ctrl-A; 0x08 does the same for H.
                out.command = Command::Quit;
            } else if (key == 'h' || key == 'H' || key == 0x08) {
                out.command = Command::Help;
            } else {
                out.command = Command::Unknown;
                // Kept so that unknown() can name the key.
                out.arg = key;
            }
            return out;
        }
    } else if (key == kEscapeKey) {
        escape_ = true;
        return out;
    }
    if (raw_) {
        out.send += char(key);
        return out;
    }
    LineEditor::Result edited;
    editor_.key(key, edited);
    out.echo = std::move(edited.echo);
    out.send = std::move(edited.send);
    return out;
}

std::string TerminalKeys::help(bool buttons) {
    return fmt::format(
        "Console keys, after Ctrl-A:\n"
        "  x       quit\n"
        "  h       show these keys\n"
        "{}"
        "  Ctrl-A  send Ctrl-A to the board (raw mode)\n",
        buttons ? "  1-4     press or release button 1-4 (toggles)\n" : "");
}

std::string TerminalKeys::unknown(uint8_t key) {
    // A printable key appears as itself, such as z, and others in hex, such as 0x1b.
    return fmt::format("Ctrl-A {} is not a console key (Ctrl-A H lists them)",
                       std::isprint(key) ? fmt::format("{:c}", char(key)) : fmt::format("{:#04x}", key));
}

std::string TerminalKeys::greeting() const {
    return raw_ ? "keys go to the board as typed. Ctrl-A X quits, Ctrl-A H lists the keys."
                : "type a line and Enter to send it. Ctrl-A X quits, Ctrl-A H lists the keys.";
}

}  // namespace sim
