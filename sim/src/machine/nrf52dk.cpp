// nrf52dk: memory, the chip's hooks turned into the run's ends (System OFF,
// --until) and the console, and the idle rule: core asleep, nothing queued,
// no input left and no one at a keyboard.
#include "machine/nrf52dk.h"

#include "cpu/scs.h"
#include "machine/exit_status.h"

#include <fmt/core.h>

#include <algorithm>

namespace sim {

namespace {
// How often an interactive run looks at the keyboard: 10 ms of board time,
// and up to 20 ms of host time while the board waits for a key.
constexpr uint64_t kKeyboardPollCycles = Nrf52dk::kClockHz / 100;
constexpr int kIdleWaitMs = 20;
}  // namespace

Nrf52dk::Nrf52dk(const MachineOptions& options)
    : Machine("nrf52dk", kClockHz, options),
      chip_(events(), cpu().scs(),
            Nrf52832Config{options.chip_revision ? options.chip_revision : &default_chip_revision(), kFlashSize}) {
    bus().map_memory("flash", kFlashBase, kFlashSize, false);
    bus().map_memory("ram", kRamBase, kRamSize, true);
    cpu().map_private_peripherals();
    chip_.map(bus());
    cpu().set_memory_timing(&chip_.nvmc());

    console_ = std::make_unique<Console>(events(), chip_.uart(), options.console_options);
    chip_.on_uart_tx = [this](uint8_t byte) {
        console_->transmit(byte);
        if (options_.on_console_byte)
            options_.on_console_byte(true, byte, cpu().cycles(), chip_.uart().frame_cycles().value_or(0));
        if (!first_tx_cycle_) first_tx_cycle_ = cpu().cycles();
        last_tx_cycle_ = cpu().cycles();
        if (console_->saw_until()) request_stop(exit_status::kClean, "the console printed the --until text");
    };
    chip_.on_system_off = [this] { request_stop(exit_status::kSystemOff, "System OFF: the chip has powered down"); };
    chip_.on_warning = options.warning;
    if (options.leds) chip_.on_leds = [this](uint8_t lit) { report_leds(lit); };
    if (options.on_console_byte)
        console_->on_receive = [this](uint8_t byte) {
            options_.on_console_byte(false, byte, events().now(), chip_.uart().frame_cycles().value_or(0));
        };
    if (options.on_pins) chip_.on_pin_levels = [this](uint32_t levels) { options_.on_pins(levels, cpu().cycles()); };
    console_->on_button = [this](unsigned button, std::optional<bool> pressed) { set_button(button, pressed); };
    for (const ButtonPress& press : options.presses) {
        events().schedule_at(press.press_cycle, [this, press] { set_button(press.button, true); });
        events().schedule_at(press.release_cycle, [this, press] { set_button(press.button, false); });
    }
}

void Nrf52dk::set_button(unsigned button, std::optional<bool> pressed) {
    bool now = pressed.value_or(!pressed_.at(button));
    if (now == pressed_[button]) return;
    pressed_[button] = now;
    chip_.press_button(button, now);
    if (!options_.leds) return;
    std::fflush(stdout);
    fmt::print(stderr, "button: BUTTON{} {} (at {:.6f} s)\n", button + 1, now ? "pressed" : "released",
               double(cpu().cycles()) / kClockHz);
}

void Nrf52dk::reset() {
    Machine::reset();
    if (options_.leds) report_leds(chip_.lit_leds());
    if (options_.on_pins) options_.on_pins(chip_.gpio().levels(), cpu().cycles());
}

void Nrf52dk::report_leds(uint8_t lit) {
    std::string line = "leds:";
    for (unsigned led = 0; led < Nrf52832::kLedCount; ++led)
        line += fmt::format(" LED{} {}", led + 1, (lit >> led) & 1 ? "lit" : "dark");
    std::fflush(stdout);
    fmt::print(stderr, "{} (at {:.6f} s)\n", line, double(cpu().cycles()) / kClockHz);
}

void Nrf52dk::dump(std::string& out) const {
    cpu().dump(out);
    cpu().scs().dump(out);
    chip_.dump(out);
}

void Nrf52dk::describe_stats(std::string& out) const {
    if (!first_tx_cycle_) return;
    auto at = [](uint64_t cycle) { return fmt::format("cycle {} ({:.6f} s)", cycle, double(cycle) / kClockHz); };
    out += fmt::format("console:          first byte out at {}, last at {}\n", at(*first_tx_cycle_),
                       at(*last_tx_cycle_));
}

bool Nrf52dk::idle() {
    return !console_->interactive() && (console_->input_exhausted() || console_->input_stalled());
}

// With a person at the keyboard the board keeps to the wall clock: its time
// never runs ahead of the host's, so sleeps, timers and uptime last what
// they say. (Without one, time jumps from event to event.)
void Nrf52dk::service(bool waiting) {
    int64_t wait_ms = waiting ? kIdleWaitMs : 0;
    if (console_->interactive()) {
        const auto host_now = std::chrono::steady_clock::now();
        if (!pace_origin_) pace_origin_.emplace(host_now, cpu().cycles());
        const int64_t host_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(host_now - pace_origin_->first).count();
        const int64_t board_ms = int64_t((cpu().cycles() - pace_origin_->second) / (kClockHz / 1000));
        wait_ms = std::max(wait_ms, board_ms - host_ms);
    }
    console_->poll(int(std::min<int64_t>(wait_ms, 1000)));
    if (console_->quit_requested()) request_stop(exit_status::kClean, "quit from the console (Ctrl-A X)");
}

uint64_t Nrf52dk::service_interval() const {
    return console_->interactive() ? kKeyboardPollCycles : kNever;
}

// A run told to wait for text has failed when it ends cleanly without it.
void Nrf52dk::conclude(RunResult& result) {
    if (options_.console_options.until.empty() || console_->saw_until() || result.status != exit_status::kClean)
        return;
    result = {exit_status::kUntilMissing, "the console never printed the --until text (" + result.reason + ")"};
}

}  // namespace sim
