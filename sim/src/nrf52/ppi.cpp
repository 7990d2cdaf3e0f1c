// The PPI's channels, groups and fixed routes.
#include "nrf52/ppi.h"

#include "bus/bus.h"

#include <fmt/core.h>

namespace sim {

namespace {

constexpr uint64_t kSyncCycles = 4;  // one period of 16 MHz in 64 MHz core cycles

// Channels 20-31 (research/radio-facts.md, PPI): the RADIO, TIMER0 and RTC0
// addresses are the research notes'; AAR and CCM (0x4000F000, sharing the
// slot) start at offsets 0 and 4 in the chip's register map.
struct FixedRoute {
    // Full bus addresses, not slot offsets: eep is compared with the address event() receives, and
    // tep is the address run_due() writes to.
    uint32_t eep, tep;
};
constexpr uint32_t kRadio = 0x40001000, kTimer0 = 0x40008000, kRtc0 = 0x4000B000, kCcmAar = 0x4000F000;
// Row i is channel kProgrammable + i, so the order matters. Row 7, for instance, is channel 27: an
// event at 0x4000110C leads to a write at 0x40008048.
constexpr FixedRoute kFixed[] = {
    {kTimer0 + 0x140, kRadio + 0x000}, {kTimer0 + 0x140, kRadio + 0x004}, {kTimer0 + 0x144, kRadio + 0x010},
    {kRadio + 0x128, kCcmAar + 0x000}, {kRadio + 0x100, kCcmAar + 0x000}, {kRadio + 0x104, kCcmAar + 0x004},
    {kRadio + 0x104, kTimer0 + 0x044}, {kRadio + 0x10C, kTimer0 + 0x048}, {kRtc0 + 0x140, kRadio + 0x000},
    {kRtc0 + 0x140, kRadio + 0x004},   {kRtc0 + 0x140, kTimer0 + 0x00C},  {kRtc0 + 0x140, kTimer0 + 0x000},
};
// eep() and tep() index the table with channel - kProgrammable and no bounds check, so it needs
// exactly one row for each fixed channel.
static_assert(std::size(kFixed) == Ppi::kChannels - Ppi::kProgrammable);

using enum Access;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = 0x000, .name = "TASKS_CHG[0].EN", .access = Task, .description = "Enable channel group 0"},
    {.offset = 0x004, .name = "TASKS_CHG[0].DIS", .access = Task, .description = "Disable channel group 0"},
    {.offset = 0x008, .name = "TASKS_CHG[1].EN", .access = Task, .description = "Enable channel group 1"},
    {.offset = 0x00C, .name = "TASKS_CHG[1].DIS", .access = Task, .description = "Disable channel group 1"},
    {.offset = 0x010, .name = "TASKS_CHG[2].EN", .access = Task, .description = "Enable channel group 2"},
    {.offset = 0x014, .name = "TASKS_CHG[2].DIS", .access = Task, .description = "Disable channel group 2"},
    {.offset = 0x018, .name = "TASKS_CHG[3].EN", .access = Task, .description = "Enable channel group 3"},
    {.offset = 0x01C, .name = "TASKS_CHG[3].DIS", .access = Task, .description = "Disable channel group 3"},
    {.offset = 0x020, .name = "TASKS_CHG[4].EN", .access = Task, .description = "Enable channel group 4"},
    {.offset = 0x024, .name = "TASKS_CHG[4].DIS", .access = Task, .description = "Disable channel group 4"},
    {.offset = 0x028, .name = "TASKS_CHG[5].EN", .access = Task, .description = "Enable channel group 5"},
    {.offset = 0x02C, .name = "TASKS_CHG[5].DIS", .access = Task, .description = "Disable channel group 5"},
    {.offset = Ppi::kChen, .name = "CHEN", .access = ReadWrite, .description = "Bit n enables channel n"},
    {.offset = 0x504, .name = "CHENSET", .access = Set, .description = "Enable channels", .target = Ppi::kChen},
    {.offset = 0x508, .name = "CHENCLR", .access = Clear, .description = "Disable channels", .target = Ppi::kChen},
    {.offset = 0x510, .name = "CH[0].EEP", .access = ReadWrite, .description = "Event of channel 0"},
    {.offset = 0x514, .name = "CH[0].TEP", .access = ReadWrite, .description = "Task of channel 0"},
    {.offset = 0x518, .name = "CH[1].EEP", .access = ReadWrite, .description = "Event of channel 1"},
    {.offset = 0x51C, .name = "CH[1].TEP", .access = ReadWrite, .description = "Task of channel 1"},
    {.offset = 0x520, .name = "CH[2].EEP", .access = ReadWrite, .description = "Event of channel 2"},
    {.offset = 0x524, .name = "CH[2].TEP", .access = ReadWrite, .description = "Task of channel 2"},
    {.offset = 0x528, .name = "CH[3].EEP", .access = ReadWrite, .description = "Event of channel 3"},
    {.offset = 0x52C, .name = "CH[3].TEP", .access = ReadWrite, .description = "Task of channel 3"},
    {.offset = 0x530, .name = "CH[4].EEP", .access = ReadWrite, .description = "Event of channel 4"},
    {.offset = 0x534, .name = "CH[4].TEP", .access = ReadWrite, .description = "Task of channel 4"},
    {.offset = 0x538, .name = "CH[5].EEP", .access = ReadWrite, .description = "Event of channel 5"},
    {.offset = 0x53C, .name = "CH[5].TEP", .access = ReadWrite, .description = "Task of channel 5"},
    {.offset = 0x540, .name = "CH[6].EEP", .access = ReadWrite, .description = "Event of channel 6"},
    {.offset = 0x544, .name = "CH[6].TEP", .access = ReadWrite, .description = "Task of channel 6"},
    {.offset = 0x548, .name = "CH[7].EEP", .access = ReadWrite, .description = "Event of channel 7"},
    {.offset = 0x54C, .name = "CH[7].TEP", .access = ReadWrite, .description = "Task of channel 7"},
    {.offset = 0x550, .name = "CH[8].EEP", .access = ReadWrite, .description = "Event of channel 8"},
    {.offset = 0x554, .name = "CH[8].TEP", .access = ReadWrite, .description = "Task of channel 8"},
    {.offset = 0x558, .name = "CH[9].EEP", .access = ReadWrite, .description = "Event of channel 9"},
    {.offset = 0x55C, .name = "CH[9].TEP", .access = ReadWrite, .description = "Task of channel 9"},
    {.offset = 0x560, .name = "CH[10].EEP", .access = ReadWrite, .description = "Event of channel 10"},
    {.offset = 0x564, .name = "CH[10].TEP", .access = ReadWrite, .description = "Task of channel 10"},
    {.offset = 0x568, .name = "CH[11].EEP", .access = ReadWrite, .description = "Event of channel 11"},
    {.offset = 0x56C, .name = "CH[11].TEP", .access = ReadWrite, .description = "Task of channel 11"},
    {.offset = 0x570, .name = "CH[12].EEP", .access = ReadWrite, .description = "Event of channel 12"},
    {.offset = 0x574, .name = "CH[12].TEP", .access = ReadWrite, .description = "Task of channel 12"},
    {.offset = 0x578, .name = "CH[13].EEP", .access = ReadWrite, .description = "Event of channel 13"},
    {.offset = 0x57C, .name = "CH[13].TEP", .access = ReadWrite, .description = "Task of channel 13"},
    {.offset = 0x580, .name = "CH[14].EEP", .access = ReadWrite, .description = "Event of channel 14"},
    {.offset = 0x584, .name = "CH[14].TEP", .access = ReadWrite, .description = "Task of channel 14"},
    {.offset = 0x588, .name = "CH[15].EEP", .access = ReadWrite, .description = "Event of channel 15"},
    {.offset = 0x58C, .name = "CH[15].TEP", .access = ReadWrite, .description = "Task of channel 15"},
    {.offset = 0x590, .name = "CH[16].EEP", .access = ReadWrite, .description = "Event of channel 16"},
    {.offset = 0x594, .name = "CH[16].TEP", .access = ReadWrite, .description = "Task of channel 16"},
    {.offset = 0x598, .name = "CH[17].EEP", .access = ReadWrite, .description = "Event of channel 17"},
    {.offset = 0x59C, .name = "CH[17].TEP", .access = ReadWrite, .description = "Task of channel 17"},
    {.offset = 0x5A0, .name = "CH[18].EEP", .access = ReadWrite, .description = "Event of channel 18"},
    {.offset = 0x5A4, .name = "CH[18].TEP", .access = ReadWrite, .description = "Task of channel 18"},
    {.offset = 0x5A8, .name = "CH[19].EEP", .access = ReadWrite, .description = "Event of channel 19"},
    {.offset = 0x5AC, .name = "CH[19].TEP", .access = ReadWrite, .description = "Task of channel 19"},
    {.offset = Ppi::kChg0, .name = "CHG", .access = ReadWrite, .count = Ppi::kGroups,
     .description = "Bit m: channel m is in group n"},
    {.offset = Ppi::kFork0, .name = "FORK.TEP", .access = ReadWrite, .count = Ppi::kChannels,
     .description = "Second task of channel n (0: none)"},
};
// clang-format on

}  // namespace

