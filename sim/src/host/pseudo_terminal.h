// A pseudo-terminal for the board's console while a debugger owns the
// user's terminal (make debug): a terminal program opened on the link
// (make term PORT=link) types into the board and shows its output. The
// simulator keeps the terminal side open itself, in raw mode, so the
// console survives terminal programs coming and going.
#pragma once

#include <string>

namespace sim {

class PseudoTerminal {
public:
    // Creates the pseudo-terminal and the symbolic link `link` to it (an
    // existing symbolic link is replaced; anything else there is an error).
    // Throws std::runtime_error naming what failed.
    explicit PseudoTerminal(std::string link);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The simulator's side, non-blocking: reads give typed keys, writes
    // reach the terminal program (dropped while nobody reads and the
    // terminal's buffer is full, rather than stalling the board).
    int fd() const { return master_; }
    const std::string& path() const { return path_; }
    const std::string& link() const { return link_; }

private:
    int master_ = -1, slave_ = -1;
    std::string path_, link_;
};

}  // namespace sim
