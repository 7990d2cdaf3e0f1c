// A Nordic DK: its chip (memory sizes and peripherals from the chip's
// table), the DK's LEDs and buttons, and UART0 wired to the host console.
// The nRF52 DK and the nRF52840 DK differ only in what DkBoard says.
#pragma once

#include "debug/debug_port.h"
#include "host/console.h"
#include "host/remote_bitbang.h"
#include "host/flash_file.h"
#include "machine/board_types.h"
#include "machine/bus_devices.h"
#include "machine/environment.h"
#include "machine/led_report.h"
#include "machine/machine.h"
#include "machine/nrf52dk_leds_buttons.h"
#include "nrf52/chip_revision.h"
#include "nrf52/chip.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// What tells one DK from another.
struct DkBoard {
    const char* name;         // --machine
    const char* description;  // for --help: "the nRF52 DK"
    const ChipDescription& (*chip)();
    DkPins pins;
};

inline constexpr DkBoard kNrf52dkBoard{"nrf52dk", "the nRF52 DK", nrf52832_chip, kNrf52dkPins};
// LEDs on P0.13-P0.16, buttons on P0.11, P0.12, P0.24 and P0.25, as the
// firmware's boards/nrf52840dk/include/board.h has them (unconfirmed there).
inline constexpr DkBoard kNrf52840dkBoard{"nrf52840dk", "the nRF52840 DK", nrf52840_chip,
                                          DkPins{{13, 14, 15, 16}, {11, 12, 24, 25}}};

class Nrf52dk : public Machine {
public:
    static constexpr uint32_t kRamBase = 0x20000000;
    // The chip's serial line the DK's console (its USB bridge) is wired to.
    static constexpr const char* kConsoleLine = "UART0";

    // --press: button (0-3) held down from one cycle to another.
    struct ButtonPress {
        unsigned button;
        uint64_t press_cycle, release_cycle;
    };

    // The board's own command-line options.
    struct Options : BoardOptions {
        std::string first_stage = TARN_DEFAULT_FIRST_STAGE;  // --first-stage
        std::string chip_revision_name;                      // --chip-rev; empty: the default
        ConsoleOptions console;                              // --input, --input-script, --until, --console-pty
        std::string terminal_mode = "line";                  // --terminal-mode
        bool leds = false;                                   // --leds: LED and button changes on standard error
        std::vector<std::string> press_texts;                // --press
        std::string flash_file;                              // --flash-file
        std::string power_cut_text;                          // --power-cut
        Environment environment;                             // --temperature, --humidity, --seed, --analog
        std::vector<std::string> analog_texts;               // --analog
        std::vector<std::string> i2c_texts, spi_texts;       // --i2c, --spi
        std::optional<uint16_t> debug_port;                  // --debug-port

        // Set by resolve().
        const ChipRevision* chip_revision = &default_chip_revision();
        std::vector<ButtonPress> presses;
        std::optional<uint64_t> power_cut_cycle;
        std::vector<I2cDeviceOption> i2c_devices;
        std::vector<SpiDeviceOption> spi_devices;

        void add_to(CLI::App& group) override;
        void resolve() override;
        std::vector<std::string> first_images() const override { return {first_stage}; }
        // A flash file holds the image, or a debugger programs an erased chip.
        bool runs_without_images() const override { return !flash_file.empty() || debug_port.has_value(); }
        std::string help_footer() const override;
    };

    // Throws BoardOptionError for an unreadable --input or --input-script,
    // a pseudo-terminal that cannot be made, or a --chip-rev for a chip
    // without revisions.
    Nrf52dk(const MachineOptions& options, const Options& own, const DkBoard& board = kNrf52dkBoard);

    void reset() override;
    void dump(std::string& out) const override;
    void mute_console(bool muted) override { console_->mute(muted); }
    void replay_inputs() override { console_->replay_due(); }
    std::optional<std::string> debugger_command(std::string_view command) override;
    std::string debugger_commands_help() const override;
    std::string interrupt_name(unsigned irq) const override;
    Radio* radio() override { return chip_.radio(); }

    // Interrupt sources raised at once, for tools that place them at an exact
    // instruction or cycle: a byte whose stop bit arrives on the console's
    // receive line now, a button pressed or released (a GPIO edge), and an
    // RTC's compare event (the timer service's alarm, early).
    void receive_byte(uint8_t byte) { console_line_.receive(byte); }
    void toggle_button(unsigned button) { set_button(button, std::nullopt); }
    void raise_rtc_compare(unsigned rtc, unsigned cc) { chip_.rtc(rtc).raise_compare(cc); }
    // The chip's flash and UICR, for tools that cut power or move a flash
    // from one board to another.
    FlashArray& flash() { return chip_.flash(); }
    // Power goes at `cycle` (an event may run after its cycle, when an
    // instruction the NVMC stalled spans it): the run ends, and a flash
    // write or erase under way then is torn.
    void cut_power_at(uint64_t cycle);

protected:
    void loaded() override;
    bool idle() override;
    // Nobody types to the board, and what it was given has been read.
    bool console_idle();
    void service(bool waiting) override;
    uint64_t service_interval() const override;
    void conclude(RunResult& result) override;
    bool serve_halted_core() override;

private:
    void wire_console();
    void set_button(unsigned button, std::optional<bool> pressed);
    void describe_stats(std::string& out) const override;

    const bool report_;  // --leds
    Environment environment_;
    BusDevices bus_devices_;
    Nrf52Chip chip_;
    SerialLine& console_line_;
    Nrf52dkLedsButtons leds_buttons_;
    LedReport led_report_;  // --leds
    std::unique_ptr<Console> console_;
    std::optional<FlashFile> flash_file_;
    // --debug-port: the chip's debug port and the server a debugger drives
    // it through; whether a debugger has been connected yet.
    std::unique_ptr<DebugPort> debug_port_;
    std::unique_ptr<RemoteBitbangServer> bitbang_;
    bool debugger_seen_ = false;
    bool debug_bus_read(uint32_t addr, unsigned size, uint32_t& value);
    bool debug_bus_write(uint32_t addr, unsigned size, uint32_t value);
    // Interactive runs: the host time and board cycle of the first service.
    std::optional<std::pair<std::chrono::steady_clock::time_point, uint64_t>> pace_origin_;
    // When the first and the latest console byte finished leaving the UART.
    std::optional<uint64_t> first_tx_cycle_, last_tx_cycle_;
};

}  // namespace sim
