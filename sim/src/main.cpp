// nrf52sim: the command line of the emulated boards. Parses the options,
// loads the images (all checked before anything runs), runs the machine and
// turns the way the run ended into the exit status.
#include "host/checkpoints.h"
#include "host/fault_explainer.h"
#include "host/gdb_server.h"
#include "host/input_log.h"
#include "host/profile.h"
#include "host/timeline.h"
#include "host/waveform.h"
#include "host/kernel_threads.h"
#include "host/loader.h"
#include "host/pcap_writer.h"
#include "host/prefixed_lines.h"
#include "host/stack_usage.h"
#include "host/trace.h"
#include "air/air.h"
#include "air/board_group.h"
#include "isa/decoder.h"
#include "machine/board_debug_target.h"
#include "machine/board_types.h"
#include "machine/exit_status.h"
#include "machine/machine.h"
#include "nrf52/svd.h"

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using namespace sim;

// add_options() binds these members by reference, so an Options must stay at its address until its
// parse is over. The optional members tell an option left out from one given as zero: a gdb_port
// of 0 asks for any free port, an empty one means no server.
struct Options {
    std::string machine = board_types().front().name;
    bool stats = false;
    bool stack_usage = false;
    bool stepping = false;
    std::string trace;
    std::string trace_file;
    std::optional<uint64_t> max_cycles;
    std::string timeout;
    std::string on_bkpt = "halt";
    std::string decode_coverage;
    bool dump_state = false;
    std::optional<uint16_t> gdb_port;
    bool gdb_no_wait = false;
    bool reverse = false;
    uint64_t reverse_interval = 1000000;
    std::string timeline, vcd, profile;
    std::string write_svd;
    std::vector<std::string> images;
    // The air between several boards, and its capture.
    std::string pcap;
    std::vector<std::string> air_rssi;
    std::optional<double> air_loss;
    std::optional<uint64_t> air_seed;
};

constexpr const char* kDescription =
    "nrf52sim: the emulated nRF52 DK (and QEMU's mps2-an386 for the core's checks)\n"
    "Several boards on one air: nrf52sim [OPTIONS] IMAGE... [+ [OPTIONS] IMAGE...]... (see the end)";

// "a", "a and b", "a, b and c" (with `last` for "and").
std::string joined(const std::vector<std::string>& parts, const char* last = "and") {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i == 0 ? "" : i + 1 == parts.size() ? fmt::format(" {} ", last) : ", ") + parts[i];
    return out;
}

// Every board's own options, each in its section of --help; boards with
// the same options (the DKs) share one section.
struct BoardSection {
    // Points into the table behind board_types(), which must therefore outlive the sections. The
    // first entry stands for the others: its factory made the options, and its name is the
    // group's.
    std::vector<const BoardType*> types;
    // One object for each machine in `types`, so code that looks a section up by machine name
    // reads the values that were parsed, whichever of the names was given.
    std::unique_ptr<BoardOptions> options;
    // Owned by the CLI::App, not by the section. It is null until add_options() has sorted all
    // board types into sections, because the group's title names each machine that shares it.
    CLI::App* group;

    bool has(std::string_view machine) const {
        return std::any_of(types.begin(), types.end(), [&](const BoardType* t) { return machine == t->name; });
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const BoardType* type : types) out.push_back(type->name);
        return out;
    }
};

// Checkpoints kept at once for reverse execution.
constexpr size_t kReverseCheckpoints = 32;

// Standard output is flushed first, so that console text still in its buffer comes out ahead of
// this line when both streams go to one terminal.
void message(const std::string& text) {
    std::fflush(stdout);
    fmt::print(stderr, "nrf52sim: {}\n", text);
}

std::string help_footer(const std::vector<BoardSection>& boards) {
    std::string out =
        "Several boards on one air: nrf52sim [OPTIONS] IMAGE... [+ [OPTIONS] IMAGE...]...\n"
        "  A lone + starts the next board's section: its images and board options (--machine, --first-stage,\n"
        "  --input, --until, --seed, ...). --timeout, --max-cycles, --stats, --stepping, --pcap and the --air-*\n"
        "  options apply to the whole run, written in any one section; --gdb, --reverse, --debug-port, --console-pty,\n"
        "  --leds, --trace, --timeline, --profile, --vcd, --dump-state, --stack-usage and --decode-coverage\n"
        "  serve one board and are refused. Each console line is printed after its board's [N] (from 1, in\n"
        "  command-line order); piped standard input goes to board 1, a terminal to none. Board N's chip has a\n"
        "  factory identity of its own (board 1's a single board's) and --seed N-1 unless given. The run ends when a\n"
        "  board ends it (its --until text, a halt, a lockup), at a limit, or once every board is idle or off\n"
        "  (System OFF, a power cut); ended idle, its status is the first board's own end that was not 0.\n\n"
        "Exit statuses:\n";
    for (const exit_status::Entry& e : exit_status::kTable) {
        // An entry whose first and last status are equal prints as one number, otherwise as a span
        // such as 3-5. The column is padded to six characters so that the meanings line up.
        std::string status = e.first == e.last ? fmt::format("{}", e.first) : fmt::format("{}-{}", e.first, e.last);
        out += fmt::format("  {:<6} {}\n", status, e.meaning);
    }
    for (const BoardSection& board : boards)
        if (std::string text = board.options->help_footer(); !text.empty()) out += "\n" + text;
    return out;
}

void print_stats(const Machine& machine, const RunStats& s) {
    // Both ratios guard their divisor: a run with no cycles, or with no measured host time, prints
    // 0 instead of dividing by zero. With 250 of 1000 cycles asleep the figure is 25.0%.
    const double percent = s.cycles ? 100.0 * double(s.asleep_cycles) / double(s.cycles) : 0.0;
    const double speed = s.host_seconds > 0 ? double(s.instructions) / s.host_seconds : 0.0;
    std::fflush(stdout);
    fmt::print(stderr,
               "instructions:     {}\n"
               "cycles:           {} ({:.6f} s at {} MHz)\n"
               "exceptions taken: {}\n"
               "time asleep:      {} cycles ({:.1f}%)\n"
               "host time:        {:.6f} s\n"
               "host speed:       {:.0f} instructions/s\n",
               s.instructions, s.cycles, machine.clock().seconds(s.cycles), double(machine.clock().hz) / 1e6,
               s.exceptions, s.asleep_cycles, percent, s.host_seconds, speed);
    std::string board;
    // The board appends lines of its own, so this function needs no knowledge of which machine
    // ran.
    machine.describe_stats(board);
    fmt::print(stderr, "{}", board);
}

