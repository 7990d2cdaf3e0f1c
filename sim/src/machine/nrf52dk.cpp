// nrf52dk: memory, the chip's System OFF and the console turned into the
// run's ends, the LEDs and buttons, and the idle rule: core asleep, nothing
// queued, no input left and no one at a keyboard.
#include "machine/nrf52dk.h"

#include "cpu/scs.h"
#include "machine/exit_status.h"
#include "nrf52/core_clock.h"

#include <fmt/core.h>

#include <algorithm>

namespace sim {

namespace {
// How often an interactive run looks at the keyboard: 10 ms of board time,
// and up to 20 ms of host time while the board waits for a key.
constexpr uint64_t kKeyboardPollCycles = kCoreClock.cycles_from_ms(10);
// Also bounds each wait on the debug port while the core stands halted, so the console is looked
// at in between.
constexpr int kIdleWaitMs = 20;
// How often a running core lets the debug port serve its debugger: every
// 100 us of simulated time. With nobody connected the look changes nothing
// the board does, so runs stay deterministic.
constexpr uint64_t kDebugPortPollCycles = kCoreClock.cycles_from_us(100);
// How long a button stays down when --press names no release time.
constexpr uint64_t kDefaultPressCycles = kCoreClock.cycles_from_ms(100);

// "N@TIME" or "N@TIME:RELEASE", N = 1..4, times as for --timeout.
std::optional<Nrf52dk::ButtonPress> parse_press(const std::string& text) {
    // Traced on "2@1s:1.5s": '@' is at 1 and ':' at 4, so the press time is the two characters
    // "1s" and the release time is "1.5s". The result is button index 1, down from 1 s to 1.5 s.
    auto at = text.find('@');
    // Requiring '@' at position 1 makes the button exactly one character. It also turns away empty
    // text and text without '@' before text[0] is looked at, as npos is not 1 either.
    if (at != 1 || text[0] < '1' || text[0] > char('0' + Nrf52dkLedsButtons::kButtonCount)) return std::nullopt;
    auto colon = text.find(':', at);
    // Without a colon the length passed is npos, so substr runs to the end: "1@20ms" gives "20ms".
    auto pressed = parse_duration(text.substr(at + 1, colon == std::string::npos ? colon : colon - at - 1), kCoreClock);
    if (!pressed) return std::nullopt;
    uint64_t released = *pressed + kDefaultPressCycles;
    if (colon != std::string::npos) {
        auto release = parse_duration(text.substr(colon + 1), kCoreClock);
        // A release at or before the press is refused, so a parsed press always has a length above
        // zero. "1@20ms:20ms" fails here.
        if (!release || *release <= *pressed) return std::nullopt;
        released = *release;
    }
    // Buttons count from 1 on the command line and from 0 inside; set_button() adds the 1 back
    // when it reports.
    return Nrf52dk::ButtonPress{unsigned(text[0] - '1'), *pressed, released};
}

// Builds the console for the constructor's initialiser list and passes its failures on as
// BoardOptionError, the type the board's other option errors have, so a caller needs to catch only
// one.
std::unique_ptr<Console> make_console(EventQueue& events, SerialLine& line, const ConsoleOptions& options,
                                      std::FILE* in) {
    try {
        return std::make_unique<Console>(events, kCoreClock, line, options, in);
    } catch (const ConsoleError& e) {
        throw BoardOptionError(e.what());
    }
}
}  // namespace

// Ties each option to a member that CLI11 fills when it parses, so this object must stay in place
// until then. Options with a syntax of their own land in text members first; resolve() must run
// after parsing and before a board is built from them.
void Nrf52dk::Options::add_to(CLI::App& group) {
    group.add_option("--first-stage", first_stage, "The first stage, loaded before the images")
        ->capture_default_str()
        ->type_name("FILE");
    group.add_option("--chip-rev", chip_revision_name, "Chip revision (listed below)")->type_name("NAME");
    group.add_option("--input", console.input_file, "Feed FILE to the console's receive line")->type_name("FILE");
    group
        .add_option("--input-script", console.input_script,
                    "Feed timed lines '<ms> <text>', each delay counted from the previous line's last byte "
                    "(the first from the receiver's start); escapes \\n \\r \\t \\e \\0 \\\\ \\xHH")
        ->type_name("FILE");
    group
        .add_option("--until", console.until,
                    "End with status 0 once the console has printed TEXT (exit 108 if it never does)")
        ->type_name("TEXT");
    group
        .add_option("--console-pty", console.pty_link,
                    "The console on a new pseudo-terminal, with a symbolic link to it at PATH "
                    "(open it with make term PORT=PATH)")
        ->type_name("PATH");
    group
        .add_option("--temperature", environment.temperature_celsius,
                    "The board's temperature in degrees Celsius, as the die sensor measures it "
                    "(an input script may change it)")
        ->capture_default_str()
        ->type_name("CELSIUS");
    group
        .add_option("--humidity", environment.humidity_percent,
                    "The air's relative humidity in percent, as a humidity sensor on a bus measures it "
                    "(an input script may change it)")
        ->capture_default_str()
        ->type_name("PERCENT");
    group
        .add_option("--analog", analog_texts,
                    "The voltage on analog input INPUT (AIN0-AIN7, or VDD, the supply: 3.0 V by default): "
                    "VOLTS, or TIME:VOLTS points, linear between them (0:0.5,1s:3.3); repeatable, and an input "
                    "script may change it")
        ->allow_extra_args(false)
        ->type_name("INPUT=VOLTS");
    group
        .add_option("--i2c", i2c_texts, "Attach a device to the I2C bus (ADDR=PART[,FAULT], listed below; repeatable)")
        ->allow_extra_args(false)
        ->type_name("ADDR=PART");
    group
        .add_option("--spi", spi_texts,
                    "Attach a device to the SPI bus behind a chip select (P0.N=PART[,file=PATH], listed below; "
                    "repeatable)")
        ->allow_extra_args(false)
        ->type_name("CS=PART");
    group.add_option("--seed", environment.seed, "Seed of the random number generator: the same seed, the same bytes")
        ->capture_default_str()
        ->type_name("N");
    group.add_flag("--leds", leds,
                   "Report the LEDs at start and on every change (one that a PWM dims as its share of lit time), and "
                   "button changes, on standard error");
    group
        .add_option("--press", press_texts,
                    "Press button N at TIME of simulated time, released at RELEASE or 100 ms later "
                    "(N@TIME[:RELEASE], e.g. 1@20ms; repeatable)")
        ->allow_extra_args(false)  // one value per --press, so the images stay positional
        ->type_name("N@TIME");
    group
        .add_option("--flash-file", flash_file,
                    "Keep the chip's flash and UICR in FILE across runs: made from the images on first use, "
                    "then booted from, with the images programmed over the pages they cover")
        ->type_name("FILE");
    group
        .add_option("--power-cut", power_cut_text,
                    "Cut the power at TIME of simulated time (as for --timeout; exit 109): RAM is lost, the flash "
                    "file keeps what was complete, a flash write or erase under way is left arbitrary")
        ->type_name("TIME");
    group
        .add_option("--debug-port", debug_port,
                    "Serve the chip's debug port on 127.0.0.1:PORT (0: any free port, printed) to a debugger "
                    "speaking the remote bit-bang protocol over JTAG, as OpenOCD's remote_bitbang adapter does; "
                    "the board does not end idle before a debugger's first session or during one, and a core "
                    "a debugger leaves halted waits for the next")
        ->type_name("PORT");
    group
        .add_option("--terminal-mode", terminal_mode,
                    "Console on a terminal: line (keys shown and edited here, Enter sends the line) or "
                    "raw (keys sent as typed, for firmware that echoes)")
        ->check(CLI::IsMember({"line", "raw"}))
        ->capture_default_str()
        ->type_name("MODE");
}

// Turns the option texts into the values the constructor reads, and throws BoardOptionError at the
// first one that does not parse. The device and press lists are emptied before they are filled, so
// a second call does not double them.
void Nrf52dk::Options::resolve() {
    if (!chip_revision_name.empty()) {
        auto revision = find_chip_revision(chip_revision_name);
        if (!revision)
            throw BoardOptionError(fmt::format("--chip-rev: no revision '{}' (see --help)", chip_revision_name));
        // Keeps a pointer to the revision found, not a copy, so that entry must outlive every
        // board built from these options. With no --chip-rev the pointer is left as it was.
        chip_revision = &revision->get();
    }
    console.raw_keys = terminal_mode == "raw";
    for (const std::string& text : analog_texts) {
        // Splits at the first '=': "AIN2=0:0.5,1s:3.3" gives input "AIN2" and signal
        // "0:0.5,1s:3.3". A missing '=' and an unknown input both leave signal null and share one
        // message.
        const std::size_t equals = text.find('=');
        AnalogSignal* signal = equals == std::string::npos ? nullptr : environment.analog(text.substr(0, equals));
        if (!signal)
            throw BoardOptionError(
                fmt::format("--analog: '{}' is not INPUT=VOLTS, INPUT one of AIN0-AIN7 and VDD", text));
        try {
            *signal = AnalogSignal::parse(text.substr(equals + 1), kCoreClock);
        } catch (const std::invalid_argument& e) {
            // The parser's message says what is wrong with the signal; the whole option text is
            // put before it, as --analog can be given several times.
            throw BoardOptionError(fmt::format("--analog {}: {}", text, e.what()));
        }
    }
    power_cut_cycle.reset();
    // The assignment inside the condition is meant: a text that parses leaves its cycle in
    // power_cut_cycle and one that does not throws. An empty text skips the parse, so no cut is
    // scheduled.
    if (!power_cut_text.empty() && !(power_cut_cycle = parse_duration(power_cut_text, kCoreClock)))
        throw BoardOptionError(
            fmt::format("--power-cut: '{}' is not a duration such as 5s, 200ms or 50us", power_cut_text));
    i2c_devices.clear();
    for (const std::string& text : i2c_texts) i2c_devices.push_back(parse_i2c_device(text));
    spi_devices.clear();
    for (const std::string& text : spi_texts) spi_devices.push_back(parse_spi_device(text));
    presses.clear();
    for (const std::string& text : press_texts) {
        auto press = parse_press(text);
        if (!press)
            throw BoardOptionError(
                fmt::format("--press: '{}' is not N@TIME or N@TIME:RELEASE with N 1-4 and "
                            "RELEASE after TIME, e.g. 1@20ms or 2@1s:1.5s",
                            text));
        presses.push_back(*press);
    }
}

std::string Nrf52dk::Options::help_footer() const {
    return std::string(kBusDevicesHelp) + "\nChip revisions of the nRF52832 (--chip-rev, nrf52dk):\n" +
           chip_revision_table();
}

// Builds the parts, then joins them with callbacks that capture this, so the board must not move
// afterwards. environment_ is the board's own copy: the chip gets a pointer to it, and the
// console's callbacks change it during the run. What can be wrong only once the chip or the port
// exists is checked here and thrown as BoardOptionError.
Nrf52dk::Nrf52dk(const MachineOptions& options, const Options& own, const DkBoard& board)
    : Machine(board.name, kCoreClock, options),
      report_(own.leds),
      environment_(own.environment),
      bus_devices_(events(), environment_, own.i2c_devices, own.spi_devices),
      chip_(events(), cpu().scs(),
            ChipConfig{.revision = own.chip_revision,
                       .chip = &board.chip(),
                       .environment = &environment_,
                       .i2c = &bus_devices_.i2c(),
                       .spi = &bus_devices_.spi(),
                       .serial = options.board_index}),
      console_line_(chip_.serial_line(kConsoleLine)),
      leds_buttons_(chip_.gpio(), board.pins),
      led_report_(
          events(), clock(), [this] { return cpu().cycles(); },
          [this](const std::string& states) {
              // Console text still buffered on standard output goes out first, so the LED line on
              // standard error does not overtake what the firmware printed before it.
              std::fflush(stdout);
              fmt::print(stderr, "leds: {} (at {:.6f} s)\n", states, clock().seconds(cpu().cycles()));
          }),
      console_(make_console(events(), console_line_, own.console, options.console_input)) {
    // Checked here and not in resolve(), because whether a chip has revisions is known only from
    // its description, and the chip comes with the board.
    if (!own.chip_revision_name.empty() && !chip_.description().has_revisions)
        throw BoardOptionError(
            fmt::format("--chip-rev: the {} has no revisions to choose from", chip_.description().name));
    console_->output = options.console_output;
    // The recorder is handed the step count as a function, since each input has to be tied to the
    // debug step at which it arrives, not to the count at construction.
    if (options.input_log) console_->record(*options.input_log, [this] { return debug_steps(); });
    bus().map_memory("ram", kRamBase, chip_.description().ram_size, true);
    cpu().map_private_peripherals();
    // Everything about the chip's address space beyond RAM and the core's private peripherals
    // comes from this call.
    chip_.map(bus());
    // The chip selects' pull-ups: high until the chip drives them.
    for (unsigned pin : bus_devices_.cs_pins()) chip_.gpio().drive_external(pin, true);
    cpu().set_memory_timing(&chip_.nvmc());
    // Time the flash controller stalls the core is added to the core's own cycle count.
    // debug_bus_write() relies on this to learn how far a debugger's flash operation has moved
    // time on.
    chip_.nvmc().on_stall = [this](uint64_t cycles) { cpu().add_cycles(cycles); };
    chip_.on_warning = options.warning;
    chip_.on_system_reset = [this] { cpu().request_system_reset(); };
    cpu().on_sleep = [this](bool asleep) { chip_.cpu_sleep_changed(asleep); };
    cpu().on_reset_request = [this] { chip_.clock_power().add_reset_reasons(ClockPower::kResetReasSreq); };
    // System OFF ends the run instead of sleeping on. The stop takes effect once the current
    // instruction or event is done, and an earlier stop request keeps its own status and reason.
    chip_.clock_power().on_system_off = [this] {
        request_stop(exit_status::kSystemOff, "System OFF: the chip has powered down");
    };
    if (report_) leds_buttons_.on_leds = [this](uint8_t lit) { led_report_.change(lit); };
    // The lambda reads options_, the machine's own copy, because the constructor's parameter may
    // be gone when a pin changes. Without an observer the hook stays unset.
    if (options.on_pins) chip_.on_pin_levels = [this](uint32_t levels) { options_.on_pins(levels, cpu().cycles()); };
    wire_console();
    // Only sets the file up; its contents reach the flash in loaded(), once the images are in
    // memory.
    if (!own.flash_file.empty()) flash_file_.emplace(own.flash_file);
    if (own.debug_port) {
        // The port is made before the server, which drives its TAP. Memory accesses go through
        // debug_bus_read() and debug_bus_write(), so they are marked as the debugger's.
        debug_port_ = std::make_unique<DebugPort>(
            DebugBusAccess{[this](uint32_t a, unsigned n, uint32_t& v) { return debug_bus_read(a, n, v); },
                           [this](uint32_t a, unsigned n, uint32_t v) { return debug_bus_write(a, n, v); }},
            [this](bool held) {
                // The reset is requested when the line is let go, not when it is pulled, as with
                // the server's reset callback below.
                if (!held) cpu().request_system_reset();
            },
            [this] { chip_.flash().erase_all(events().now(), events().now()); });
        try {
            bitbang_ = std::make_unique<RemoteBitbangServer>(debug_port_->tap(), *own.debug_port);
        } catch (const RemoteBitbangError& e) {
            // The server's failure to start is reported as a bad --debug-port value, with the
            // server's own text.
            throw BoardOptionError(fmt::format("--debug-port: {}", e.what()));
        }
        bitbang_->on_system_reset = [this](bool asserted) {
            if (!asserted) cpu().request_system_reset();
        };
    }
    // The cycle is captured by value, since the options need not live as long as the queued event.
    // The presses below are copied into their events for the same reason.
    if (own.power_cut_cycle)
        events().schedule_at(*own.power_cut_cycle, [this, cycle = *own.power_cut_cycle] { cut_power_at(cycle); });
    for (const ButtonPress& press : own.presses) {
        events().schedule_at(press.press_cycle, [this, press] { set_button(press.button, true); });
        events().schedule_at(press.release_cycle, [this, press] { set_button(press.button, false); });
    }
}

// Both directions of the console, what its output ends, and its buttons.
void Nrf52dk::wire_console() {
    console_line_.on_receiver_started = [this] { console_->receiver_started(); };
    // Runs for each byte the firmware sends. The console must take the byte before saw_until() is
    // asked, or the byte that completes the --until text would be missed until another one
    // followed.
    console_line_.on_transmit = [this](uint8_t byte) {
        console_->transmit(byte);
        if (options_.on_console_byte)
            options_.on_console_byte(true, byte, cpu().cycles(), console_line_.frame_cycles().value_or(0));
        // The first cycle is set once and the last on every byte; describe_stats() prints both.
        if (!first_tx_cycle_) first_tx_cycle_ = cpu().cycles();
        last_tx_cycle_ = cpu().cycles();
        if (console_->saw_until()) request_stop(exit_status::kClean, "the console printed the --until text");
    };
    if (options_.on_console_byte)
        console_->on_receive = [this](uint8_t byte) {
            options_.on_console_byte(false, byte, events().now(), console_line_.frame_cycles().value_or(0));
        };
    console_->on_button = [this](unsigned button, std::optional<bool> pressed) { set_button(button, pressed); };
    console_->on_power_cut = [this](uint64_t cycle) { cut_power_at(cycle); };
    console_->on_temperature = [this](double celsius) { environment_.temperature_celsius = celsius; };
    console_->on_humidity = [this](double percent) { environment_.humidity_percent = percent; };
    // The new voltage holds from the current cycle on. A step for an input the environment does
    // not know is dropped.
    console_->on_analog = [this](const AnalogStep& step) {
        if (AnalogSignal* signal = environment_.analog(step.input)) signal->set_from(cpu().cycles(), step.volts);
    };
}

void Nrf52dk::cut_power_at(uint64_t cycle) {
    const std::string torn = chip_.flash().power_cut(cycle);
    request_stop(exit_status::kPowerCut, fmt::format("power cut at {:.6f} s{}", clock().seconds(cycle),
                                                     torn.empty() ? "" : ", during " + torn));
}

// The reset comes after this, so the core starts from the flash as restored and not from the bare
// images.
void Nrf52dk::loaded() {
    if (flash_file_) flash_file_->restore(chip_.flash());
}

// The call stands first in the condition so that the button is set even when reporting is off.
// Nothing is printed when it returns false.
void Nrf52dk::set_button(unsigned button, std::optional<bool> pressed) {
    if (!leds_buttons_.set_button(button, pressed) || !report_) return;
    std::fflush(stdout);
    // The state is read back from the board because the argument may be empty and then does not
    // say which way the button went.
    fmt::print(stderr, "button: BUTTON{} {} (at {:.6f} s)\n", button + 1,
               leds_buttons_.pressed(button) ? "pressed" : "released", clock().seconds(cpu().cycles()));
}

// The first LED and pin reports come after the base reset, so they show the levels the reset left
// and not those of the run before it.
void Nrf52dk::reset() {
    Machine::reset();
    if (report_) led_report_.show(leds_buttons_.lit_leds());
    if (options_.on_pins) options_.on_pins(chip_.gpio().levels(), cpu().cycles());
}

void Nrf52dk::dump(std::string& out) const {
    cpu().dump(out);
    cpu().scs().dump(out);
    chip_.dump(out);
    leds_buttons_.dump(out);
}

void Nrf52dk::describe_stats(std::string& out) const {
    // A console that sent nothing adds no line. The last cycle is set together with the first, so
    // testing one covers both.
    if (!first_tx_cycle_) return;
    auto at = [this](uint64_t cycle) { return fmt::format("cycle {} ({:.6f} s)", cycle, clock().seconds(cycle)); };
    out +=
        fmt::format("console:          first byte out at {}, last at {}\n", at(*first_tx_cycle_), at(*last_tx_cycle_));
}

// The debugger's accesses are the chip's bus accesses, marked as the
// debugger's (only it writes DHCSR). A flash write or erase it starts while
// the core is halted stalls the halted core as it would a running one: time
// moves on by the operation's length, and the events due by then run, so
// that NVMC.READY is set again when the debugger next looks.
bool Nrf52dk::debug_bus_read(uint32_t addr, unsigned size, uint32_t& value) {
    // The mark is on for this one access only. Left on, the core's own later accesses would count
    // as the debugger's, and it could write DHCSR.
    cpu().core_debug().set_debugger_access(true);
    const bool ok = bus().read(addr, size, value);
    cpu().core_debug().set_debugger_access(false);
    return ok;
}

bool Nrf52dk::debug_bus_write(uint32_t addr, unsigned size, uint32_t value) {
    cpu().core_debug().set_debugger_access(true);
    const bool ok = bus().write(addr, size, value);
    cpu().core_debug().set_debugger_access(false);
    // A stall caused by the write has already been added to the core's cycles through on_stall,
    // but the queue still stands at the old time. It has to be advanced first, or run_due() would
    // not find the end of the flash operation due.
    events().advance_to(cpu().cycles());
    events().run_due();
    return ok;
}

// A halted (or locked-up) core waits for the debugger: nothing runs and no
// time passes until it resumes the core or resets the chip. Once a session
// has ended with the core still stopped, a board nobody types to ends the
// run as it would end idle, with the stop's status: only another session
// could move it, and a run that waited for one would never end.
bool Nrf52dk::serve_halted_core() {
    // Without a debug port nobody can resume the core, so the run ends as halted.
    if (!bitbang_) return false;
    Cpu& core = cpu();
    while ((core.core_debug().halted() || core.locked_up()) && !core.reset_requested()) {
        // Before the first session debugger_seen_ is false and the loop goes on waiting, however
        // idle the console is. After one, the wait ends only with the debugger gone and no console
        // input to come.
        if (debugger_seen_ && !bitbang_->connected() && console_idle()) return false;
        // This poll does the waiting, up to 20 ms, which keeps the loop from spinning; the console
        // poll after it returns at once.
        if (bitbang_->poll(kIdleWaitMs)) debugger_seen_ = true;
        console_->poll(0);
        if (console_->quit_requested()) {
            request_stop(exit_status::kClean, "quit from the console (Ctrl-A X)");
            // Returns true with the core still stopped: the stop just requested ends the run with
            // its own status, where false would end it as halted for the debugger.
            return true;
        }
    }
    return true;
}

bool Nrf52dk::idle() {
    // With a debug port the board waits for a debugger's first session and
    // for the end of the one under way.
    if (bitbang_ && (!debugger_seen_ || bitbang_->connected())) return false;
    // With no port, or after the last session has closed, only the console can still wake the
    // board.
    return console_idle();
}

bool Nrf52dk::console_idle() {
    // An interactive console is never idle, as a key may always come. Otherwise the input must be
    // used up or stalled.
    return !console_->interactive() && (console_->input_exhausted() || console_->input_stalled());
}

// With a person at the keyboard the board keeps to the wall clock: its time
// never runs ahead of the host's, so sleeps, timers and uptime last what
// they say. (Without one, time jumps from event to event.)
void Nrf52dk::service(bool waiting) {
    // The longest the console poll at the end may block: nothing while the core runs, 20 ms while
    // it sleeps. The steps between shorten or lengthen it.
    int64_t wait_ms = waiting ? kIdleWaitMs : 0;
    if (bitbang_) {
        // Every command waiting is served before the core runs on.
        while (bitbang_->poll(0)) debugger_seen_ = true;
        // With the core asleep the wait is spent on the debug port. If a command came, the console
        // is not waited for as well, so the board can act on it at once.
        if (waiting && bitbang_->poll(int(wait_ms))) {
            debugger_seen_ = true;
            wait_ms = 0;
        }
    }
    if (console_->replaying()) {
        // A replay runs as fast as the host allows, since the person's pauses are already in the
        // recorded times.
        wait_ms = 0;
        pace_origin_.reset();  // the wall clock counts again from where the replay catches up
    } else if (console_->interactive()) {
        const auto host_now = std::chrono::steady_clock::now();
        // The pair of host time and board cycle from which both clocks are measured. It is set on
        // the first interactive call and again on the first after a replay.
        if (!pace_origin_) pace_origin_.emplace(host_now, cpu().cycles());
        const int64_t host_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(host_now - pace_origin_->first).count();
        const int64_t board_ms = int64_t((cpu().cycles() - pace_origin_->second) / kCoreClock.cycles_from_ms(1));
        // Waits out the board's lead over the host. With 250 ms of board time and 180 ms of host
        // time since the origin, the wait is 70 ms. When the host is ahead the difference is
        // negative and the earlier wait stands, so a board that lags is not slowed further.
        wait_ms = std::max(wait_ms, board_ms - host_ms);
    }
    // One call waits a second at most. A longer lead is not lost, because the next call measures
    // it again from the same origin: a lead of 3 s is worked off over several calls.
    console_->poll(int(std::min<int64_t>(wait_ms, 1000)));
    if (console_->quit_requested()) request_stop(exit_status::kClean, "quit from the console (Ctrl-A X)");
}

uint64_t Nrf52dk::service_interval() const {
    // The debug port's interval comes first because it is the shorter, 100 us against 10 ms, and
    // service() looks at the console as well. With neither port nor keyboard the answer is kNever,
    // and service() is left to the times the core sleeps with nothing queued.
    if (bitbang_) return kDebugPortPollCycles;
    return console_->interactive() ? kKeyboardPollCycles : kNever;
}

// The flash file takes the flash as the run left it. A run told to wait for
// text has failed when it ends cleanly without it.
void Nrf52dk::conclude(RunResult& result) {
    // The file is saved however the run ended, a power cut included. If that fails, its status
    // replaces the run's, even a failing one, and the old reason is kept in brackets. It returns
    // at once so that the --until check cannot replace this error.
    if (flash_file_) {
        const std::string error = flash_file_->save(chip_.flash());
        if (!error.empty()) {
            result = {exit_status::kFlashFileUnwritten, "--flash-file: " + error + " (" + result.reason + ")"};
            return;
        }
    }
    // Only a clean end is turned into a failure; a run that ended with another status keeps it, as
    // that says more than the missing text.
    if (!console_->waits_for_until() || console_->saw_until() || result.status != exit_status::kClean) return;
    result = {exit_status::kUntilMissing, "the console never printed the --until text (" + result.reason + ")"};
}

// The debugger acts as a person at the board would: its buttons and its
// console's receive line, through the console so that a recorded run
// replays them; and it reads what a person sees.
std::optional<std::string> Nrf52dk::debugger_command(std::string_view command) {
    // "press 2" splits into verb "press" and argument "2". Without a space the verb is the whole
    // command and the argument is empty.
    const size_t space = command.find(' ');
    const std::string_view verb = command.substr(0, space);
    const std::string_view arg = space == std::string_view::npos ? std::string_view{} : command.substr(space + 1);
    if (verb == "press" || verb == "release") {
        if (arg.size() != 1 || arg[0] < '1' || arg[0] > char('0' + Nrf52dkLedsButtons::kButtonCount))
            return fmt::format("{} N: N is a button, 1-{}\n", verb, Nrf52dkLedsButtons::kButtonCount);
        // Goes through the console and not straight to set_button(), so the press enters the
        // recorded input. It therefore takes effect only when the board runs on, as the reply
        // says.
        console_->debugger_button(unsigned(arg[0] - '1'), verb == "press");
        return fmt::format("BUTTON{} {} at the next cycle\n", arg, verb == "press" ? "pressed" : "released");
    }
    if (verb == "input") {
        std::string text;
        try {
            // Escapes are resolved before anything is queued, so a malformed text sends nothing
            // and gets the parser's message as its reply.
            text = unescape_input(arg);
        } catch (const std::invalid_argument& e) {
            return fmt::format("input: {}\n", e.what());
        }
        if (text.empty()) return std::string("input TEXT: the bytes to send, e.g. input help\\n\n");
        console_->debugger_text(text);
        return fmt::format("{} byte{} queued for the console's receive line\n", text.size(),
                           text.size() == 1 ? "" : "s");
    }
    // Like time below, leds takes no argument; with one it falls through to the end and counts as
    // unknown.
    if (verb == "leds" && arg.empty()) {
        std::string line;
        // Bit n of the mask stands for LED n+1: a mask of 0101 in binary shows LED1 and LED3 lit,
        // LED2 and LED4 dark. Buttons are listed only while pressed.
        for (unsigned led = 0; led < Nrf52dkLedsButtons::kLedCount; ++led)
            line += fmt::format("{}LED{} {}", led ? " " : "", led + 1,
                                (leds_buttons_.lit_leds() >> led) & 1 ? "lit" : "dark");
        for (unsigned button = 0; button < Nrf52dkLedsButtons::kButtonCount; ++button)
            if (leds_buttons_.pressed(button)) line += fmt::format(", BUTTON{} pressed", button + 1);
        return line + "\n";
    }
    if (verb == "time" && arg.empty())
        return fmt::format("{:.6f} s of simulated time (cycle {}), {} instructions\n", clock().seconds(cpu().cycles()),
                           cpu().cycles(), cpu().instructions());
    // Tells the caller that the board has no such command, unlike the usage texts above, which
    // answer a known command used wrongly.
    return std::nullopt;
}

std::string Nrf52dk::debugger_commands_help() const {
    return "  press N        press button N (1-4); it stays down until release N\n"
           "  release N      release button N\n"
           "  input TEXT     send TEXT to the console's receive line (escapes as in --input-script: \\n, \\xHH, ...)\n"
           "  leds           the LEDs lit and the buttons pressed\n"
           "  time           the simulated time, cycles and instructions\n";
}

std::string Nrf52dk::interrupt_name(unsigned irq) const {
    // The first row with this interrupt number gives the name, so where peripherals share a line
    // the table's order decides which one is shown.
    for (const PeripheralRow& row : chip_.description().peripherals)
        if (row.irq == int(irq)) return row.name;
    return {};
}

}  // namespace sim
