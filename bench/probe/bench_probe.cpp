// bench_probe: runs an image on the emulated nRF52 DK (or another of
// nrf52sim's machines) like nrf52sim and writes a timeline of modelled cycle counts at named points: calls of and
// returns from functions, accesses to chosen addresses, exception entries
// (in the first stage and in the image's own handler), returns to threads and,
// with --masked, each change of PRIMASK.
// bench/run.py turns the timelines into the benchmark figures.
#include "host/loader.h"
#include "host/stack_usage.h"
#include "machine/exit_status.h"
#include "machine/machine.h"
#include "machine/mps2_an386.h"
#include "machine/nrf52dk.h"
#include "nrf52/core_clock.h"
#include "nrf52/nvmc.h"

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using namespace sim;

// NVMC's ICACHECNF on the nRF52832 (PLATFORM.md: NVMC at 0x4001E000).
constexpr uint32_t kIcachecnf = 0x4001E000 + Nvmc::kIcachecnf;

struct Options {
    std::string machine = "nrf52dk";
    std::string first_stage = TARN_DEFAULT_FIRST_STAGE;
    std::string input_script;
    // Left unset, the DK's button is not pressed and, for the next field, no cycle limit is set.
    std::optional<uint64_t> press_cycle;  // button 1 pressed at this cycle, for 1 ms
    std::optional<uint64_t> max_cycles;
    std::vector<std::string> calls, returns;
    std::vector<uint32_t> accesses;
    std::string timeline = "/dev/stdout";
    std::string cycle_trace;
    bool stack_usage = false;
    bool masked = false;
    bool icache = false;
    bool icache_off = false;
    std::optional<uint32_t> flash_wait_states;
    std::string image;
};

// The board's flash timing with every wait that is not zero (a fetch with
// the cache off or missing it, a data access) taken as `wait_states`: how
// the figures move with a wait-state count no document here confirms.
void set_flash_wait_states(MemoryTiming& timing, uint32_t wait_states) {
    MemoryTiming::WaitStates w = timing.wait_states();
    // A figure of zero means the access does not wait and stays zero, so only the accesses that
    // already cost something move. Figures of 2, 0, 3 and 2 with wait_states 5 become 5, 0, 5 and
    // 5.
    for (uint32_t* figure : {&w.fetch, &w.cache_hit, &w.cache_miss, &w.data})
        if (*figure) *figure = wait_states;
    timing.set_wait_states(w);
}

// A call of a watched function waiting for its return: the instruction
// after the call, on the same stack.
struct PendingReturn {
    // The stack pointer is part of the match because two threads, or two depths of a recursion,
    // can wait for the same return address at once; only their stacks differ.
    uint32_t pc, sp;
    const std::string* name;
};

// Turns the core's callbacks into timeline lines. An exception callback only sets flags; the next
// instruction() prints them, so the line carries the cycle at which that first instruction begins.
// Memory accesses are printed straight from their callback. The callbacks hold this object's
// address, so it must stay in place and outlive the run once attach() has been called.
class Probe {
public:
    // With more than one image, the first is the first stage.
    Probe(const Options& opt, const std::vector<Image>& images, std::FILE* timeline, std::FILE* cycle_trace)
        : out_(timeline), cycle_trace_(cycle_trace), masked_(opt.masked) {
        // With a single image the list stays empty, in_first_stage() is false for every pc, and an
        // exception's entry and handler lines come from the same instruction.
        if (images.size() > 1)
            for (const Segment& s : images.front().segments) first_stage_.push_back({s.addr, uint32_t(s.bytes.size())});
        const Image& image = images.back();
        // Names are looked up in the last image only, so a function of the first stage cannot be
        // watched. Where two given names share an address, the later one replaces the earlier in
        // the map and labels the lines.
        for (const std::string& name : opt.calls) calls_[address_of(image, name)] = name;
        for (const std::string& name : opt.returns) returns_[address_of(image, name)] = name;
        accesses_.insert(opt.accesses.begin(), opt.accesses.end());
    }