// The table has no Event rows, so the base class creates no event lines and the PPI needs no
// interrupt line. CHEN, the endpoints, the groups and the forks are plain stored words, which
// event() looks up afresh each time, so a firmware change counts from the next event on.
const Model kPpiModel{"PPI", "Programmable peripheral interconnect", kRegisters, make_model<Ppi>};

Ppi::Ppi(const ModelContext& context)
    : Peripheral(context, kRegisters), events_(context.events), next_(context.events) {}

// Each programmable channel takes 8 bytes, the event address first and the task address 4 bytes
// later. Channel 3 is therefore read 24 bytes after channel 0, while channel 20 comes from row 0
// of the fixed table.
uint32_t Ppi::eep(unsigned channel) const {
    return channel < kProgrammable ? reg(kCh0Eep + 8 * channel) : kFixed[channel - kProgrammable].eep;
}

uint32_t Ppi::tep(unsigned channel) const {
    return channel < kProgrammable ? reg(kCh0Eep + 8 * channel + 4) : kFixed[channel - kProgrammable].tep;
}

// Reached from Peripheral::raised() through the router, with the event register's full address.
// Matching tasks are queued rather than run here, so whether a channel is enabled is decided now:
// disabling it before the due cycle does not withdraw a task already queued.
void Ppi::event(uint32_t address) {
    const uint32_t enabled = reg(kChen);
    if (enabled == 0) return;
    // Rounds up to the next multiple of 4, strictly after now: cycles 8, 9 and 11 all give 12, and
    // 12 gives 16. The delay is thus 1 to 4 cycles and never zero.
    const uint64_t due = (events_.now() / kSyncCycles + 1) * kSyncCycles;
    for (unsigned channel = 0; channel < kChannels; ++channel) {
        // The match is exact, so EEP must hold the event register's own address. The scan does not
        // stop at a match, because several channels may listen to one event; their tasks are
        // queued in channel order.
        if (!((enabled >> channel) & 1) || eep(channel) != address) continue;
        // The channel's own task goes ahead of its fork. Fixed channels have a fork register too,
        // so firmware can add a second task to them although their first cannot be changed.
        for (uint32_t task : {tep(channel), reg(kFork0 + 4 * channel)})
            if (task != 0) pending_.push_back({due, task});
    }
    // Due cycles are appended in the order events happen, so the front is the earliest and a
    // single timer serves the whole queue. If the timer is already pending it was set for an entry
    // at least as early.
    if (!pending_.empty() && !next_.pending()) next_.schedule_at(pending_.front().cycle, [this] { run_due(); });
}

