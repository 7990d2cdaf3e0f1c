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
constexpr int kPowerCut = 109;
constexpr int kFlashFileUnwritten = 110;

constexpr int from_program(uint32_t status) { return status >= uint32_t(kProgramMax) ? kProgramMax : int(status); }

// The --help table: each status (or range) with its meaning.
struct Entry {
    int first, last;
    const char* meaning;
};
constexpr Entry kTable[] = {
    {kClean, kClean, "clean end: semihosting exit with status 0, or the board idle with no input left"},
    {kClean + 1, kProgramMax - 1, "the program's own semihosting exit status"},
    {kProgramMax, kProgramMax, "a semihosting exit status of 100 or more"},
    {kBreakpoint, kBreakpoint, "breakpoint halt (the register file is printed on standard error)"},
    {kLockup, kLockup, "lockup"},
    {kCycleLimit, kCycleLimit, "cycle limit (--max-cycles)"},
    {kTimeLimit, kTimeLimit, "simulated-time limit (--timeout)"},
    {kSystemOff, kSystemOff, "System OFF (nrf52dk)"},
    {kBadImage, kBadImage, "bad or missing image"},
    {kBadCommandLine, kBadCommandLine, "bad command line"},
    {kUntilMissing, kUntilMissing, "--until: the run ended (idle, quit) without the console printing the text"},
    {kPowerCut, kPowerCut, "power cut (--power-cut, or @power-cut in an input script; nrf52dk)"},
    {kFlashFileUnwritten, kFlashFileUnwritten, "--flash-file: the run ended but the file could not be written"},
};

}  // namespace sim::exit_status
