// The host console. Exactly one byte is in flight towards the receiver at a
// time (next_), scheduled one frame plus its delay after the previous one
// arrived, so input never outruns the configured character rate.
#include "host/console.h"

#include "host/hex.h"
#include "host/terminal.h"

#include <fmt/core.h>

#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// The longest delay a line may give, and the longest a whole script may add
// up to (in thousandths of a millisecond): about 31 years of simulated time.
constexpr unsigned kMaxDelayDigits = 12;
// Twelve digits of milliseconds plus three decimals make 999999999999.999 ms, which is this number
// of microseconds, so the largest single delay that parses is also the largest total. Change it
// together with kMaxDelayDigits and the message in parse_input_script.
constexpr uint64_t kMaxScriptUs = 999'999'999'999'999;

}  // namespace

// One pass over the text, in which each backslash consumes the character after it. Errors are
// thrown as std::invalid_argument, which parse_input_script catches to add the source and line
// number.
std::string unescape_input(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // The index moves onto the escape letter here, and the end is tested before that letter is
        // read.
        if (++i == text.size()) throw std::invalid_argument("a backslash ends the line (write \\\\ for one)");
        switch (text[i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'e': out += '\x1b'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        // A text that begins with @ would be taken for a step of the board. parse_input_script
        // looks for steps before it unescapes, so \@ gets past that test and comes out as a plain
        // @.
        case '@': out += '@'; break;
        case 'x': {
            // Both digits must lie inside the text. In \x41 the x is at index 1 and the size is 4,
            // so 3 < 4 passes; \x4 fails the test and gives -1. The loop's own increment then
            // steps past the second digit.
            int byte = i + 2 < text.size() ? hex_byte(text[i + 1], text[i + 2]) : -1;
            if (byte < 0) throw std::invalid_argument("\\x needs two hex digits");
            out += char(byte);
            i += 2;
            break;
        }
        default: throw std::invalid_argument(fmt::format("unknown escape \\{}", text[i]));
        }
    }
    return out;
}

namespace {

// "<ms>[.<up to 3 digits>]" at the start of `line`; advances `pos` past it.
uint64_t parse_delay(std::string_view line, std::size_t& pos, const Clock& clock) {
    // The result is in clock cycles, not milliseconds. On return `pos` is at the first character
    // that is not part of the number, where the caller expects a separator or the end of the line.
    uint64_t ms = 0;
    std::size_t start = pos;
    while (pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos]))) {
        // The limit counts digits, leading zeros included, and is tested before the digit is
        // added, so `ms` stays below 10^12.
        if (pos - start == kMaxDelayDigits) throw std::invalid_argument("the delay is too long");
        ms = ms * 10 + (line[pos++] - '0');
    }
    if (pos == start) throw std::invalid_argument("expected a delay in milliseconds at the start of the line");
    const uint64_t cycles_per_ms = clock.cycles_from_ms(1);
    uint64_t cycles = ms * cycles_per_ms;
    if (pos < line.size() && line[pos] == '.') {
        // Each decimal is worth a tenth of the one before, in whole cycles. If a millisecond were
        // 64000 cycles, 1.25 would give 64000 + 2 * 6400 + 5 * 640 = 80000.
        uint64_t scale = cycles_per_ms;
        std::size_t digits = 0;
        // The first increment skips the point itself, the later ones the digit just used.
        while (++pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos]))) {
            if (++digits > 3) throw std::invalid_argument("a delay has at most three decimals");
            scale /= 10;
            cycles += (line[pos] - '0') * scale;
        }
        if (digits == 0) throw std::invalid_argument("expected digits after the decimal point");
    }
    return cycles;
}

// "@press N" or "@release N", N = 1..4.
ButtonStep parse_button_step(std::string_view text) {
    const bool press = text.starts_with("@press "), release = text.starts_with("@release ");
    if (!press && !release)
        throw std::invalid_argument("expected @press N, @release N or @power-cut (write \\@ for a text)");
    // The number must be a single character, so "12", an empty number or an extra space is
    // refused.
    std::string_view number = text.substr(text.find(' ') + 1);
    if (number.size() != 1 || number[0] < '1' || number[0] > char('0' + Console::kButtons))
        throw std::invalid_argument(
            fmt::format("no button '{}': the board has buttons 1-{}", number, Console::kButtons));
    // Scripts count buttons from 1, the code from 0: "@press 3" gives button 2 with pressed true.
    return ButtonStep{unsigned(number[0] - '1'), press};
}