bool write_file(const std::string& path, const std::string& text) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    // The file is closed whether or not the write was complete, and both results count. Since
    // stdio buffers, an error such as a full disk may first show in fclose.
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written;
}

int write_svd(const Options& opt) {
    // The dereference relies on the parser having checked --machine against the names in
    // board_types(); the default value comes from the same table.
    const BoardType& type = *find_board_type(opt.machine);
    if (!type.chip) {
        message(fmt::format("--write-svd: the {} machine has no chip described as data", opt.machine));
        return exit_status::kBadCommandLine;
    }
    if (!write_file(opt.write_svd, chip_svd(type.chip()))) {
        message(fmt::format("--write-svd: cannot write {}", opt.write_svd));
        return exit_status::kBadCommandLine;
    }
    return exit_status::kClean;
}

// The hit counts come from the decoder's tables, not from a machine, and run() switches the
// counting on before the core starts. Call this after the run. False means the file could not be
// opened or closed properly.
bool write_decode_coverage(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    isa::for_each_entry([out](std::string_view table, std::string_view name, uint64_t hits) {
        fmt::print(out, "{} {} {}\n", table, name, hits);
    });
    return std::fclose(out) == 0;
}

void attach_tracer(Cpu& cpu, Tracer& tracer, const TraceKinds& kinds) {
    // These three kinds share one hook, so for a given instruction their output has a fixed order:
    // decoding, instruction, floating-point registers. Hooks of kinds not asked for stay unset.
    // The tracer is captured by reference and must live as long as the core can still run; the
    // kinds are copied.
    if (kinds.insn || kinds.decode || kinds.fp)
        cpu.on_instruction = [&tracer, kinds](const Cpu& c) {
            if (kinds.decode) tracer.decoded(c);
            if (kinds.insn) tracer.instruction(c);
            if (kinds.fp) tracer.fp_registers(c);
        };
    if (kinds.exc)
        cpu.on_exception = [&tracer](const char* what, unsigned n, uint32_t addr) { tracer.exception(what, n, addr); };
    if (kinds.mem)
        cpu.on_memory = [&tracer](bool w, unsigned size, uint32_t addr, uint32_t v) {
            tracer.memory(w, size, addr, v);
        };
}

// The run with a GDB server: before the first instruction it waits for a
// debugger (unless told not to); without one attached, the board runs and
// watches for one. Detaching lets the board run on.
RunResult run_with_gdb(Machine& machine, const RunLimits& limits, const std::vector<Image>& images, uint16_t port,
                       bool wait, std::function<void()> on_firmware_breakpoint, Checkpoints* checkpoints,
                       InputLog* inputs) {
    BoardDebugTarget target(machine, limits, KernelThreads::find(images));
    // The two pointers come as a pair: main() makes both objects or neither, so testing
    // `checkpoints` is enough to dereference `inputs`.
    if (checkpoints) target.enable_reverse(*checkpoints, *inputs);
    target.on_firmware_breakpoint = std::move(on_firmware_breakpoint);
    GdbServer server(target, port);
    message(fmt::format("GDB server listening on 127.0.0.1:{}", server.port()));
    if (wait) server.wait_for_debugger();
    // Each turn is one stretch without a debugger, skipped if one is already attached, followed by
    // one session. A session that ends neither by exit nor by kill, such as a detach, goes round
    // again and lets the board continue from where it stands.
    for (;;) {
        if (!server.attached()) {
            DebugRun watch;
            watch.poll = [&server] { return server.poll_for_debugger(); };
            RunResult result = machine.run(limits, &watch);
            // Still `No` means that the run came to its own end, for instance at a limit, and not
            // because the poll saw a debugger. That result is final and no session follows.
            if (watch.stopped == DebugRun::Stopped::No) return result;
        }
        GdbServer::SessionEnd end = server.serve();
        // The target's own result is preferred, since it carries the reason the run ended. The
        // session's bare status is used when the target has none.
        if (end.how == GdbServer::End::Exited)
            return target.result() ? *target.result() : RunResult{end.status, "the program ended"};
        if (end.how == GdbServer::End::Killed) return {exit_status::kClean, "killed by the debugger"};
    }
}

// Another board's option given: a mistake.
std::optional<std::string> board_option_misused(const Options& opt, const std::vector<BoardSection>& boards) {
    for (const BoardSection& board : boards) {
        // Sections are told apart here and not by the parser, which accepts the options of each
        // group whatever --machine says. An option of the selected board's own section cannot be
        // misused, even if other machines share that section.
        if (board.has(opt.machine)) continue;
        for (const CLI::Option* option : board.group->get_options())
            if (option->count())
                return fmt::format("{} applies to the {} machine{} only", option->get_name(), joined(board.names()),
                                   board.types.size() > 1 ? "s" : "");
    }
    const BoardType* type = find_board_type(opt.machine);
    // --vcd is registered for the whole program and not in a board's group, so the loop above
    // cannot catch it. The board type's pin_signals decides instead.
    if (!opt.vcd.empty() && !type->pin_signals) return fmt::format("--vcd: the {} machine has no pins", opt.machine);
    return std::nullopt;
}

// The option, if any, whose value is the command line's last argument
// while no image was given.
const CLI::Option* option_taking_last_argument(const CLI::App& app, const std::vector<BoardSection>& boards, int argc,
                                               char** argv) {
    // In `nrf52sim --timeout app.elf` the parser gives app.elf to --timeout and counts no image.
    // The search below then finds --timeout, whose last result equals the last argument, and
    // main() can name it in its message.
    if (argc < 2 || app.get_option("images")->count()) return nullptr;
    std::vector<const CLI::Option*> options = app.get_options();
    for (const BoardSection& board : boards) {
        // as_const selects the const overload of get_options(), whose vector holds the pointers to
        // const that `options` collects.
        std::vector<const CLI::Option*> own = std::as_const(*board.group).get_options();
        options.insert(options.end(), own.begin(), own.end());
    }
    // A type size of 0 marks a flag, which takes no value and so cannot have swallowed the image.
    // The first match wins.
    for (const CLI::Option* option : options)
        if (option->get_type_size() != 0 && !option->results().empty() && option->results().back() == argv[argc - 1])
            return option;
    return nullptr;
}

