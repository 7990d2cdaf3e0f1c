// nrf52sweep: runs a scenario on the emulated board with an interrupt source
// raised before every instruction of a window, and checks each run's end.
//
// The board runs once to the window's start; that process is the snapshot.
// (--at-cycle N instead raises it at a board cycle, in one run from reset.)
// A forked child measures the window; then one forked child per placement k
// (a copy-on-write copy of the whole machine) steps k instructions, raises
// the source, runs the scenario to its end and checks it: a clean end, the
// expected console text, and the kernel's run queues consistent with its
// threads. The first failing k is reported with the command that replays it.
#include "forked_runs.h"
#include "kernel_check.h"

#include "host/loader.h"
#include "machine/exit_status.h"
#include "machine/machine.h"
#include "machine/nrf52dk.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sim::Machine;
using sim::Nrf52dk;
using sweep::Capture;
using sweep::drain;
using sweep::replay_command;
using sweep::spawn;

struct Options {
    std::string elf;
    std::string first_stage = TARN_DEFAULT_FIRST_STAGE;
    std::string input_script;
    std::string until;   // the run ends cleanly once the console shows it
    std::string window;  // function whose entry starts the window
    std::string arg0;    // ... only when r0 holds this symbol's address
    unsigned occurrence = 1;
    std::string end = "return";  // return | thread-resume | a function's entry
    std::string inject = "uart:0x21";
    std::vector<std::string> expect;
    uint64_t max_cycles = 64'000'000;  // 1 s of board time
    unsigned jobs = 4;
    std::optional<uint64_t> only;
    std::optional<uint64_t> at_cycle;
};

// What to raise: a received byte, a button edge or an RTC compare event
// (the timer service's alarm, as if its compare had matched).
struct Source {
    enum class Kind { uart, button, rtc } kind = Kind::uart;
    unsigned value = 0;
    void raise(Nrf52dk& board) const {
        switch (kind) {
        case Kind::uart: board.receive_byte(uint8_t(value)); break;
        case Kind::button: board.toggle_button(value); break;
        case Kind::rtc: board.raise_rtc_compare(value, 0); break;
        }
    }
};