// "@temperature C" or "@humidity P": the decimal number after the space;
// `form` names the step's form for the error.
double parse_value_step(std::string_view text, std::string_view form) {
    const std::string number(text.substr(text.find(' ') + 1));
    std::size_t used = 0;
    double value = 0;
    try {
        // std::stod stops at the first character it cannot use and reports how far it got. For
        // "25C" that is 2 of 3 characters, which the test below refuses; it also refuses "inf" and
        // "nan", which stod accepts.
        value = std::stod(number, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != number.size() || !std::isfinite(value))
        throw std::invalid_argument(fmt::format("expected {}, not '{}'", form, number));
    return value;
}

// "@analog INPUT V".
AnalogStep parse_analog_step(std::string_view text) {
    constexpr std::string_view kForm = "@analog INPUT V, INPUT one of AIN0-AIN7 and VDD, V in volts";
    // With the step's name gone, "AIN3 1.5" is left. Its one space now divides input from voltage,
    // which lets parse_value_step find the number by the same rule as in the other steps.
    text.remove_prefix(text.find(' ') + 1);
    const std::size_t space = text.find(' ');
    const std::string input(text.substr(0, space));
    const bool known =
        input == "VDD" || (input.size() == 4 && input.starts_with("AIN") && input[3] >= '0' && input[3] <= '7');
    if (space == std::string_view::npos || !known)
        throw std::invalid_argument(fmt::format("expected {}, not '{}'", kForm, text));
    return AnalogStep{input, parse_value_step(text, kForm)};
}

}  // namespace

// Turns the script into steps, each with a delay relative to the step before it. Blank lines and #
// comments give no step but are counted, so the line numbers in errors match the file.
std::vector<ScriptStep> parse_input_script(std::string_view script, std::string_view source, const Clock& clock) {
    const uint64_t max_script_cycles = clock.cycles_from_us(kMaxScriptUs);
    std::vector<ScriptStep> steps;
    unsigned number = 0;
    uint64_t total = 0;
    while (!script.empty()) {
        std::size_t end = script.find('\n');
        std::string_view line = script.substr(0, end);
        // A last line without a newline takes all that is left, which ends the loop.
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
        ++number;
        // Drops the carriage return of a CRLF line ending, which would otherwise be sent as part
        // of the text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t pos = line.find_first_not_of(" \t");
        if (pos == std::string_view::npos || line[pos] == '#') continue;
        try {
            ScriptStep step{parse_delay(line, pos, clock), {}, {}};
            total += step.delay_cycles;  // cannot wrap: both are at most max_script_cycles
            if (total > max_script_cycles)
                throw std::invalid_argument("the delays so far add up to more than 999999999999.999 ms");
            // A line with a delay alone is valid: it becomes a step with no text, whose delay
            // fetch() adds to that of the next one.
            if (pos < line.size()) {
                if (line[pos] != ' ' && line[pos] != '\t')
                    throw std::invalid_argument("expected a space or tab between the delay and the text");
                // Exactly one separator is removed; further spaces belong to the text, so "100
                // hi" sends a space before the h. No line ending is added: a script that wants one
                // writes \r or \n.
                std::string_view text = line.substr(pos + 1);
                if (text == "@power-cut")
                    step.power_cut = true;
                else if (text.starts_with("@temperature "))
                    step.temperature = parse_value_step(text, "@temperature C, C in degrees Celsius");
                else if (text.starts_with("@humidity "))
                    step.humidity = parse_value_step(text, "@humidity P, P in percent relative humidity");
                else if (text.starts_with("@analog "))
                    step.analog = parse_analog_step(text);
                else if (text.starts_with('@'))
                    step.button = parse_button_step(text);
                else
                    step.text = unescape_input(text);
            }
            steps.push_back(std::move(step));
        } catch (const std::invalid_argument& e) {
            throw ConsoleError(fmt::format("{}:{}: {}", source, number, e.what()));
        }
    }
    return steps;
}