void Ppi::run_due() {
    // A task may raise events that queue more tasks, later than these.
    while (!pending_.empty() && pending_.front().cycle <= events_.now()) {
        // The task is copied and its entry removed before the bus write, because that write can
        // come back into event() and append to pending_ while this loop is still running.
        const uint32_t task = pending_.front().task;
        pending_.pop_front();
        // Counts tasks taken off the queue, whether or not a bus is attached or anything answers
        // at the address.
        ++tasks_run_;
        // A task that nothing decodes is lost.
        if (bus_) (void)bus_->write(task, 4, 1);
    }
    // The loop stopped at a task that is not due yet, so the timer is set again for it. For
    // example, a task run at cycle 12 that raises a routed event queues its follower for cycle 16.
    if (!pending_.empty()) next_.schedule_at(pending_.front().cycle, [this] { run_due(); });
}

// TASKS_CHG[n].EN at 8n, .DIS at 8n + 4.
void Ppi::on_task(uint32_t offset) {
    // Offset 0x014 gives group 0x014 / 8 = 2 with remainder 4, so it disables the channels of
    // group 2. The base class passes on only offsets the table lists as tasks, which keeps the
    // group within 0 to 5.
    const uint32_t group = reg(kChg0 + 4 * (offset / 8));
    // Only the group's bits change; other channels keep their state. A PPI channel can itself
    // target these tasks, since run_due() writes 1 to them over the bus as firmware would.
    store(kChen, offset % 8 == 0 ? reg(kChen) | group : reg(kChen) & ~group);
}

// Runs after the base class has reset the registers. The timer is cancelled along with the queue,
// so no task triggered before the reset is delivered after it. The attached bus is kept.
void Ppi::reset_state() {
    next_.cancel();
    pending_.clear();
    tasks_run_ = 0;
}

void Ppi::dump_state(std::string& out) const {
    // Pending counts tasks, not events: one event on a channel with a fork adds two.
    out += fmt::format("  {} tasks run, {} pending\n", tasks_run_, pending_.size());
}

}  // namespace sim
