// The boards nrf52sim can emulate (--machine), each with the options only it
// takes. A board declares its options once, in its own Options class, which
// registers them on the command line and carries their values to the board's
// constructor; the command line itself knows no board's options.
#pragma once

#include "machine/machine.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct ChipDescription;

// A board option whose value the board cannot use; what() names the option.
class BoardOptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BoardOptions {
public:
    virtual ~BoardOptions() = default;
    // Adds the board's options to `group`, its section of --help.
    virtual void add_to(CLI::App& group) = 0;
    // Checks and converts the parsed values, before any image is read.
    // Throws BoardOptionError.
    virtual void resolve() {}
    // Images loaded before those named on the command line.
    virtual std::vector<std::string> first_images() const { return {}; }
    // Whether the board can start with no image named: its memory then
    // comes from elsewhere (a flash file, a debugger).
    virtual bool runs_without_images() const { return false; }
    // Text for the end of --help (tables of option values).
    virtual std::string help_footer() const { return {}; }
};

struct BoardType {
    const char* name;
    const char* description;
    bool pin_signals;  // reports its pin levels (MachineOptions::on_pins, --vcd)
    // Runs the tree's firmware: its fault reports and panics are explained.
    bool explains_faults;
    // The chip it carries (--write-svd); nullptr where none is described as data.
    const ChipDescription& (*chip)();
    std::unique_ptr<BoardOptions> (*make_options)();
    // `own` comes from this type's make_options. Throws BoardOptionError.
    std::unique_ptr<Machine> (*make)(const MachineOptions& common, const BoardOptions& own);
};

// In --help order; the first is the default.
std::span<const BoardType> board_types();
// nullptr for an unknown name.
const BoardType* find_board_type(std::string_view name);

}  // namespace sim
