// The simulator's exit statuses: one table, used by the run loop and listed
// by --help. A program's own semihosting status keeps 1-99, so the
// simulator's reasons (101 and up) never collide with it.
#pragma once

#include <cstdint>

namespace sim::exit_status {

constexpr int kClean = 0;
constexpr int kProgramMax = 100;  // a program status >= 100 is reported as 100
constexpr int kBreakpoint = 101;
constexpr int kLockup = 102;
constexpr int kCycleLimit = 103;
constexpr int kTimeLimit = 104;
constexpr int kSystemOff = 105;
constexpr int kBadImage = 106;
constexpr int kBadCommandLine = 107;
constexpr int kUntilMissing = 108;

constexpr int from_program(uint32_t status) {
    return status >= uint32_t(kProgramMax) ? kProgramMax : int(status);
}

struct Entry {
    const char* status;
    const char* meaning;
};
constexpr Entry kTable[] = {
    {"0", "clean end: semihosting exit with status 0, or the board idle with no input left"},
    {"1-99", "the program's own semihosting exit status"},
    {"100", "a semihosting exit status of 100 or more"},
    {"101", "breakpoint halt (the register file is printed on standard error)"},
    {"102", "lockup"},
    {"103", "cycle limit (--max-cycles)"},
    {"104", "simulated-time limit (--timeout)"},
    {"105", "System OFF (nrf52dk)"},
    {"106", "bad or missing image"},
    {"107", "bad command line"},
    {"108", "--until: the run ended (idle, quit) without the console printing the text"},
};

}  // namespace sim::exit_status