// Picks one source of input, in this order: the input file, the script, a pseudo-terminal, `in` if
// it is a terminal, and otherwise `in` as a plain stream.
Console::Console(EventQueue& events, const Clock& clock, SerialLine& line, const ConsoleOptions& options, std::FILE* in,
                 std::FILE* out)
    : events_(events),
      line_(line),
      in_(in),
      out_(out),
      source_(Source::Stream),
      terminal_keys_(options.raw_keys || !options.pty_link.empty()),
      feed_(events),
      until_(options.until) {
    if (!options.input_file.empty() && !options.input_script.empty())
        throw ConsoleError("--input and --input-script cannot be used together");
    if (!options.input_file.empty()) {
        owned_input_ = std::fopen(options.input_file.c_str(), "rb");
        if (!owned_input_) throw ConsoleError(fmt::format("{}: {}", options.input_file, std::strerror(errno)));
        // A regular file is held in memory: the read position is then the
        // process's own, which a checkpoint (a fork) keeps as it was.
        struct stat file;
        // Anything but a regular file, such as a named pipe, stays open and is read byte by byte
        // in fetch(), as reading it to its end here could block.
        if (::fstat(fileno(owned_input_), &file) == 0 && S_ISREG(file.st_mode)) {
            held_input_.emplace();
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, owned_input_)) > 0;)
                held_input_->append(buffer, n);
            std::fclose(owned_input_);
            // Cleared so that the destructor does not close the file again.
            owned_input_ = nullptr;
        }
    } else if (!options.input_script.empty()) {
        std::ifstream file(options.input_script, std::ios::binary);
        if (!file) throw ConsoleError(fmt::format("{}: {}", options.input_script, std::strerror(errno)));
        std::ostringstream text;
        text << file.rdbuf();
        script_ = parse_input_script(text.str(), options.input_script, clock);
        source_ = Source::Script;
    } else if (!options.pty_link.empty()) {
        try {
            pty_ = std::make_unique<PseudoTerminal>(options.pty_link);
        } catch (const std::runtime_error& e) {
            throw ConsoleError(e.what());
        }
        source_ = Source::Keyboard;
        // Makes poll() read keyboard_fd_, and keeps input_exhausted() false, since a person may
        // type more at any time.
        interactive_ = true;
        keyboard_fd_ = pty_->fd();
        std::fflush(stdout);
        fmt::print(stderr, "nrf52sim: console on {} ({})\n", pty_->link(), pty_->path());
    } else if (isatty(fileno(in))) {
        source_ = Source::Keyboard;
        interactive_ = true;
        keyboard_fd_ = fileno(in);
        raw_terminal_ = terminal::enter_raw_mode(keyboard_fd_);
        std::fflush(out_);
        fmt::print(stderr, "nrf52sim: {}\n", terminal_keys_.greeting());
    }
}

Console::~Console() {
    // The scheduled delivery holds `this`, so it must not run once the console is gone.
    feed_.cancel();
    if (raw_terminal_) terminal::restore();
    if (owned_input_) std::fclose(owned_input_);
}

void Console::write_out(std::string_view text) {
    if (muted_) return;
    if (output) return output(text);
    if (pty_) {
        (void)!::write(pty_->fd(), text.data(), text.size());  // dropped when nobody reads and the buffer is full
        return;
    }
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
}

