// Raw input mode for the interactive console: keys reach the board as typed
// (no line editing, echo or signal keys), output is left as the terminal
// shows it. The saved settings come back on every way out of the process:
// restore(), normal exit, and the fatal signals.
#pragma once

namespace sim::terminal {

// Puts the terminal on `fd` in raw input mode. False if `fd` is not a
// terminal or its mode cannot be changed (nothing is changed then).
bool enter_raw_mode(int fd);

// Puts back the settings saved by enter_raw_mode; harmless when none are.
void restore();

}  // namespace sim::terminal
