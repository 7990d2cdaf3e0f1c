// RNG: one byte per START..VALRDY, from a generator seeded by the board's
// environment (--seed), so that a run gives the same bytes each time. The
// bias correction (CONFIG.DERCEN) only slows the rate here: the model's
// bytes are uniform either way. The research notes give no RNG timing
// (storage-buses-facts.md, gaps): the byte times below are this model's
// choice, the corrected one the slower as on the chip.
#include "nrf52/rng.h"

#include "nrf52/core_clock.h"
#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <fmt/core.h>

namespace sim {

namespace {

constexpr uint32_t kTasksStart = 0x000, kTasksStop = 0x004, kShorts = 0x200, kConfig = 0x504, kValue = 0x508;
constexpr unsigned kValRdy = 0;
constexpr uint32_t kShortsValRdyStop = 1u << 0, kConfigDercen = 1u << 0;
constexpr uint64_t kRawByteCycles = kCoreClock.cycles_from_us(30);
constexpr uint64_t kCorrectedByteCycles = kCoreClock.cycles_from_us(120);

constexpr Short kShortcuts[] = {{"VALRDY_STOP", 0, 0x100, kTasksStop}};
constexpr Field kConfigFields[] = {{"DERCEN", 0, 1, "Bias correction"}};

using enum Access;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = kTasksStart, .name = "TASKS_START", .access = Task, .description = "Start generating bytes"},
    {.offset = kTasksStop, .name = "TASKS_STOP", .access = Task, .description = "Stop generating bytes"},
    {.offset = 0x100, .name = "EVENTS_VALRDY", .access = Event, .description = "A new byte is in VALUE"},
    {.offset = kShorts, .name = "SHORTS", .access = ReadWrite, .write_mask = kShortsValRdyStop,
     .description = "Shortcuts between events and tasks", .shorts = kShortcuts},
    intenset(),
    intenclr(),
    {.offset = kConfig, .name = "CONFIG", .access = ReadWrite, .write_mask = kConfigDercen,
     .description = "Configuration", .fields = kConfigFields},
    {.offset = kValue, .name = "VALUE", .access = ReadOnly, .description = "The last byte generated"},
};
// clang-format on

class Rng : public Peripheral {
public:
    explicit Rng(const ModelContext& context)
        : Peripheral(context, kRegisters), seed_(context.environment.seed), state_(seed_), next_byte_(context.events) {}

    bool busy() const override { return next_byte_.pending(); }

private:
    void on_task(uint32_t offset) override {
        if (offset == kTasksStop) return next_byte_.cancel();
        if (!next_byte_.pending()) schedule();
    }
    void reset_state() override {
        next_byte_.cancel();
        state_ = seed_;
        bytes_ = 0;
    }
    void dump_state(std::string& out) const override {
        out += fmt::format("  {}  {} bytes generated\n", next_byte_.pending() ? "running" : "stopped", bytes_);
    }

    void schedule() {
        next_byte_.schedule_in(reg(kConfig) & kConfigDercen ? kCorrectedByteCycles : kRawByteCycles, [this] {
            store(kValue, next() & 0xFF);
            ++bytes_;
            schedule();  // the next byte, unless VALRDY_STOP stops the generator now
            lines().raise(kValRdy);
        });
    }
    // SplitMix64: small, and every seed gives a full-period sequence.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    const uint64_t seed_;
    uint64_t state_, bytes_ = 0;
    ScheduledEvent next_byte_;
};

}  // namespace

const Model kRngModel{"RNG", "Random number generator", kRegisters, make_model<Rng>};

}  // namespace sim
