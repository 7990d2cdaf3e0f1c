// The board's serial console on the host: bytes the board's serial line
// sends go to standard output unchanged; input reaches its receive line one
// frame per byte at the line's configured rate, from the keyboard (raw terminal, interactive)
// or from a pipe, a file (--input) or a timed script (--input-script).
//
// Non-interactive input is held until the receiver starts (STARTRX) and then
// fed in simulated time, so a run with the same input is the same run: it
// reaches the board byte for byte. On a terminal the keys go through
// TerminalKeys: Ctrl-A commands (X quits, H lists the keys, 1-4 toggles a
// button), the rest edited into lines or sent as typed.
#pragma once

#include "host/input_log.h"
#include "host/pseudo_terminal.h"
#include "host/terminal_keys.h"
#include "bus/serial_line.h"
#include "time/clock.h"
#include "time/event_queue.h"
#include "time/scheduled_event.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// An input file that cannot be read or a script line that cannot be parsed;
// what() names the file (and line).
class ConsoleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ConsoleOptions {
    std::string input_file;    // --input: raw bytes, sent back to back
    std::string input_script;  // --input-script: timed lines, see parse_input_script
    std::string until;         // --until: saw_until() once the output contains it
    bool raw_keys = false;     // --terminal-mode raw: keys as typed, no local editing
    std::string pty_link;      // --console-pty: the console on a pseudo-terminal, linked here
};

// A button pressed or released by a script step; buttons count from 0.
struct ButtonStep {
    unsigned button;
    bool pressed;
};

// An analog input's voltage from a script's step on: "AIN0" to "AIN7" or "VDD".
struct AnalogStep {
    std::string input;
    double volts;
};

// One step of an input script: wait `delay_cycles` after the previous step's
// last byte has arrived (for the first step: after the receiver starts),
// then send `text` or change the board (a button, its power, its
// temperature, the humidity).
struct ScriptStep {
    uint64_t delay_cycles;
    std::string text;
    std::optional<ButtonStep> button = std::nullopt;
    bool power_cut = false;                            // @power-cut: the board loses power then
    std::optional<double> temperature = std::nullopt;  // degrees Celsius
    std::optional<double> humidity = std::nullopt;     // percent relative humidity
    std::optional<AnalogStep> analog = std::nullopt;
    bool board_step() const { return button || power_cut || temperature || humidity || analog; }  // no text
};

// Script format, one step per line:  <delay> <text>
//   <delay>  milliseconds of simulated time, with up to three decimals
//            (e.g. 250 or 0.5); a line with only a delay is a pause;
//   <text>   everything after the single separating space or tab, with
//            the escapes \n \r \t \e (ESC) \0 \\ and \xHH; the line's own
//            end is not sent (write \n for it); \@ is an @ that starts
//            the text;
//   @press N, @release N in place of the text: button N (1-4) at that time;
//   @power-cut: the board loses power then;
//   @temperature C: the board's temperature becomes C degrees Celsius;
//   @humidity P: the air's relative humidity becomes P percent;
//   @analog INPUT V: analog input INPUT (AIN0-AIN7, VDD) is at V volts.
// Blank lines and lines starting with # are ignored. Errors name `source`
// and the line number. Delays become cycles of `clock`.
std::vector<ScriptStep> parse_input_script(std::string_view script, std::string_view source, const Clock& clock);
// A script's text with its escapes resolved; throws std::invalid_argument
// with what is wrong.
std::string unescape_input(std::string_view text);

// The format above in a few lines, for --help.
inline constexpr const char* kInputScriptHelp =
    "Input script lines: <delay> <text>. <delay> is milliseconds of simulated time (up to three\n"
    "decimals) after the previous line was received, or after the receiver started for the\n"
    "first line; <text> follows one space or tab, with escapes \\n \\r \\t \\e \\0 \\\\ \\xHH (the line's\n"
    "own end is not sent). A delay alone is a pause; blank lines and lines starting with # are ignored.\n"
    "'<delay> @press N' and '<delay> @release N' press and release button N (1-4), '<delay> @power-cut'\n"
    "cuts the board's power (as --power-cut does), '<delay> @temperature C' sets the board's temperature to\n"
    "C degrees Celsius, '<delay> @humidity P' the relative humidity to P percent, '<delay> @analog INPUT V'\n"
    "puts analog input INPUT (AIN0-AIN7 or VDD) at V volts; \\@ starts a text with @.\n"
    "The delays of a script add up to at most 999999999999.999 ms.\n";

class Console {
public:
    static constexpr unsigned kButtons = TerminalKeys::kButtons;