// With --reverse, `checkpoints` and `inputs` record the run.
int run(const Options& opt, const std::vector<BoardSection>& boards, Checkpoints* checkpoints, InputLog* inputs) {
    auto bad_option = [](const std::string& text) {
        message(text);
        return exit_status::kBadCommandLine;
    };
    if (auto misuse = board_option_misused(opt, boards)) return bad_option(*misuse);
    // The search cannot come back empty: the parser admits only names from board_types(), and
    // add_options() puts each of those types in a section.
    const BoardSection& board =
        *std::find_if(boards.begin(), boards.end(), [&](const BoardSection& b) { return b.has(opt.machine); });
    TraceKinds kinds;
    if (!opt.trace.empty() && !parse_trace_kinds(opt.trace, kinds))
        return bad_option(fmt::format("--trace: '{}' is not a list of insn, exc, mem, decode, fp", opt.trace));

    MachineOptions machine_options;
    // The parser lets through three words only, so whatever is neither `continue` nor `fault` is
    // `halt`.
    machine_options.on_bkpt = opt.on_bkpt == "continue" ? MachineOptions::OnBkpt::Continue
                              : opt.on_bkpt == "fault"  ? MachineOptions::OnBkpt::Fault
                                                        : MachineOptions::OnBkpt::Halt;
    try {
        // Turns the option texts into checked values. It has to come before first_images() and the
        // making of the machine, which read the resolved options.
        board.options->resolve();
    } catch (const BoardOptionError& e) {
        return bad_option(e.what());
    }

    // The board's own images (a first stage) come first; images named later
    // overwrite what they share.
    std::vector<std::string> paths = board.options->first_images();
    paths.insert(paths.end(), opt.images.begin(), opt.images.end());
    std::vector<Image> images;
    // All files are read before a machine exists, so a bad path or a damaged image ends the
    // program with kBadImage and without any side effect of a run.
    try {
        for (const std::string& path : paths) images.push_back(read_image(path));
    } catch (const LoadError& e) {
        message(e.what());
        return exit_status::kBadImage;
    }

    for (const Image& image : images)
        for (const std::string& warning : image.warnings) message(fmt::format("warning: {}: {}", image.path, warning));
    // The kernel's debug record serves the debugger's threads, the
    // explanations, the profile and the timeline: a bad one is said once here.
    std::string kernel_problem;
    // Called for the problem text alone, and the threads it returns are dropped; run_with_gdb()
    // looks them up again for its target.
    KernelThreads::find(images, &kernel_problem);
    if (!kernel_problem.empty()) message("warning: " + kernel_problem + "; the kernel's threads are not shown");

    // Where the tree's firmware runs, a halt after a fault report or a panic is explained.
    std::optional<FaultExplainer> explainer;
    if (find_board_type(opt.machine)->explains_faults) explainer.emplace(images);
    // The run seen over time: threads and handlers, signals, cycles by call stack.
    std::optional<Timeline> timeline;
    std::optional<Waveform> waveform;
    std::optional<Profile> profile;
    if (!opt.profile.empty()) profile.emplace(images);
    // The callbacks must be in machine_options before the machine is made, yet the timeline and
    // the waveform need that machine's clock and are made after it. So the optionals are captured
    // by reference and tested on each call, and a byte that came earlier would simply not be
    // recorded. The explainer gets sent bytes only, as it follows what the firmware prints.
    machine_options.on_console_byte = [&](bool tx, uint8_t byte, uint64_t end_cycle, uint64_t frame_cycles) {
        if (explainer && tx) explainer->console_byte(byte);
        if (timeline) timeline->console_byte(tx, byte, end_cycle);
        if (waveform) waveform->uart_frame(tx, byte, end_cycle, frame_cycles);
    };
    // The hook is set only when a VCD file was asked for, and otherwise stays empty. As with the
    // console bytes, it tests the waveform because it is installed before the waveform exists.
    if (!opt.vcd.empty())
        machine_options.on_pins = [&waveform](uint32_t levels, uint64_t cycle) {
            if (waveform) waveform->pins(levels, cycle);
        };
    // The tracer needs the machine's bus, and the machine the warning sink.
    // Each warning comes once; under --trace it is also a line of the trace.
    std::optional<Tracer> tracer;
    machine_options.warning = [&tracer](const std::string& text) {
        message("warning: " + text);
        if (tracer) tracer->note(text);
    };
    // Null unless the run is recorded for reverse execution.
    machine_options.input_log = inputs;
    // Declared after the explainer, timeline, waveform, profile and tracer, so it is destroyed
    // before them. The callbacks it was given refer to those objects and stay valid for the
    // machine's whole life.
    std::unique_ptr<Machine> machine;
    try {
        // The options can still be refused here, when the board opens what they name: the nRF52 DK
        // throws for an input file it cannot read or a pseudo-terminal it cannot make.
        machine = find_board_type(opt.machine)->make(machine_options, *board.options);
    } catch (const BoardOptionError& e) {
        return bad_option(e.what());
    }
    if (!opt.timeline.empty()) {
        // Takes the clock rate because events are stamped in cycles while a timeline is read in
        // time.
        timeline.emplace(images, uint32_t(machine->clock().hz));
        timeline->name_interrupts([&machine](unsigned irq) { return machine->interrupt_name(irq); });
    }
    if (!opt.vcd.empty()) waveform.emplace(uint32_t(machine->clock().hz));
    RunLimits limits;
    limits.max_cycles = opt.max_cycles;
    // A duration becomes cycles of this machine's clock, so it cannot be checked before the
    // machine exists. At 64 MHz, 200ms is 12800000 cycles. The assignment inside the condition
    // stores the limit and tests in one step whether the text was understood.
    if (!opt.timeout.empty() && !(limits.timeout_cycles = parse_duration(opt.timeout, machine->clock())))
        return bad_option(fmt::format("--timeout: '{}' is not a duration such as 5s, 200ms or 50us", opt.timeout));

    std::FILE* trace_out = stderr;
    if (!opt.trace_file.empty() && !(trace_out = std::fopen(opt.trace_file.c_str(), "w")))
        return bad_option(fmt::format("--trace-file: cannot write {}", opt.trace_file));
    // The tracer is constructed in the argument list and only if some kind was asked for. Without
    // one the optional stays empty, no trace hook is set, and the warning callback above passes
    // nothing on to a trace.
    if (kinds.any()) attach_tracer(machine->cpu(), tracer.emplace(machine->bus(), trace_out), kinds);
    // Block execution is the normal mode and --stepping switches it off. This and the decode
    // counting are set before the images are loaded and the first instruction runs.
    machine->cpu().set_block_execution(!opt.stepping);
    machine->cpu().set_decode_counting(!opt.decode_coverage.empty());
    std::optional<StackUsage> stack_usage;
    if (opt.stack_usage) stack_usage.emplace(images).attach(machine->cpu());
    // Shared by the explainer, the timeline and the profile, which look into the board's memory
    // through it. It refers to the local `machine`, so it must not be used beyond this function.
    auto peek = [&machine](uint32_t addr, uint8_t* data, size_t length) {
        return machine->bus().peek(addr, data, length);
    };
    if (explainer) explainer->attach(machine->cpu(), peek);
    if (timeline) timeline->attach(machine->cpu(), peek);
    if (profile) profile->attach(machine->cpu(), peek);

    try {
        // The observers are attached by now, so they are in place from the first instruction. An
        // image may have been read without trouble and still fail here, when it meets this board's
        // memory; the status is kBadImage in both cases.
        machine->load(images);
    } catch (const LoadError& e) {
        message(e.what());
        return exit_status::kBadImage;
    }
    RunResult result;
    if (!opt.gdb_port) {
        result = machine->run(limits);
    } else {
        try {
            // The call returns when the run is over or the debugger ends the session, however many
            // sessions there were. The limits apply here as they do without a debugger.
            result = run_with_gdb(
                *machine, limits, images, *opt.gdb_port, !opt.gdb_no_wait,
                [&] {
                    // Explained when the target reports the breakpoint, with the core still in
                    // that state. The explanation after the run is printed only if the run itself
                    // ended with kBreakpoint.
                    if (explainer) fmt::print(stderr, "{}", explainer->explain(machine->cpu(), peek));
                },
                checkpoints, inputs);
        } catch (const std::runtime_error& e) {  // the server's socket
            return bad_option(fmt::format("--gdb: {}", e.what()));
        }
    }

    // Destroyed before the file it writes to is closed. The trace hooks still refer to it, so the
    // core must not run after this point. Warnings may still come: their callback tests the
    // optional and finds it empty.
    tracer.reset();
    if (trace_out != stderr) std::fclose(trace_out);
    message(result.reason);
    // --dump-state prints the whole machine whatever ended the run. Without it, a run that ended
    // at a breakpoint prints the core alone.
    if (result.status == exit_status::kBreakpoint || opt.dump_state) {
        std::string state;
        if (opt.dump_state)
            machine->dump(state);
        else
            machine->cpu().dump(state);
        fmt::print(stderr, "{}", state);
    }
    if (result.status == exit_status::kBreakpoint && explainer)
        fmt::print(stderr, "{}", explainer->explain(machine->cpu(), peek));
    // Read once, so that the timeline, the waveform and the profile all end at the same cycle. A
    // report that cannot be written is only announced: the exit status remains that of the run, on
    // which scripts depend.
    const uint64_t end_cycle = machine->cpu().cycles();
    if (timeline && !write_file(opt.timeline, timeline->json(end_cycle)))
        message(fmt::format("--timeline: cannot write {}", opt.timeline));
    if (waveform && !write_file(opt.vcd, waveform->vcd(end_cycle)))
        message(fmt::format("--vcd: cannot write {}", opt.vcd));
    if (profile && !write_file(opt.profile, profile->collapsed(end_cycle)))
        message(fmt::format("--profile: cannot write {}", opt.profile));
    if (opt.stats) print_stats(*machine, machine->stats());
    if (stack_usage) fmt::print(stderr, "{}", stack_usage->report());
    if (!opt.decode_coverage.empty() && !write_decode_coverage(opt.decode_coverage))
        message(fmt::format("--decode-coverage: cannot write {}", opt.decode_coverage));
    return result.status;
}

