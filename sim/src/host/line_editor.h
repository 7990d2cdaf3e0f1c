// Line editing on the host for a terminal whose firmware does not echo:
// keys show as typed, Backspace takes back the last character, Ctrl-U the
// whole line, Ctrl-C drops it, and Enter (CR, LF or CR LF) sends the line
// with a single LF, the way the C library's line input expects it. Escape
// sequences (arrow and function keys) and other control keys are dropped,
// never put into the line raw.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

class LineEditor {
public:
    struct Result {
        std::string echo;  // for the terminal
        std::string send;  // for the board, once a line is complete
    };

    void key(uint8_t key, Result& out);

private:
    void erase_last(Result& out);

    enum class Escape : uint8_t { None, Start, Sequence };
    std::string line_;
    Escape escape_ = Escape::None;
    bool after_cr_ = false;
};

}  // namespace sim