    // Reads stdin from `in` and writes to `out`. Interactive when `in` is a
    // terminal and no input file or script is given; then the terminal is
    // put in raw mode until the console is destroyed (or the process ends).
    // With a pty link, the pseudo-terminal takes the place of both, keys
    // pass as typed (the terminal program there edits lines) and the
    // console is interactive. Throws ConsoleError.
    Console(EventQueue& events, const Clock& clock, SerialLine& line, const ConsoleOptions& options,
            std::FILE* in = stdin, std::FILE* out = stdout);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Presses (true), releases (false) or toggles (nullopt) a button, from a
    // script step or Ctrl-A 1-4; set by the board.
    std::function<void(unsigned button, std::optional<bool> pressed)> on_button;
    // A script's @power-cut step is due at `cycle`; set by the board.
    std::function<void(uint64_t cycle)> on_power_cut;
    // A script's @temperature step is due.
    std::function<void(double celsius)> on_temperature;
    // A script's @humidity step is due.
    std::function<void(double percent)> on_humidity;
    // A script's @analog step is due.
    std::function<void(const AnalogStep& step)> on_analog;
    // A byte has reached the serial line's receiver.
    std::function<void(uint8_t byte)> on_receive;
    // Where the output goes when set, in place of `out`.
    std::function<void(std::string_view text)> output;

    // The two ends the board wires to its serial line: a byte has left the
    // transmitter; the receiver has started listening (input may flow).
    void transmit(uint8_t byte);
    void receiver_started() { schedule_next(); }

    // Called once per run-loop slice: takes keys from the terminal, waiting
    // up to `wait_ms` for the first (use a wait only while the board is idle).
    void poll(int wait_ms = 0);

    bool interactive() const { return interactive_; }
    // Reverse execution: every input from outside (keys, a pipe, the
    // debugger's) goes through `log`, taken at debug step `step()`, so that
    // a checkpoint's replay receives it again at the same cycle. A script
    // or a file held in memory needs no log: the checkpoint has it.
    void record(InputLog& log, std::function<uint64_t()> step);
    // Recorded input taken up to the current step is scheduled to arrive;
    // called after every debug step and when a checkpoint wakes.
    void replay_due();
    // Replaying recorded input: nothing is taken from outside and the run
    // is not kept to the wall clock until it catches up with the furthest
    // point of the session.
    bool replaying() const;
    // Input from the debugger, arriving one cycle from now: text for the
    // receive line (before any other pending input) or a button edge.
    void debugger_text(std::string_view text);
    void debugger_button(unsigned button, bool pressed);
    // While muted, output is dropped (a replay's, shown once already).
    void mute(bool muted) { muted_ = muted; }
    // No input is left to send (never true when interactive). May block
    // reading a pipe to find out.
    bool input_exhausted();
    // Input is left but cannot be sent: the receiver is not listening or its
    // baud generator does not run. With the core asleep and no event queued
    // the board is then as idle as with no input left.
    bool input_stalled();
    bool waits_for_until() const { return !until_.empty(); }
    bool saw_until() const { return saw_until_; }
    bool quit_requested() const { return quit_; }

private:
    struct Byte {
        uint64_t delay_cycles;
        uint8_t value;
        std::optional<ButtonStep> button = std::nullopt;   // a button step instead of a byte
        bool power_cut = false;                            // or a power cut
        std::optional<double> temperature = std::nullopt;  // or a temperature step
        std::optional<double> humidity = std::nullopt;     // or a humidity step
        std::optional<AnalogStep> analog = std::nullopt;   // or an analog input's step
        bool board_step() const { return button || power_cut || temperature || humidity || analog; }
    };
    enum class Source : uint8_t { Stream, Script, Keyboard };

    bool fetch();  // fills next_ from the source; false when nothing is left
    void schedule_next(std::optional<uint64_t> previous_arrival = std::nullopt);
    void deliver(uint64_t due);
    void take_key(uint8_t key);
    // An input from outside: recorded and applied through the log when
    // there is one, else applied at its cycle.
    void take(InputLog::Kind kind, std::string_view data, uint8_t button, uint64_t cycle);
    void apply(InputLog::Kind kind, std::string_view data, uint8_t button);
    void write_out(std::string_view text);

    EventQueue& events_;
    SerialLine& line_;
    std::FILE* in_;
    std::FILE* out_;
    std::FILE* owned_input_ = nullptr;
    std::optional<std::string> held_input_;  // --input of a regular file
    size_t held_pos_ = 0;
    std::unique_ptr<PseudoTerminal> pty_;
    int keyboard_fd_ = -1;
    Source source_;
    bool interactive_ = false;
    bool raw_terminal_ = false;
    TerminalKeys terminal_keys_;

    std::vector<ScriptStep> script_;
    std::size_t step_ = 0, step_pos_ = 0;
    uint64_t pause_cycles_ = 0;
    std::string keys_;  // typed, not yet taken
    bool stream_ended_ = false;

    std::string injected_;  // the debugger's text, sent before the source's
    InputLog* log_ = nullptr;
    std::function<uint64_t()> debug_step_;
    size_t replayed_ = 0;     // log entries scheduled
    size_t stream_read_ = 0;  // piped bytes taken, from the log or the pipe
    bool log_full_ = false;

    std::optional<Byte> next_;
    ScheduledEvent feed_;

    std::string until_, tail_;
    bool saw_until_ = false;
    bool quit_ = false;
    bool muted_ = false;
};

}  // namespace sim