// The options of a board's section (and, in the first, of the whole run).
void add_options(CLI::App& app, Options& opt, std::vector<BoardSection>& boards) {
    // The choices of --machine come from the board table, so a new board type needs no change here
    // to be accepted.
    std::vector<std::string> machine_names;
    for (const BoardType& type : board_types()) machine_names.push_back(type.name);
    app.add_option("--machine", opt.machine, "Board to emulate")
        ->check(CLI::IsMember(machine_names))
        ->capture_default_str()
        ->type_name("NAME");
    app.add_flag("--stepping", opt.stepping,
                 "Run one instruction at a time rather than a basic block at a time (same results, slower)");
    app.add_flag("--stack-usage", opt.stack_usage,
                 "Print each stack object's deepest use and the margin left at exit, on standard error");
    app.add_flag("--stats", opt.stats, "Print instructions, cycles, exceptions, time asleep and host speed at exit");
    app.add_option("--trace", opt.trace, "Trace kinds, comma-separated: insn, exc, mem, decode, fp")
        ->type_name("KINDS");
    app.add_option("--trace-file", opt.trace_file, "Write traces to FILE instead of standard error")->type_name("FILE");
    app.add_option("--max-cycles", opt.max_cycles, "Stop after N modelled cycles (exit 103)")
        ->check(CLI::Range(uint64_t{1}, std::numeric_limits<uint64_t>::max()))
        ->type_name("N");
    app.add_option("--timeout", opt.timeout, "Stop after this much simulated time, e.g. 5s, 200ms (exit 104)")
        ->type_name("TIME");
    app.add_option("--on-bkpt", opt.on_bkpt,
                   "What a BKPT instruction does: halt (exit 101), continue after it, or fault as on a chip "
                   "with no debugger (DebugMonitor if enabled, else HardFault; lockup at HardFault priority)")
        ->check(CLI::IsMember({"halt", "continue", "fault"}))
        ->capture_default_str()
        ->type_name("ACTION");
    app.add_option("--decode-coverage", opt.decode_coverage,
                   "Write every decoder table entry with its hit count to FILE at exit")
        ->type_name("FILE");
    app.add_option("--timeline", opt.timeline,
                   "Write the run as a Chrome trace-event JSON file (Perfetto, chrome://tracing): threads, "
                   "exceptions, switches, waits, wake-ups, console bytes")
        ->type_name("FILE");
    app.add_option("--profile", opt.profile,
                   "Write the cycles spent in each call stack, collapsed (flame graphs, speedscope)")
        ->type_name("FILE");
    app.add_option("--vcd", opt.vcd,
                   "nrf52dk: write the LEDs, buttons and UART lines as a VCD file (GTKWave, PulseView)")
        ->type_name("FILE");
    app.add_flag("--dump-state", opt.dump_state, "Print core, NVIC, SCB and peripheral state at exit");
    // The pointer is kept because other options are tied to it: some need --gdb, and a board's
    // --debug-port excludes it.
    CLI::Option* gdb = app.add_option("--gdb", opt.gdb_port, "Serve GDB on 127.0.0.1:PORT (0: any free port, printed)")
                           ->type_name("PORT");
    app.add_flag("--gdb-no-wait", opt.gdb_no_wait, "With --gdb: run at once instead of waiting for the debugger")
        ->needs(gdb);
    // Makes a chain of requirements: --reverse-interval needs --reverse, which needs --gdb. The
    // parser refuses an incomplete chain, so run() can count on a GDB port whenever it is handed
    // checkpoints.
    CLI::Option* reverse =
        app.add_flag("--reverse", opt.reverse,
                     "With --gdb: record the run for reverse execution (reverse-stepi, reverse-continue, ...), "
                     "with every input the board receives (keys, piped bytes, the debugger's monitor commands)")
            ->needs(gdb);
    app.add_option("--reverse-interval", opt.reverse_interval,
                   "With --reverse: instructions between checkpoints (at most 32 are kept, thinned out with age)")
        ->check(CLI::Range(uint64_t{1}, std::numeric_limits<uint64_t>::max()))
        ->capture_default_str()
        ->needs(reverse)
        ->type_name("N");
    for (const BoardType& type : board_types()) {
        // Types are gathered by their make_options function: the same function means the same set
        // of options, so the type joins the existing section and shares its object. Otherwise it
        // opens a section with a fresh object and no group yet.
        auto same = std::find_if(boards.begin(), boards.end(), [&](const BoardSection& b) {
            return b.types.front()->make_options == type.make_options;
        });
        if (same != boards.end()) {
            same->types.push_back(&type);
            continue;
        }
        boards.push_back(BoardSection{{&type}, type.make_options(), nullptr});
    }
    // A second pass, because a group's title lists all of its machines, and these are known only
    // once the loop above has seen the last type. The vector no longer grows from here on.
    for (BoardSection& board : boards) {
        std::vector<std::string> descriptions;
        for (const BoardType* type : board.types) descriptions.push_back(type->description);
        board.group = app.add_option_group(
            board.types.front()->name,
            fmt::format("Options of {} (--machine {})", joined(descriptions), joined(board.names(), "or")));
        board.options->add_to(*board.group);
        // Two debuggers would drive one core: a run serves one of them.
        if (CLI::Option* port = board.group->get_option_no_throw("--debug-port")) gdb->excludes(port);
    }
    app.add_option("--pcap", opt.pcap,
                   "Write every packet on the air, from every board, as a capture for Wireshark and tshark (pcap, "
                   "link type 256: BLE link layer with its radio header, de-whitened, the CRC left for the reader "
                   "to check; proprietary modes are left out): FILE, a FIFO, or - for standard output (the "
                   "consoles then go to standard error), flushed packet by packet (tshark -l -r - reads it live)")
        ->type_name("FILE");
    app.add_option("--air-rssi", opt.air_rssi,
                   "Several boards: the RSSI at 0 dBm sent between every two boards (DBM, -50 unless set), or "
                   "between boards A and B both ways (A-B=DBM); repeatable, the sender's TXPOWER adds to it")
        ->allow_extra_args(false)
        ->type_name("[A-B=]DBM");
    app.add_option("--air-loss", opt.air_loss,
                   "Several boards: each board misses each packet with this probability (0-1), as drawn from "
                   "--air-seed")
        ->check(CLI::Range(0.0, 1.0))
        ->type_name("RATE");
    app.add_option("--air-seed", opt.air_seed,
                   "Seed of --air-loss's draws (0 unless set): the same seed, the same losses")
        ->type_name("N");
    app.add_option("--write-svd", opt.write_svd,
                   "Write the machine's chip as a CMSIS-SVD file (IDE peripheral views) and exit; no image needed")
        ->type_name("FILE");
    app.add_option("images", opt.images,
                   "ELF or Intel HEX files to load (at least one, unless --write-svd, or nrf52dk's --flash-file or "
                   "--debug-port)")
        ->type_name("IMAGE...");
    // Comes last because the footer asks each section's options for their text, and the sections
    // must be complete by then.
    app.footer(help_footer(boards));
}