    // Assigns the callbacks outright, replacing what was set before; whatever wraps one of them,
    // as run() does for the cache, has to be installed afterwards.
    void attach(Cpu& cpu) {
        cpu.on_instruction = [this](const Cpu& c) { instruction(c); };
        cpu.on_exception = [this, &cpu](const char* what, unsigned number, uint32_t) {
            const std::string_view kind = what;
            if (kind == "return") {
                // A return that leaves the core in handler mode goes back to a preempted handler,
                // not to a thread, and gives no resume line.
                if (!cpu.handler_mode()) resume_pending_ = true;
            } else {
                entered_ = number;
                // The pointer is kept until the next instruction, so the string passed in must
                // outlive the callback.
                entered_how_ = what;
                forwarding_ = true;
            }
        };
        cpu.on_memory = [this, &cpu](bool write, unsigned, uint32_t addr, uint32_t value) {
            // Compares the reported address exactly and ignores the size: with 0x20000002 watched,
            // a word access reported at 0x20000000 gives no line.
            if (accesses_.count(addr))
                fmt::print(out_, "{} {} {:#010x} {:#x}\n", cpu.cycles(), write ? "write" : "read", addr, value);
        };
    }

private:
    static uint32_t address_of(const Image& image, const std::string& name) {
        // The first function symbol with the name wins; data symbols of the same name are passed
        // over. A name that is not found throws, which run() reports as a bad command line before
        // anything executes.
        for (const Symbol& s : image.symbols)
            if (s.function && s.name == name) return s.addr;
        throw std::runtime_error(fmt::format("{}: no function '{}'", image.path, name));
    }

    bool in_first_stage(uint32_t pc) const {
        // One unsigned comparison checks both ends. With base 0x1000 and size 0x200, pc 0x11FF
        // gives 0x1FF and is inside; pc 0x0FFE wraps to 0xFFFFFFFE and is outside.
        for (const auto& [base, size] : first_stage_)
            if (pc - base < size) return true;
        return false;
    }

    // Runs before each instruction executes, with r15 at its address. Several events can fall on
    // one instruction; their lines then share a cycle and keep the order of the blocks below:
    // entry, handler, resume, masked, return, call.
    void instruction(const Cpu& c) {
        const uint64_t now = c.cycles();
        const uint32_t pc = c.r[15];
        if (cycle_trace_) fmt::print(cycle_trace_, "{} {:08x}\n", now, pc);
        if (entered_) {
            fmt::print(out_, "{} {} {}\n", now, entered_how_, entered_);
            entered_ = 0;
        }
        // Stays armed through the first stage's instructions and fires at the first one outside
        // it, so the distance from the entry line to the handler line is the cost of forwarding.
        if (forwarding_ && !in_first_stage(pc)) {
            fmt::print(out_, "{} handler {}\n", now, c.ipsr());
            forwarding_ = false;
        }
        if (resume_pending_) {
            fmt::print(out_, "{} resume {:#010x}\n", now, c.r[13]);
            resume_pending_ = false;
        }
        if (masked_) {
            const bool primask = c.mrs(kSysmPrimask) & 1;
            // Printed only on a change. primask_ starts false, as PRIMASK is clear at reset, so
            // the first line is a 1.
            if (primask != primask_) fmt::print(out_, "{} masked {}\n", now, primask ? 1 : 0);
            primask_ = primask;
        }
        // Looked up before the pushes below, so an entry made at this instruction cannot match it.
        // The stack pointer recorded at a function's entry is the one its caller has again after
        // the return, which is why equality is enough.
        for (size_t i = 0; i < pending_.size(); ++i)
            if (pending_[i].pc == pc && pending_[i].sp == c.r[13]) {
                fmt::print(out_, "{} return {} {:#010x}\n", now, *pending_[i].name, c.r[13]);
                pending_.erase(pending_.begin() + long(i));
                break;
            }
        if (auto it = calls_.find(pc); it != calls_.end())
            fmt::print(out_, "{} call {} {:#010x}\n", now, it->second, c.r[13]);
        // At the first instruction the prologue has not run: r14 still holds the return address
        // and r13 the caller's stack pointer. Bit 0 of r14 is the Thumb flag, not part of the
        // address, so 0x1235 waits for pc 0x1234. The name's pointer stays valid because returns_
        // does not change after construction.
        if (auto it = returns_.find(pc); it != returns_.end())
            pending_.push_back({c.r[14] & ~1u, c.r[13], &it->second});
    }