std::optional<Source> parse_source(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string kind = text.substr(0, colon);
    unsigned long value = 0;
    try {
        value = std::stoul(text.substr(colon + 1), nullptr, 0);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (kind == "uart" && value <= 0xFF) return Source{Source::Kind::uart, unsigned(value)};
    if (kind == "button" && value >= 1 && value <= 4) return Source{Source::Kind::button, unsigned(value - 1)};
    if (kind == "rtc" && value <= 2) return Source{Source::Kind::rtc, unsigned(value)};
    return std::nullopt;
}

uint32_t function_address(const sim::Image& image, const std::string& name) {
    for (const sim::Symbol& s : image.symbols)
        if (s.function && s.name == name) return s.addr;
    throw std::runtime_error(fmt::format("{}: no function '{}'", image.path, name));
}

uint32_t symbol_address(const sim::Image& image, const std::string& name) {
    for (const sim::Symbol& s : image.symbols)
        if (s.name == name) return s.addr;
    throw std::runtime_error(fmt::format("{}: no symbol '{}'", image.path, name));
}

// The board, loaded, with the scenario's input.
class Scenario {
public:
    Scenario(const Options& opt, const sim::Image& image) : opt_(opt), image_(image) {
        Nrf52dk::Options board_options;
        board_options.console.input_script = opt.input_script;
        board_options.console.until = opt.until;
        auto board = std::make_unique<Nrf52dk>(sim::MachineOptions{}, board_options);
        board_ = board.get();
        machine_ = std::move(board);
        machine_->load({sim::read_image(opt.first_stage), image});
        limits_.max_cycles = opt.max_cycles;
    }

    Machine& machine() { return *machine_; }
    Nrf52dk& board() { return *board_; }
    const sim::RunLimits& limits() const { return limits_; }

    // Runs to the window's start: before the entry instruction of the
    // function, the right occurrence. False when the run ends first.
    bool run_to_window() {
        const uint32_t entry = function_address(image_, opt_.window);
        const std::optional<uint32_t> arg =
            opt_.arg0.empty() ? std::nullopt : std::optional(symbol_address(image_, opt_.arg0));
        std::set<uint32_t> breakpoints{entry};
        for (unsigned seen = 0;;) {
            sim::DebugRun debug;
            debug.breakpoints = &breakpoints;
            machine_->run(limits_, &debug);
            if (debug.stopped != sim::DebugRun::Stopped::Breakpoint) return false;
            if (arg && machine_->cpu().r[0] != *arg) continue;
            if (++seen == opt_.occurrence) break;
        }
        entry_lr_ = machine_->cpu().r[14] & ~1u;
        entry_sp_ = machine_->cpu().r[13];
        return true;
    }

    // One instruction (sleeping and exception entries do not count). False
    // when the run ends instead.
    bool step() {
        Machine& m = *machine_;
        const uint64_t before = m.cpu().instructions();
        while (m.cpu().instructions() == before) {
            sim::DebugRun debug;
            debug.single_step = true;
            m.run(limits_, &debug);
            if (debug.stopped != sim::DebugRun::Stopped::Step) return false;
            if (m.cpu().handler_mode()) seen_handler_ = true;
        }
        return true;
    }

    // Whether the window is over, after a step.
    bool at_window_end() {
        const sim::Cpu& cpu = machine_->cpu();
        if (opt_.end == "return") return !cpu.handler_mode() && cpu.r[15] == entry_lr_ && cpu.r[13] == entry_sp_;
        if (opt_.end == "thread-resume") return seen_handler_ && !cpu.handler_mode();
        if (!end_) end_ = function_address(image_, opt_.end);
        return cpu.r[15] == *end_;
    }

private:
    const Options& opt_;
    const sim::Image& image_;
    std::unique_ptr<Machine> machine_;
    Nrf52dk* board_ = nullptr;
    sim::RunLimits limits_;
    uint32_t entry_lr_ = 0, entry_sp_ = 0;
    bool seen_handler_ = false;
    std::optional<uint32_t> end_;
};

// The rest of the run and its checks: empty when it passes, else why not;
// `console` gets what the console printed from here on.
std::string finish_and_check(Scenario& scenario, const Options& opt, const sim::Image& image, std::string& console) {
    Capture capture;
    const sim::RunResult result = scenario.machine().run(scenario.limits());
    console = capture.text();
    if (result.status != sim::exit_status::kClean) return fmt::format("the run did not end cleanly: {}", result.reason);
    for (const std::string& text : opt.expect)
        if (console.find(text) == std::string::npos) return fmt::format("the console never printed \"{}\"", text);
    if (auto problem = sweep::check_kernel(scenario.machine().bus(), image)) return "kernel state: " + *problem;
    return {};
}

// The run from the snapshot with the source raised before instruction k.
std::string place_and_check(Scenario& scenario, const Options& opt, const Source& source, const sim::Image& image,
                            uint64_t k, std::string& console) {
    {
        Capture capture;  // the console up to the placement is checked with the rest
        for (uint64_t i = 0; i < k; ++i)
            if (!scenario.step()) return fmt::format("the run ended before instruction {} of the window", k);
        console = capture.text();
    }
    source.raise(scenario.board());
    std::string rest;
    std::string problem = finish_and_check(scenario, opt, image, rest);
    console += rest;
    return problem;
}

int run_sweep(int argc, char** argv, const Options& opt) {
    const auto source = parse_source(opt.inject);
    if (!source) {
        fmt::print(stderr, "nrf52sweep: --inject: '{}' is not uart:BYTE, button:1-4 or rtc:0-2\n", opt.inject);
        return 2;
    }
    const sim::Image image = sim::read_image(opt.elf);
    Scenario scenario(opt, image);
    if (opt.at_cycle) {
        // Placed by time instead: one run from reset, the source raised by
        // an event at that cycle.
        scenario.machine().events().schedule_at(*opt.at_cycle, [&] { source->raise(scenario.board()); });
        std::string console;
        const std::string problem = finish_and_check(scenario, opt, image, console);
        std::fwrite(console.data(), 1, console.size(), stdout);
        fmt::print("{} at cycle {}: {}\n", opt.inject, *opt.at_cycle,
                   problem.empty() ? "passed" : "FAILED: " + problem);
        return problem.empty() ? 0 : 1;
    }
    if (opt.window.empty()) {
        fmt::print(stderr, "nrf52sweep: --window or --at-cycle is needed\n");
        return 2;
    }
    const std::string window =
        fmt::format("{}{}#{} to {}", opt.window, opt.arg0.empty() ? "" : "(" + opt.arg0 + ")", opt.occurrence, opt.end);
    bool reached = false;
    {
        Capture before;  // the console up to the window is no result
        reached = scenario.run_to_window();
    }
    if (!reached) {
        fmt::print(stderr, "nrf52sweep: the run never reached {}\n", window);
        return 1;
    }

    if (opt.only) {
        std::string console;
        const std::string problem = place_and_check(scenario, opt, *source, image, *opt.only, console);
        std::fwrite(console.data(), 1, console.size(), stdout);
        fmt::print("{} at k={}: {}\n", window, *opt.only, problem.empty() ? "passed" : "FAILED: " + problem);
        return problem.empty() ? 0 : 1;
    }

    // The window's length, measured in a child so the snapshot stays as it
    // is. Without the source the window may also end with the board idle:
    // a thread waits for what only the source would bring, and the last
    // placement raises it then.
    auto [measurer, length_pipe] = spawn([&]() -> std::string {
        for (uint64_t n = 0;; ++n) {
            if (scenario.at_window_end() && n > 0) return std::to_string(n);
            if (!scenario.step()) return std::to_string(n) + " idle";
        }
    });
    int status = 0;
    const std::string measured = drain(length_pipe);
    waitpid(measurer, &status, 0);
    uint64_t length = 0;
    try {
        length = std::stoull(measured);
    } catch (const std::exception&) {
        fmt::print(stderr, "nrf52sweep: {}: {}\n", window, measured);
        return 1;
    }
    const std::string window_end = measured.ends_with(" idle") ? " (the board idle without the source)" : "";

    const auto start = std::chrono::steady_clock::now();
    sweep::RunPool pool(opt.jobs);
    for (uint64_t k = 0; k <= length; ++k)
        pool.start(k, [&, k] {
            std::string console;
            return place_and_check(scenario, opt, *source, image, k, console);
        });
    const auto& failures = pool.finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    fmt::print("{}{}: {} instruction boundaries, {} runs in {:.2f} s ({:.0f} runs/s)\n", window, window_end, length + 1,
               length + 1, seconds, double(length + 1) / seconds);
    if (failures.empty()) {
        fmt::print("all passed\n");
        return 0;
    }
    const auto& [k, why] = *failures.begin();
    fmt::print("FAILED at {} of {} placements; first at k={}: {}\nreplay: {}\n", failures.size(), length + 1, k, why,
               replay_command(argc, argv, fmt::format(" --only {}", k)));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    CLI::App app{"nrf52sweep: an interrupt before every instruction of a window, each run checked"};
    app.add_option("elf", opt.elf, "the scenario's image")->required();
    app.add_option("--first-stage", opt.first_stage, "the first stage, loaded before the image");
    app.add_option("--input-script", opt.input_script, "timed console input, as for nrf52sim");
    app.add_option("--until", opt.until, "end each run cleanly once the console shows this text");
    app.add_option("--window", opt.window, "function whose entry starts the window");
    app.add_option("--arg0", opt.arg0, "count only entries with r0 = this symbol's address");
    app.add_option("--occurrence", opt.occurrence, "which entry starts the window (from 1)");
    app.add_option("--end", opt.end,
                   "return (the call returns), thread-resume (the first thread instruction "
                   "after a handler) or a function whose entry ends the window");
    app.add_option(
        "--inject", opt.inject,
        "the interrupt source: uart:BYTE (received), button:1-4 (an edge) or rtc:0-2 (COMPARE[0] of that RTC)");
    app.add_option("--expect", opt.expect, "text every run's console must show (repeatable)");
    app.add_option("--max-cycles", opt.max_cycles, "limit of each run, in board cycles");
    app.add_option("--jobs", opt.jobs, "runs at once")->check(CLI::Range(1u, 64u));
    app.add_option("--only", opt.only, "run placement K alone, with its console output (a replay)");
    app.add_option("--at-cycle", opt.at_cycle, "one run from reset with the source raised at board cycle N");
    CLI11_PARSE(app, argc, argv);
    try {
        return run_sweep(argc, argv, opt);
    } catch (const std::exception& e) {
        fmt::print(stderr, "nrf52sweep: {}\n", e.what());
        return 2;
    }
}