// The command line cut at each lone "+": one section per board, each with
// the program's name in front, as a parser expects.
std::vector<std::vector<char*>> board_sections(int argc, char** argv) {
    // `nrf52sim a.elf + --seed 5 b.elf` gives {nrf52sim, a.elf} and {nrf52sim, --seed, 5, b.elf}.
    // Only an argument that is exactly + cuts; one inside a longer word does not. A + at the very
    // end leaves a section with the program's name alone. The pointers are argv's own, so nothing
    // is copied.
    std::vector<std::vector<char*>> sections{{argv[0]}};
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "+")
            sections.push_back({argv[0]});
        else
            sections.back().push_back(argv[i]);
    }
    return sections;
}

// The air's options mean nothing to one board.
int refuse_air_options(const CLI::App& app) {
    for (const char* name : {"--air-rssi", "--air-loss", "--air-seed"})
        if (app.get_option(name)->count()) {
            message(fmt::format("{}: the air is between several boards, separated by a lone + (see --help)", name));
            return exit_status::kBadCommandLine;
        }
    // Here kClean means that no such option was given; callers carry on with it and return any
    // other value as the exit status.
    return exit_status::kClean;
}

// One board of several: its section's options, its images and the machine.
struct SectionBoard {
    // The parser in `app` writes into `opt` and into the options held by `boards`. The element
    // must therefore not be moved once add_options() has run on it.
    Options opt;
    std::unique_ptr<CLI::App> app;
    std::vector<BoardSection> boards;
    std::vector<Image> images;
    std::optional<FaultExplainer> explainer;
    std::unique_ptr<PrefixedLines> console;
    // Comes after the explainer and the console, which its callbacks refer to. Members are
    // destroyed in reverse order, so the machine goes first.
    std::unique_ptr<Machine> machine;
    std::string tag;  // "[N] "
};

