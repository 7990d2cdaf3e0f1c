// What a person types on the console's terminal, for the emulated board and
// for the real one (tarn-term): Ctrl-A commands, and every other key either
// edited into lines on the host (line mode, LineEditor) or passed on as
// typed (raw mode, for firmware that echoes and edits by itself).
#pragma once

#include "host/line_editor.h"

#include <cstdint>
#include <string>

namespace sim {

class TerminalKeys {
public:
    static constexpr uint8_t kEscapeKey = 0x01;  // Ctrl-A
    static constexpr unsigned kButtons = 4;

    enum class Command : uint8_t { None, Quit, Help, Button, Unknown };
    struct Result {
        std::string echo;  // for the terminal
        std::string send;  // for the board
        Command command = Command::None;
        uint8_t arg = 0;  // Button: 0-3; Unknown: the key
    };

    explicit TerminalKeys(bool raw) : raw_(raw) {}

    Result key(uint8_t key);

    // The keys after Ctrl-A, for Ctrl-A H; `buttons` when the board has them.
    static std::string help(bool buttons);
    // The one line for a key after Ctrl-A that is no command.
    static std::string unknown(uint8_t key);
    // The line shown once when the console starts on a terminal.
    std::string greeting() const;

private:
    bool raw_;
    bool escape_ = false;
    LineEditor editor_;
};

}  // namespace sim
