// nrf52powercut: cuts the power of the emulated board before, during and
// after every flash word write and page erase of a workload, boots the board
// again on the flash each cut leaves, and checks what its store holds.
//
// A reference run records the cycles of every flash operation and the
// workload's steps, which it announces on the console. Then the board runs
// from reset once more; that process is the snapshot. It stops shortly
// before each cut point, and a forked child (a copy-on-write copy of the
// whole board) runs on to the cut, reads how many steps had returned
// (powercut_completed, in RAM), moves the flash to a fresh board with the
// check requested (UICR CUSTOMER[0] written) and boots it. The check passes
// when the mount succeeds, every key has the value the completed steps give
// it (the key of the step under way may have its old or its new one), and
// the store takes a new write. Where that boot's mount repairs the flash,
// each of its writes and erases is cut too (during and after), and the
// check boots once more. A failure names the cut point and the command
// that replays it.
#include "../sweep/forked_runs.h"

#include "host/loader.h"
#include "machine/exit_status.h"
#include "machine/nrf52dk.h"
#include "nrf52/core_clock.h"
#include "nrf52/nvmc.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using sim::Nrf52dk;
using sweep::Capture;

struct Options {
    std::string elf;
    std::string first_stage = TARN_DEFAULT_FIRST_STAGE;
    unsigned jobs = 4;
    unsigned stride = 1;
    std::string only;  // OP:PHASE
    uint64_t max_cycles = 64'000'000ull * 20;
};

enum class Phase : uint8_t { Before, During, After };
constexpr const char* kPhaseNames[] = {"before", "during", "after"};

struct Operation {
    uint64_t start, end;
};

struct CutPoint {
    size_t op;
    Phase phase;
    uint64_t cycle;
    std::string name() const { return fmt::format("{}:{}", op, kPhaseNames[int(phase)]); }
};

// A step of the workload: a key set to a value, or deleted.
struct Step {
    std::string key;
    std::optional<std::string> value;
};

// The check lists a value by its length and FNV-1a hash.
std::string digest(const std::string& value) {
    uint32_t h = 2166136261u;
    for (unsigned char c : value) h = (h ^ c) * 16777619u;
    return fmt::format("{} {:08x}", value.size(), h);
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

std::unique_ptr<Nrf52dk> make_board(const Options& opt, const sim::Image& image) {
    Nrf52dk::Options board_options;
    board_options.console.input_file = "/dev/null";
    auto board = std::make_unique<Nrf52dk>(sim::MachineOptions{}, board_options);
    board->load({sim::read_image(opt.first_stage), image});
    return board;
}

// The reference run: the flash operations and the workload's steps.
void reference_run(const Options& opt, const sim::Image& image, std::vector<Operation>& ops, std::vector<Step>& steps) {
    auto board = make_board(opt, image);
    board->flash().on_operation = [&ops](uint64_t start, uint64_t end) { ops.push_back({start, end}); };
    std::string console;
    {
        Capture capture;
        const sim::RunResult result = board->run({opt.max_cycles, std::nullopt});
        console = capture.text();
        if (result.status != sim::exit_status::kClean || console.find("workload done\n") == std::string::npos)
            throw std::runtime_error(fmt::format("the workload did not finish ({}):\n{}", result.reason, console));
    }
    static const std::regex step_line(R"(^step (\d+) (set|del) (\S+)(?: (\S*))?$)");
    std::istringstream lines(console);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, step_line)) continue;
        if (std::stoul(m[1]) != steps.size()) throw std::runtime_error("steps out of order: " + line);
        steps.push_back({m[3], m[2] == "set" ? std::optional<std::string>(m[4]) : std::nullopt});
    }
}

// The keys' values once `done` steps have returned.
std::map<std::string, std::string> after_steps(const std::vector<Step>& steps, size_t done) {
    std::map<std::string, std::string> keys;
    for (size_t i = 0; i < done && i < steps.size(); ++i) {
        if (steps[i].value)
            keys[steps[i].key] = digest(*steps[i].value);
        else
            keys.erase(steps[i].key);
    }
    return keys;
}

std::string describe(const std::map<std::string, std::string>& keys) {
    std::string out;
    for (const auto& [key, value] : keys) out += fmt::format(" {}=({})", key, value);
    return out.empty() ? " (none)" : out;
}

// The flash and UICR a cut left, moved to the next board.
struct FlashState {
    std::vector<uint8_t> flash, uicr;
};

FlashState flash_state(Nrf52dk& board) {
    const sim::FlashArray::Region &flash = board.flash().flash(), &uicr = board.flash().uicr();
    return {{flash.data, flash.data + flash.size}, {uicr.data, uicr.data + uicr.size}};
}