// Options that serve one board alone, refused when there are several.
std::optional<std::string> single_board_option(const SectionBoard& b) {
    // get_option() throws for a name that was never registered, so this list must follow
    // add_options(). The names below belong to some boards only, hence the lookup that returns
    // null instead.
    for (const char* name : {"--gdb", "--reverse", "--trace", "--trace-file", "--timeline", "--profile", "--vcd",
                             "--decode-coverage", "--stack-usage", "--dump-state", "--write-svd"})
        if (b.app->get_option(name)->count()) return name;
    for (const BoardSection& section : b.boards)
        for (const char* name : {"--debug-port", "--console-pty", "--leds"})
            if (const CLI::Option* option = section.group->get_option_no_throw(name); option && option->count())
                return name;
    return std::nullopt;
}

// Run-wide options may be written in any section, each in one only; they
// are gathered into the first section's.
std::optional<std::string> merge_run_options(std::vector<SectionBoard>& run) {
    Options& all = run.front().opt;
    // These take a single value, so two sections giving one would contradict each other. The board
    // numbers are collected for the message: --timeout in the first and third sections is reported
    // for boards 1 and 3.
    for (const char* name : {"--timeout", "--max-cycles", "--pcap", "--air-loss", "--air-seed"}) {
        std::vector<std::string> given;
        for (size_t i = 0; i < run.size(); ++i)
            if (run[i].app->get_option(name)->count()) given.push_back(fmt::format("{}", i + 1));
        if (given.size() > 1)
            return fmt::format("{} is given for boards {}: it applies to the whole run, give it once", name,
                               joined(given));
    }
    // Starts at the second section, as the first one's values are already in place. After the
    // check above at most one section holds each single value, so an assignment cannot overwrite
    // another board's. Flags are combined with or, and the --air-rssi texts are appended in the
    // order of the sections.
    for (size_t i = 1; i < run.size(); ++i) {
        const Options& own = run[i].opt;
        all.stats = all.stats || own.stats;
        all.stepping = all.stepping || own.stepping;
        all.air_rssi.insert(all.air_rssi.end(), own.air_rssi.begin(), own.air_rssi.end());
        if (!own.timeout.empty()) all.timeout = own.timeout;
        if (!own.pcap.empty()) all.pcap = own.pcap;
        if (own.max_cycles) all.max_cycles = own.max_cycles;
        if (own.air_loss) all.air_loss = own.air_loss;
        if (own.air_seed) all.air_seed = own.air_seed;
    }
    return std::nullopt;
}

// --air-rssi: DBM for every pair, or A-B=DBM for boards A and B.
std::optional<std::string> set_air_rssi(Air& air, const BoardGroup& group, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        // `-60` has no equals sign and sets the default for all pairs. `1-2=-70` splits into the
        // pair `1-2` and the level -70. The dash is looked for in the pair alone, since the level
        // has a minus sign of its own.
        const size_t equals = text.find('=');
        const std::string dbm_text = equals == std::string::npos ? text : text.substr(equals + 1);
        int dbm = 0, a = 0, b = 0;
        auto number = [](std::string_view t, int& value) {
            // The number must use up the whole text: from_chars would read 70 from `70x` and stop,
            // which the comparison of the end pointer turns into a refusal. An empty text fails
            // too.
            auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
            return error == std::errc() && end == t.data() + t.size() && !t.empty();
        };
        const std::string pair = equals == std::string::npos ? "" : text.substr(0, equals);
        const size_t dash = pair.find('-');
        if (!number(dbm_text, dbm) || dbm < -127 || dbm > 0 ||
            (equals != std::string::npos &&
             (dash == std::string::npos || !number(std::string_view(pair).substr(0, dash), a) ||
              !number(std::string_view(pair).substr(dash + 1), b))))
            return fmt::format("--air-rssi: '{}' is not DBM or A-B=DBM (boards from 1, dBm from -127 to 0)", text);
        if (equals == std::string::npos) {
            air.set_default_rssi(dbm);
            continue;
        }
        // Boards count from 1 on the command line and from 0 in the group. The test for at least 1
        // comes before the subtraction, because 0 - 1 converted to size_t would be a huge index.
        auto node_a = a >= 1 ? group.node(size_t(a - 1)) : std::nullopt;
        auto node_b = b >= 1 ? group.node(size_t(b - 1)) : std::nullopt;
        // A board paired with itself is refused, as is a number for which the group has no node.
        if (a == b || !node_a || !node_b)
            return fmt::format("--air-rssi {}: boards {} and {} are not two boards of this run with a radio", text, a,
                               b);
        air.set_rssi(*node_a, *node_b, dbm);
    }
    return std::nullopt;
}