// Besides writing the byte out, watches for the `until` text by keeping as many of the latest
// bytes as that text has. With "ok" and the bytes o, o, k the tail is "o", "oo", "ok", and the
// last one matches. Muted output still counts.
void Console::transmit(uint8_t byte) {
    write_out(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    if (until_.empty() || saw_until_) return;
    tail_ += char(byte);
    if (tail_.size() > until_.size()) tail_.erase(0, tail_.size() - until_.size());
    saw_until_ = tail_ == until_;
}

// Puts the next input item into next_, or returns false when there is none for now. It overwrites
// next_, so callers must first check that next_ is empty. Injected text goes ahead of the
// configured source.
bool Console::fetch() {
    if (!injected_.empty()) {
        next_ = Byte{0, uint8_t(injected_.front()), {}};
        injected_.erase(0, 1);
        return true;
    }
    switch (source_) {
    case Source::Stream: {
        if (stream_ended_) return false;
        int c = EOF;
        if (held_input_) {
            // The cast keeps a 0xFF byte at 255, distinct from EOF, which `c` remains once the
            // held input is used up.
            if (held_pos_ < held_input_->size()) c = uint8_t((*held_input_)[held_pos_++]);
        } else if (const int logged = log_ ? log_->stream(stream_read_) : InputLog::kNotRead;
                   logged != InputLog::kNotRead) {
            ++stream_read_;
            c = logged;
        } else if (log_ && replaying()) {
            return false;  // past what the run read: a replay that went another way waits
        } else {
            c = std::getc(owned_input_ ? owned_input_ : in_);
            // The end of input is logged like a byte, so a replay meets it at the same position in
            // the stream.
            if (log_ && !log_->append_stream(c)) log_full_ = true;
            ++stream_read_;
        }
        if (c == EOF) {
            stream_ended_ = true;
            return false;
        }
        next_ = Byte{0, uint8_t(c), {}};
        return true;
    }
    case Source::Script:
        for (; step_ < script_.size(); ++step_, step_pos_ = 0) {
            const ScriptStep& step = script_[step_];
            // Delays add up until an item carries them: a line "100" followed by "50 a" sends the
            // a after 150 ms.
            if (step_pos_ == 0) pause_cycles_ += step.delay_cycles;
            if (step.board_step() && step_pos_ == 0) {
                next_ =
                    Byte{pause_cycles_, 0, step.button, step.power_cut, step.temperature, step.humidity, step.analog};
                pause_cycles_ = 0;
                // A step of the board has no text, so a nonzero position marks it as done and the
                // next call moves on.
                step_pos_ = 1;
                return true;
            }
            if (step_pos_ < step.text.size()) {
                next_ = Byte{pause_cycles_, uint8_t(step.text[step_pos_++]), {}};
                // The first byte of a text carries the pause; the rest follow back to back, spaced
                // by their frames alone.
                pause_cycles_ = 0;
                return true;
            }
        }
        return false;
    case Source::Keyboard:
        if (keys_.empty()) return false;
        next_ = Byte{0, uint8_t(keys_.front()), {}};
        keys_.erase(0, 1);
        return true;
    }
    return false;
}

// Safe to call at any time: it does nothing while a byte is in flight, the receiver is off or
// there is no input.
void Console::schedule_next(std::optional<uint64_t> previous_arrival) {
    if (feed_.pending() || !line_.receiving()) return;  // one byte in flight at a time
    auto frame = line_.frame_cycles();
    // The frame time is checked before fetch(), so no input is consumed while the line has no
    // character rate.
    if (!frame || (!next_ && !fetch())) return;
    // Back-to-back bytes follow the previous one's arrival, not the moment
    // the run loop got round to it, so the character rate stays exact. A
    // step of the board (a button, a power cut, the temperature) takes no frame.
    uint64_t due = EventQueue::after(EventQueue::after(previous_arrival.value_or(events_.now()), next_->delay_cycles),
                                     next_->board_step() ? 0 : *frame);
    feed_.schedule_at(due, [this, due] { deliver(due); });
}

void Console::deliver(uint64_t due) {
    if (next_->power_cut) {
        // Cleared before the callback, so the power cut is not delivered twice. Nothing is
        // scheduled here; input goes on at the next call that reaches schedule_next().
        next_.reset();
        if (on_power_cut) on_power_cut(due);
        return;
    }
    if (next_->board_step()) {
        if (next_->button && on_button) on_button(next_->button->button, next_->button->pressed);
        if (next_->temperature && on_temperature) on_temperature(*next_->temperature);
        if (next_->humidity && on_humidity) on_humidity(*next_->humidity);
        if (next_->analog && on_analog) on_analog(*next_->analog);
        next_.reset();
        schedule_next(due);
        return;
    }
    if (!line_.receiving()) {
        // The byte stays in next_, and a later schedule_next() gives it one frame from that moment
        // without repeating its pause.
        next_->delay_cycles = 0;  // served; the byte waits for the receiver
        return;
    }
    line_.receive(next_->value);
    if (on_receive) on_receive(next_->value);
    next_.reset();
    schedule_next(due);
}

// Finding out may take an item from the source; it is kept in next_ and scheduled, not lost.
bool Console::input_exhausted() {
    if (interactive_) return false;
    if (next_ || fetch()) {
        schedule_next();
        return false;
    }
    return true;
}

// True when input is waiting but could not be scheduled, because the receiver is off or the line
// has no frame time.
bool Console::input_stalled() {
    if (!next_ && !fetch()) return false;
    schedule_next();
    return !feed_.pending();
}

void Console::take_key(uint8_t key) {
    TerminalKeys::Result result = terminal_keys_.key(key);
    if (!result.echo.empty()) write_out(result.echo);
    // What the key sends is queued for fetch(), so typed characters keep to the line's rate too.
    keys_ += result.send;
    switch (result.command) {
    case TerminalKeys::Command::None: break;
    case TerminalKeys::Command::Quit: quit_ = true; break;
    case TerminalKeys::Command::Button:
        // A key has no release, so the callback gets no pressed state here, unlike in apply().
        if (on_button) on_button(result.arg, std::nullopt);
        break;
    case TerminalKeys::Command::Help:
        std::fflush(out_);
        std::fputs(TerminalKeys::help(true).c_str(), stderr);
        break;
    case TerminalKeys::Command::Unknown:
        std::fflush(out_);
        fmt::print(stderr, "nrf52sim: {}\n", TerminalKeys::unknown(result.arg));
        break;
    }
}

void Console::record(InputLog& log, std::function<uint64_t()> step) {
    // Kept as a pointer: the log must outlive its use by the console.
    log_ = &log;
    debug_step_ = std::move(step);
}

bool Console::replaying() const {
    // With a log, this is false only when the log holds the session, all its entries have been
    // scheduled and the run has reached the end of the history.
    return log_ && !(log_->holds_session() && replayed_ == log_->size() && debug_step_() >= log_->history_end());
}

void Console::replay_due() {
    if (!log_) return;
    // Entries are taken in order and replayed_ moves past each one, so none is scheduled twice. An
    // entry waits until its step is reached, then runs at its recorded cycle.
    for (const uint64_t now = debug_step_(); replayed_ < log_->size() && (*log_)[replayed_].step <= now; ++replayed_) {
        const InputLog::Entry& e = (*log_)[replayed_];
        std::string data(reinterpret_cast<const char*>(e.data),
                         e.kind == InputLog::Kind::Keys || e.kind == InputLog::Kind::Text ? e.length : 0);
        // For a button entry the length field holds the button's number and the data is empty; for
        // keys and text, apply() ignores the number.
        events_.schedule_at(e.cycle, [this, kind = e.kind, data, button = e.length] { apply(kind, data, button); });
    }
}

void Console::take(InputLog::Kind kind, std::string_view data, uint8_t button, uint64_t cycle) {
    if (!log_) {
        events_.schedule_at(cycle, [this, kind, data = std::string(data), button] { apply(kind, data, button); });
        return;
    }
    // Input from outside in the past (the debugger's, after going back)
    // makes what followed no longer the run's history.
    if (replaying()) {
        log_->truncate(replayed_, debug_step_());
        log_->hold_session();
    }
    if (!log_->append(debug_step_(), cycle, kind, data, button) && !log_full_) {
        log_full_ = true;
        std::fflush(out_);
        fmt::print(stderr, "nrf52sim: warning: --reverse: the input log is full; input from now on is not replayed\n");
    }
    // New input is scheduled from its log entry, by the same path a replay uses, so both runs see
    // it at the same cycle.
    replay_due();
}

void Console::apply(InputLog::Kind kind, std::string_view data, uint8_t button) {
    switch (kind) {
    case InputLog::Kind::Keys:
        for (char key : data) take_key(uint8_t(key));
        break;
    case InputLog::Kind::Text: injected_ += data; break;
    case InputLog::Kind::Press:
    case InputLog::Kind::Release:
        if (on_button) on_button(button, kind == InputLog::Kind::Press);
        break;
    }
    // New keys or text may find the feed idle, so it is started here.
    schedule_next();
}

void Console::debugger_text(std::string_view text) { take(InputLog::Kind::Text, text, 0, events_.now() + 1); }

void Console::debugger_button(unsigned button, bool pressed) {
    take(pressed ? InputLog::Kind::Press : InputLog::Kind::Release, {}, uint8_t(button), events_.now() + 1);
}

void Console::poll(int wait_ms) {
    // During a replay the keyboard is left unread, so that the input comes from the log.
    if (interactive_ && !replaying()) {
        struct pollfd terminal {
            keyboard_fd_, POLLIN, 0
        };
        while (!quit_ && ::poll(&terminal, 1, wait_ms) > 0) {
            uint8_t keys[256];
            ssize_t n = (terminal.revents & (POLLIN | POLLHUP)) ? ::read(terminal.fd, keys, sizeof keys) : -1;
            // A pseudo-terminal with nothing to read is not a closed one, so this must come before
            // the test that quits.
            if (n < 0 && pty_ && errno == EAGAIN) break;
            if (n <= 0) {
                quit_ = true;  // the terminal went away
                break;
            }
            if (log_)
                take(InputLog::Kind::Keys, std::string_view(reinterpret_cast<const char*>(keys), size_t(n)), 0,
                     events_.now() + 1);
            else
                for (ssize_t i = 0; i < n; ++i) take_key(keys[i]);
            // Only the first wait may block; after that the loop just drains what is already
            // there.
            wait_ms = 0;
        }
    }
    // Also picks up a byte that deliver() left waiting, once the receiver is on again.
    schedule_next();
}

}  // namespace sim