// A board on `state` with the check requested (UICR CUSTOMER[0] written).
std::unique_ptr<Nrf52dk> check_board(const Options& opt, const sim::Image& image, const FlashState& state) {
    auto board = make_board(opt, image);
    std::memcpy(board->flash().flash().data, state.flash.data(), state.flash.size());
    std::memcpy(board->flash().uicr().data, state.uicr.data(), state.uicr.size());
    std::memset(board->flash().uicr().data + 0x80, 0, 4);
    board->reset();
    return board;
}

// Runs `board` with a power cut at `cycle`; empty when the cut ended the run.
std::string run_to_cut(const Options& opt, Nrf52dk& board, uint64_t cycle, const char* what) {
    board.events().schedule_at(cycle, [&board, cycle] { board.cut_power_at(cycle); });
    Capture capture;
    const sim::RunResult result = board.run({opt.max_cycles, std::nullopt});
    return result.status == sim::exit_status::kPowerCut
               ? ""
               : fmt::format("{} ended before the cut: {}", what, result.reason);
}

// The check boot on `state`, once `done` steps had returned. Empty when it
// passes.
std::string check(const Options& opt, const sim::Image& image, const FlashState& state, const std::vector<Step>& steps,
                  uint32_t done, std::string& console) {
    auto board = check_board(opt, image, state);
    sim::RunResult result;
    {
        Capture capture;
        result = board->run({opt.max_cycles, std::nullopt});
        console = capture.text();
    }
    if (result.status != sim::exit_status::kClean) return "the check boot did not end cleanly: " + result.reason;
    static const std::regex mount_line(R"(^mount (-?\d+)$)"), key_line(R"(^key (\S+) (\d+ [0-9a-f]{8})$)");
    std::map<std::string, std::string> found;
    std::optional<int> mounted;
    std::istringstream lines(console);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, mount_line)) mounted = std::stoi(m[1]);
        if (std::regex_match(line, m, key_line)) found[m[1]] = m[2];
    }
    if (!mounted || *mounted < 0) return "the mount failed";
    if (console.find("checked\n") == std::string::npos) return "the store took no new write after the mount";

    // The step under way may have landed or not; everything before it has.
    const auto before = after_steps(steps, done), after = after_steps(steps, done + 1);
    if (found != before && found != after)
        return fmt::format(
            "{} of {} steps had returned; the store holds{}, not{}{}", done, steps.size(), describe(found),
            describe(before),
            before == after ? "" : " (or, with step " + std::to_string(done) + "," + describe(after) + ")");
    return {};
}

// The flash operations of the check boot's mount (its repairs): those
// before kvstore_foreach, which the check calls once mounted.
std::vector<Operation> mount_operations(const Options& opt, const sim::Image& image, const FlashState& state) {
    auto board = check_board(opt, image, state);
    std::vector<Operation> ops;
    board->flash().on_operation = [&ops](uint64_t start, uint64_t end) { ops.push_back({start, end}); };
    const std::set<uint32_t> breakpoints{function_address(image, "kvstore_foreach")};
    sim::DebugRun debug;
    debug.breakpoints = &breakpoints;
    Capture quiet;
    board->run({opt.max_cycles, std::nullopt}, &debug);
    return ops;
}

// From the snapshot, a little before the cut: on to the cut, then the check
// boot; and where that boot's mount repairs the flash, a cut during and after
// each of its operations, and the check boot again. Empty when it passes.
std::string cut_and_check(const Options& opt, const sim::Image& image, Nrf52dk& board, const CutPoint& cut,
                          const std::vector<Step>& steps, std::string& console, unsigned& recovery_cuts) {
    if (std::string problem = run_to_cut(opt, board, cut.cycle, "the workload"); !problem.empty()) return problem;
    uint32_t done = 0;
    if (!board.bus().peek(symbol_address(image, "powercut_completed"), reinterpret_cast<uint8_t*>(&done), 4))
        return "powercut_completed is not in RAM";
    const FlashState state = flash_state(board);
    if (std::string problem = check(opt, image, state, steps, done, console); !problem.empty()) return problem;

    const std::vector<Operation> repairs = mount_operations(opt, image, state);
    for (size_t r = 0; r < repairs.size(); ++r) {
        for (Phase phase : {Phase::During, Phase::After}) {
            const uint64_t at = phase == Phase::During ? (repairs[r].start + repairs[r].end) / 2 : repairs[r].end;
            const std::string where =
                fmt::format("then cut {} the mount's flash operation {}: ", kPhaseNames[int(phase)], r);
            auto again = check_board(opt, image, state);
            if (std::string problem = run_to_cut(opt, *again, at, "the mount"); !problem.empty())
                return where + problem;
            ++recovery_cuts;
            if (std::string problem = check(opt, image, flash_state(*again), steps, done, console); !problem.empty())
                return where + problem;
        }
    }
    return {};
}