    static constexpr unsigned kSysmPrimask = 16;  // MRS's SYSm for PRIMASK (ARMv7-M)

    std::FILE* out_;
    std::FILE* cycle_trace_;
    bool masked_, primask_ = false;
    std::vector<std::pair<uint32_t, uint32_t>> first_stage_;
    std::unordered_map<uint32_t, std::string> calls_, returns_;
    std::unordered_set<uint32_t> accesses_;
    std::vector<PendingReturn> pending_;
    // Zero means no entry is waiting to be printed; exception numbers start at 1.
    unsigned entered_ = 0;
    const char* entered_how_ = "";  // "entry" or "tailchain"
    bool forwarding_ = false, resume_pending_ = false;
};

// Sets up in a fixed order: images, output files, machine, callbacks, load, then the cache and
// wait-state changes, and only then the run. Each failure on the way returns its own exit status;
// otherwise the machine's result gives it.
int run(const Options& opt) {
    std::vector<Image> images;
    try {
        // Read before the output files are opened, since opening them for writing empties them: an
        // unreadable image leaves an earlier timeline intact.
        if (opt.machine != "mps2-an386") images.push_back(read_image(opt.first_stage));
        images.push_back(read_image(opt.image));
    } catch (const LoadError& e) {
        fmt::print(stderr, "bench_probe: {}\n", e.what());
        return exit_status::kBadImage;
    }
    std::FILE* timeline = std::fopen(opt.timeline.c_str(), "w");
    std::FILE* cycle_trace = opt.cycle_trace.empty() ? nullptr : std::fopen(opt.cycle_trace.c_str(), "w");
    // A null cycle_trace is an error only when a path was given; otherwise it means no trace, and
    // instruction() tests for it.
    if (!timeline || (!opt.cycle_trace.empty() && !cycle_trace)) {
        fmt::print(stderr, "bench_probe: cannot write the timeline or the cycle trace\n");
        return exit_status::kBadCommandLine;
    }

    std::unique_ptr<Machine> machine;
    if (opt.machine == "mps2-an386") {
        machine = std::make_unique<Mps2An386>(MachineOptions{});
    } else {
        Nrf52dk::Options board_options;
        board_options.console.input_script = opt.input_script;
        // The press lasts from cycle N to N plus 1 ms of core cycles; at the nRF52's 64 MHz, N =
        // 1000 ends at 65000.
        if (opt.press_cycle)
            board_options.presses.push_back({0, *opt.press_cycle, *opt.press_cycle + kCoreClock.cycles_from_ms(1)});
        try {
            // The result is dereferenced at once, so each DK name that main accepts for --machine
            // must be one find_board_type knows.
            machine = find_board_type(opt.machine)->make(MachineOptions{}, board_options);
        } catch (const BoardOptionError& e) {
            fmt::print(stderr, "bench_probe: {}\n", e.what());
            return exit_status::kBadCommandLine;
        }
    }
    std::optional<Probe> probe;
    try {
        probe.emplace(opt, images, timeline, cycle_trace);
    } catch (const std::runtime_error& e) {
        fmt::print(stderr, "bench_probe: {}\n", e.what());
        return exit_status::kBadCommandLine;
    }
    probe->attach(machine->cpu());
    std::optional<StackUsage> stack_usage;
    if (opt.stack_usage) {
        stack_usage.emplace(images);
        stack_usage->attach(machine->cpu());
    }

    machine->load(images);
    if (opt.icache && !machine->bus().write(kIcachecnf, 4, Nvmc::kCacheEn)) {
        fmt::print(stderr, "bench_probe: NVMC's ICACHECNF is not writable on this board\n");
        return exit_status::kBadCommandLine;
    }
    // The image turns the cache on at start-up; held off, its write is undone
    // at once, so every fetch from flash pays its wait states as at reset.
    if (opt.icache_off) {
        Cpu& cpu = machine->cpu();
        // Keeps the callback already installed and calls it first, so the image's own write still
        // reaches the timeline when ICACHECNF is watched.
        cpu.on_memory = [recorded = cpu.on_memory, &bus = machine->bus()](bool write, unsigned size, uint32_t addr,
                                                                          uint32_t value) {
            if (recorded) recorded(write, size, addr, value);
            // Clears only the enable bit and leaves the rest of the value as written. The
            // corrective write lacks that bit, so it could not meet this condition itself.
            if (write && addr == kIcachecnf && (value & Nvmc::kCacheEn))
                (void)bus.write(addr, 4, value & ~Nvmc::kCacheEn);
        };
    }
    if (opt.flash_wait_states) {
        MemoryTiming* board_timing = machine->cpu().memory_timing();
        if (!board_timing) {
            fmt::print(stderr, "bench_probe: this board's memory has no wait states to change\n");
            return exit_status::kBadCommandLine;
        }
        set_flash_wait_states(*board_timing, *opt.flash_wait_states);
        machine->cpu().set_memory_timing(board_timing);  // the core reads the figures anew
    }
    RunLimits limits;
    limits.max_cycles = opt.max_cycles;
    RunResult result = machine->run(limits);
    // Closed before the summary, so the timeline is complete on disk or on standard output by
    // then; the summary goes to stderr to stay out of a timeline on standard output.
    std::fclose(timeline);
    if (cycle_trace) std::fclose(cycle_trace);
    std::fflush(stdout);
    fmt::print(stderr, "bench_probe: {}\n", result.reason);
    if (stack_usage) fmt::print(stderr, "{}", stack_usage->report());
    return result.status;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    CLI::App app{"bench_probe: cycle counts at named points of a run on the emulated nRF52 DK", "bench_probe"};
    app.add_option("--machine", opt.machine, "The emulated board, as nrf52sim names it")
        ->check(CLI::IsMember({"nrf52dk", "nrf52840dk", "mps2-an386"}))
        ->capture_default_str();
    app.add_option("--first-stage", opt.first_stage, "The first stage, loaded before the image (the DKs only)")
        ->capture_default_str();
    app.add_option("--input-script", opt.input_script, "Timed console input, as nrf52sim takes it");
    app.add_option("--press-cycle", opt.press_cycle, "Press button 1 at cycle N, for 1 ms");
    app.add_option("--max-cycles", opt.max_cycles, "Stop after N modelled cycles")->check(CLI::PositiveNumber);
    app.add_option("--call", opt.calls, "Record '<cycle> call NAME SP' at the first instruction of function NAME");
    app.add_option("--return", opt.returns,
                   "Record '<cycle> return NAME SP' at the first instruction after each return from NAME");
    app.add_option("--access", opt.accesses,
                   "Record '<cycle> read|write ADDR VALUE' for each instruction's access to ADDR");
    app.add_option("--timeline", opt.timeline, "Write the timeline to FILE (default: standard output)");
    app.add_option("--cycle-trace", opt.cycle_trace, "Write '<cycle> <pc>' before every instruction to FILE");
    app.add_flag("--stack-usage", opt.stack_usage, "Print each stack object's deepest use at exit");
    app.add_flag("--masked", opt.masked,
                 "Record '<cycle> masked 1' or '0' before the instruction after each change of PRIMASK");
    CLI::Option* icache = app.add_flag("--icache", opt.icache,
                                       "Run with the flash's instruction cache on from reset "
                                       "(NVMC.ICACHECNF.CACHEEN), for an image that does not enable it");
    app.add_flag("--icache-off", opt.icache_off,
                 "Keep the flash's instruction cache off: the image's writes that enable it are undone")
        ->excludes(icache);
    app.add_option("--flash-wait-states", opt.flash_wait_states,
                   "Take every flash access that waits (a fetch with the cache off or missing it, a data "
                   "access) as waiting N cycles, for the figures' sensitivity to the wait states");
    app.add_option("image", opt.image, "The ELF image")->required();
    // Describes the lines Probe::instruction prints; a change to a format there has to be made
    // here and in the script that reads the timelines.
    app.footer(
        "Timeline lines also record '<cycle> entry N' or '<cycle> tailchain N' (the first\n"
        "instruction of exception N, in the first stage), '<cycle> handler N' (the first\n"
        "instruction of the image's handler) and '<cycle> resume SP' (the first instruction\n"
        "after an exception return to Thread mode). Call, return and resume lines end with\n"
        "the stack pointer, which tells threads apart.");
    // Returns from main itself on a parse error or --help, so run() sees only options that passed
    // the checks above.
    CLI11_PARSE(app, argc, argv);
    return run(opt);
}