// Several boards, each from its own section of the command line, on one air.
int run_boards(const std::vector<std::vector<char*>>& sections) {
    auto bad_option = [](const std::string& text) {
        message(text);
        return exit_status::kBadCommandLine;
    };
    // Sized once and never grown. Parsers and callbacks keep references into the elements, which a
    // reallocation would leave dangling.
    std::vector<SectionBoard> run(sections.size());
    for (size_t i = 0; i < run.size(); ++i) {
        SectionBoard& b = run[i];
        // The second board's lines start with `[2] `. A single board comes here only for --pcap
        // and gets an empty tag, so its output looks as it does without a capture.
        b.tag = run.size() > 1 ? fmt::format("[{}] ", i + 1) : "";
        b.app = std::make_unique<CLI::App>(kDescription, "nrf52sim");
        add_options(*b.app, b.opt, b.boards);
        // This first loop only parses and checks. No image is read and no machine is made until
        // the command lines of all boards have been accepted.
        try {
            b.app->parse(int(sections[i].size()), sections[i].data());
        } catch (const CLI::CallForHelp& e) {
            return b.app->exit(e);
        } catch (const CLI::ParseError& e) {
            return bad_option(fmt::format("board {}: {} (see --help)", i + 1, e.what()));
        }
        // With one section the reason for being here is --pcap, so the message names that option
        // instead of a number of boards.
        if (auto name = single_board_option(b); name && run.size() == 1)
            return bad_option(fmt::format("{} cannot be used with --pcap", *name));
        if (auto name = single_board_option(b))
            return bad_option(
                fmt::format("board {}: {} serves one board, and this run has {}", i + 1, *name, run.size()));
        const auto own = std::find_if(b.boards.begin(), b.boards.end(),
                                      [&](const BoardSection& section) { return section.has(b.opt.machine); });
        if (b.opt.images.empty() && !own->options->runs_without_images())
            return bad_option(
                fmt::format("board {} has no image: each section between the +s names its images", i + 1));
    }
    if (auto problem = merge_run_options(run)) return bad_option(*problem);
    // The run-wide options are merged by now. A lone board with a capture has no other board to
    // hear, so the --air-* options are refused as they are in main().
    if (run.size() == 1)
        if (int status = refuse_air_options(*run.front().app); status != exit_status::kClean) return status;
    const Options& all = run.front().opt;
    // With the capture on standard output the consoles go to standard error.
    const std::function<void(std::string_view)> console_out =
        all.pcap == "-" ? [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }
                        : write_to_stdout;

    // Piped standard input goes to board 1; a terminal is read by none.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> no_input(std::fopen("/dev/null", "r"), std::fclose);
    const bool stdin_piped = !isatty(fileno(stdin));
    std::vector<Machine*> machines;
    // Builds the boards in command-line order. The steps follow run(): resolve the options, read
    // the images, make the machine, attach the explainer, load. A failure at any board returns
    // before the first instruction of any of them.
    for (size_t i = 0; i < run.size(); ++i) {
        SectionBoard& b = run[i];
        auto board_problem = [&](const std::string& text) {
            return bad_option(fmt::format("board {}: {}", i + 1, text));
        };
        if (auto misuse = board_option_misused(b.opt, b.boards)) return board_problem(*misuse);
        const BoardSection& board = *std::find_if(
            b.boards.begin(), b.boards.end(), [&](const BoardSection& section) { return section.has(b.opt.machine); });
        try {
            board.options->resolve();
        } catch (const BoardOptionError& e) {
            return board_problem(e.what());
        }
        std::vector<std::string> paths = board.options->first_images();
        paths.insert(paths.end(), b.opt.images.begin(), b.opt.images.end());
        try {
            for (const std::string& path : paths) b.images.push_back(read_image(path));
        } catch (const LoadError& e) {
            message(b.tag + e.what());
            return exit_status::kBadImage;
        }
        for (const Image& image : b.images)
            for (const std::string& warning : image.warnings)
                message(fmt::format("{}warning: {}: {}", b.tag, image.path, warning));
        std::string kernel_problem;
        KernelThreads::find(b.images, &kernel_problem);
        if (!kernel_problem.empty())
            message(b.tag + "warning: " + kernel_problem + "; the kernel's threads are not shown");
        if (find_board_type(b.opt.machine)->explains_faults) b.explainer.emplace(b.images);

        b.console = std::make_unique<PrefixedLines>(b.tag, console_out);
        MachineOptions machine_options;
        machine_options.on_bkpt = b.opt.on_bkpt == "continue" ? MachineOptions::OnBkpt::Continue
                                  : b.opt.on_bkpt == "fault"  ? MachineOptions::OnBkpt::Fault
                                                              : MachineOptions::OnBkpt::Halt;
        machine_options.warning = [tag = b.tag](const std::string& text) { message(tag + "warning: " + text); };
        if (b.explainer)
            machine_options.on_console_byte = [&explainer = *b.explainer](bool tx, uint8_t byte, uint64_t, uint64_t) {
                if (tx) explainer.console_byte(byte);
            };
        // The other boards read /dev/null and meet the end of their input at once, so they do not
        // compete with board 1 for the bytes of standard input.
        machine_options.console_input = i == 0 && stdin_piped ? stdin : no_input.get();
        // Each board its own chip: its factory identity, and its random
        // bytes unless its section gives a seed.
        machine_options.board_index = uint32_t(i);
        // Adding a result and running the callback stores the value just as if it had been typed:
        // board 3 gets --seed 2. It must happen before the machine is made from these options. A
        // seed written in the section has a count and is left alone, and a board without the
        // option is skipped.
        if (CLI::Option* seed = board.group->get_option_no_throw("--seed"); seed && !seed->count()) {
            seed->add_result(std::to_string(i));
            seed->run_callback();
        }
        machine_options.console_output = [&lines = *b.console](std::string_view text) { lines.write(text); };
        try {
            b.machine = find_board_type(b.opt.machine)->make(machine_options, *board.options);
        } catch (const BoardOptionError& e) {
            return board_problem(e.what());
        }
        // The limits and the air count in cycles of one clock, taken from the first machine, so
        // boards at different rates cannot share a run. Board 1 is compared with itself and
        // passes.
        if (b.machine->clock().hz != run.front().machine->clock().hz)
            return board_problem(
                fmt::format("the {} runs at another clock than board 1's: boards of one run share one", b.opt.machine));
        b.machine->cpu().set_block_execution(!all.stepping);
        // The callback refers to the machine itself and not to the loop's variables, so it remains
        // valid after this turn of the loop.
        if (b.explainer)
            b.explainer->attach(b.machine->cpu(), [&machine = *b.machine](uint32_t addr, uint8_t* data, size_t length) {
                return machine.bus().peek(addr, data, length);
            });
        try {
            b.machine->load(b.images);
        } catch (const LoadError& e) {
            message(b.tag + e.what());
            return exit_status::kBadImage;
        }
        // The order is that of the command line, so an index in the group's results is also an
        // index into `run`.
        machines.push_back(b.machine.get());
    }

    Air air;
    BoardGroup group(machines, air);
    if (auto problem = set_air_rssi(air, group, all.air_rssi)) return bad_option(*problem);
    // The seed is used only together with a loss rate; without one it has no effect.
    if (all.air_loss) air.set_loss(*all.air_loss, all.air_seed.value_or(0));
    // The capture hears every packet as a board at the air's default RSSI would.
    std::optional<PcapWriter> capture;
    if (!all.pcap.empty()) {
        try {
            capture.emplace(all.pcap, machines.front()->clock());
        } catch (const PcapError& e) {
            return bad_option(e.what());
        }
        // With a default of -50 dBm, a packet sent at +4 dBm is written with -46 dBm. The default
        // is read for each packet, and levels set for single pairs do not enter into it. The first
        // argument, unnamed here, is ignored.
        air.on_packet = [&capture, &air](unsigned, const AirPacket& packet) {
            capture->write(packet, air.default_rssi() + packet.tx_power);
        };
    }
    RunLimits limits;
    limits.max_cycles = all.max_cycles;
    if (!all.timeout.empty() && !(limits.timeout_cycles = parse_duration(all.timeout, machines.front()->clock())))
        return bad_option(fmt::format("--timeout: '{}' is not a duration such as 5s, 200ms or 50us", all.timeout));

    const BoardGroup::End end = group.run(limits);
    // The consoles are finished before the closing messages, so that what the boards printed is
    // complete ahead of them.
    for (SectionBoard& b : run) b.console->finish();
    // ended_by is empty when no single board ended the run; the reason is then printed without a
    // tag.
    message((end.ended_by ? run[*end.ended_by].tag : "") + end.run.reason);
    for (size_t i = 0; i < run.size(); ++i) {
        SectionBoard& b = run[i];
        const RunResult& own = end.boards[i];
        // An empty ended_by differs from every index, so in that case each board is considered. A
        // board whose reason is the same as the run's is left out, which keeps a shared limit from
        // being reported once per board.
        if (i != end.ended_by && own.reason != end.run.reason) message(b.tag + own.reason);
        // The board that halted: its registers and, for the tree's firmware, why.
        if (i == end.ended_by && own.status == exit_status::kBreakpoint) {
            std::string state;
            b.machine->cpu().dump(state);
            if (b.explainer)
                state += b.explainer->explain(b.machine->cpu(),
                                              [&machine = *b.machine](uint32_t addr, uint8_t* data, size_t length) {
                                                  return machine.bus().peek(addr, data, length);
                                              });
            // The registers and the explanation are gathered into one text first and then written
            // through a prefixer of their own, so each line carries the board's tag on standard
            // error.
            PrefixedLines(b.tag, [](std::string_view text) {
                std::fwrite(text.data(), 1, text.size(), stderr);
            }).write(state);
        }
    }
    if (all.stats)
        for (SectionBoard& b : run) {
            // The boards are run together by one loop, so the host time is the group's and
            // replaces each board's own. The speed printed for a board is thus its instructions
            // over the time of the whole run.
            RunStats stats = b.machine->stats();
            stats.host_seconds = group.host_seconds();
            fmt::print(stderr, "{}\n", b.tag);
            print_stats(*b.machine, stats);
        }
    // Trouble with the capture is reported but does not alter the exit status, which remains the
    // one the group decided on.
    if (capture && !capture->error().empty()) message(capture->error());
    if (capture && capture->skipped())
        message(fmt::format("--pcap: {} packet{} in proprietary modes or off the BLE channels left out",
                            capture->skipped(), capture->skipped() == 1 ? "" : "s"));
    return end.status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::vector<char*>> sections = board_sections(argc, argv);
    // run_boards() parses each section itself, so nothing may be parsed before this point. One
    // section means the usual path for a single board.
    if (sections.size() > 1) return run_boards(sections);
    Options opt;
    CLI::App app{kDescription, "nrf52sim"};
    std::vector<BoardSection> boards;
    add_options(app, opt, boards);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        message(fmt::format("{} (see --help)", e.what()));
        return exit_status::kBadCommandLine;
    }
    // The air and its capture exist only in run_boards(), so one board with --pcap goes there too.
    // Its command line, the single section, is parsed afresh into new options.
    if (!opt.pcap.empty()) return run_boards(sections);
    if (int status = refuse_air_options(app); status != exit_status::kClean) return status;
    // Taken before the check for images, because it describes the chip and needs none.
    if (!opt.write_svd.empty()) return write_svd(opt);
    const auto own_board =
        std::find_if(boards.begin(), boards.end(), [&](const BoardSection& b) { return b.has(opt.machine); });
    // Some boards can start empty: the DK does with a flash file, which holds the image, or with a
    // debug port, through which one is programmed.
    if (opt.images.empty() && !(own_board != boards.end() && own_board->options->runs_without_images())) {
        // An option given last without its value takes the image as its
        // value (`--timeout app.elf`): name that option, not the images.
        if (const CLI::Option* taker = option_taking_last_argument(app, boards, argc, argv))
            message(fmt::format("{} is missing its value: it took '{}', which leaves no image (see --help)",
                                taker->get_name(), argv[argc - 1]));
        else
            message("images is required (see --help)");
        return exit_status::kBadCommandLine;
    }
    // Reverse execution: from here on this process is the supervisor of the
    // session's processes, and what follows runs in its child.
    std::optional<Checkpoints> checkpoints;
    std::optional<InputLog> inputs;
    // Made only after the command line has been accepted, so a mistake in it is reported before
    // the processes for reverse execution are set up.
    if (opt.reverse) {
        try {
            checkpoints.emplace(opt.reverse_interval, kReverseCheckpoints);
            inputs.emplace();
        } catch (const std::runtime_error& e) {
            message(e.what());
            return exit_status::kBadCommandLine;
        }
    }
    // The pointers are null without --reverse, and run() then records nothing.
    int status = run(opt, boards, checkpoints ? &*checkpoints : nullptr, inputs ? &*inputs : nullptr);
    if (checkpoints) {
        // The figures are read before finish() is called. Dividing by 1 << 20 turns bytes into
        // MiB: 5242880 bytes print as 5.0.
        message(fmt::format("reverse: {} checkpoints at the end, {:.1f} MiB of memory of their own",
                            checkpoints->count(), double(checkpoints->private_bytes()) / (1 << 20)));
        // Hands over the run's exit status, so that the supervising process learns how the session
        // ended.
        checkpoints->finish(status);
    }
    return status;
}