std::vector<CutPoint> cut_points(const std::vector<Operation>& ops) {
    std::vector<CutPoint> points;
    for (size_t i = 0; i < ops.size(); ++i) {
        points.push_back({i, Phase::Before, ops[i].start - 1});
        points.push_back({i, Phase::During, ops[i].start + (ops[i].end - ops[i].start) / 2});
        points.push_back({i, Phase::After, ops[i].end});
    }
    return points;
}

int run_sweep(int argc, char** argv, const Options& opt) {
    const sim::Image image = sim::read_image(opt.elf);
    std::vector<Operation> ops;
    std::vector<Step> steps;
    reference_run(opt, image, ops, steps);
    const std::vector<CutPoint> all = cut_points(ops);
    std::vector<CutPoint> points;
    for (size_t i = 0; i < all.size(); ++i)
        if (opt.only.empty() ? i % opt.stride == 0 : all[i].name() == opt.only) points.push_back(all[i]);
    if (points.empty()) {
        fmt::print(stderr, "nrf52powercut: no cut point {} (there are {} flash operations)\n", opt.only, ops.size());
        return 2;
    }

    auto board = make_board(opt, image);
    // Stops a little before `cycle`: a cut inside an operation's stall may
    // find the board past it, which the cut then takes back to `cycle`.
    auto advance_to = [&](uint64_t cycle) {
        constexpr uint64_t kLead = 16;
        if (cycle > kLead && board->cpu().cycles() < cycle - kLead) {
            Capture quiet;
            board->run({cycle - kLead, std::nullopt});
        }
    };
    if (!opt.only.empty()) {
        advance_to(points[0].cycle);
        std::string console;
        unsigned recovery_cuts = 0;
        const std::string problem = cut_and_check(opt, image, *board, points[0], steps, console, recovery_cuts);
        std::fwrite(console.data(), 1, console.size(), stdout);
        fmt::print("cut {}: {}\n", opt.only, problem.empty() ? "passed" : "FAILED: " + problem);
        return problem.empty() ? 0 : 1;
    }

    const auto start = std::chrono::steady_clock::now();
    // Counted by the children, in memory they share with this process.
    auto* recovery_cuts =
        new (mmap(nullptr, sizeof(std::atomic<unsigned>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))
            std::atomic<unsigned>(0);
    sweep::RunPool pool(opt.jobs);
    for (size_t i = 0; i < points.size(); ++i) {
        advance_to(points[i].cycle);
        pool.start(i, [&, i] {
            std::string console;
            unsigned cuts = 0;
            std::string problem = cut_and_check(opt, image, *board, points[i], steps, console, cuts);
            *recovery_cuts += cuts;
            return problem;
        });
    }
    const auto& failures = pool.finish();  // by index in points
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const auto erases = std::count_if(ops.begin(), ops.end(), [](const Operation& op) {
        return op.end - op.start > sim::kCoreClock.cycles_from_us(sim::Nvmc::kWriteUs);
    });
    fmt::print(
        "power cuts: {} flash operations ({} word writes, {} page erases) in {} steps, {} of {} cut points in "
        "{:.2f} s ({:.0f} cut points/s), and {} cuts of the recovery after them\n",
        ops.size(), ops.size() - size_t(erases), erases, steps.size(), points.size(), all.size(), seconds,
        double(points.size()) / seconds, recovery_cuts->load());
    if (failures.empty()) {
        fmt::print("all passed\n");
        return 0;
    }
    const auto& [index, why] = *failures.begin();
    const CutPoint& cut = points[index];
    fmt::print(
        "FAILED at {} of {} cut points; first: cut {} flash operation {} (cycles {}-{}, at {}): {}\nreplay: {}\n",
        failures.size(), points.size(), kPhaseNames[int(cut.phase)], cut.op, ops[cut.op].start, ops[cut.op].end,
        cut.cycle, why, sweep::replay_command(argc, argv, " --only " + cut.name()));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    CLI::App app{
        "nrf52powercut: a power cut before, during and after every flash operation of a workload, "
        "each followed by a boot that checks the store"};
    app.add_option("elf", opt.elf, "the workload's image (tests/powercut/workload)")->required();
    app.add_option("--first-stage", opt.first_stage, "the first stage, loaded before the image");
    app.add_option("--jobs", opt.jobs, "runs at once")->check(CLI::Range(1u, 64u));
    app.add_option("--stride", opt.stride, "take every Nth cut point (a sample)")->check(CLI::Range(1u, 100000u));
    app.add_option("--only", opt.only,
                   "run cut point OP:PHASE alone (before, during or after flash operation OP), "
                   "with the check boot's console output (a replay)");
    app.add_option("--max-cycles", opt.max_cycles, "limit of each run, in board cycles");
    CLI11_PARSE(app, argc, argv);
    try {
        return run_sweep(argc, argv, opt);
    } catch (const std::exception& e) {
        fmt::print(stderr, "nrf52powercut: {}\n", e.what());
        return 2;
    }
}
