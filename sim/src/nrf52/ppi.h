// PPI: twenty programmable channels and twelve fixed ones, each wiring one
// event register's address to one task register's address and, with FORK,
// a second one; channel groups enable and disable sets of channels by
// task. Every peripheral publishes its events here (EventRouter); a task is
// a write of 1 to its register, as the interconnect performs it.
//
// Timing (research/radio-facts.md, PPI): channel signals are synchronised to
// the 16 MHz clock, so an event reaches its tasks at the next 16 MHz edge
// after it (one 16 MHz period after an event on an edge, less for one
// between edges); shorts inside a peripheral are not delayed. Channels are
// taken as enabled or not at the moment of the event.
#pragma once

#include "nrf52/event_router.h"
#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <cstdint>
#include <deque>

namespace sim {

extern const Model kPpiModel;

class Ppi : public Peripheral, public EventRouter {
public:
    static constexpr unsigned kChannels = 32, kProgrammable = 20, kGroups = 6;
    static constexpr uint32_t kChen = 0x500, kCh0Eep = 0x510, kChg0 = 0x800, kFork0 = 0x910;

    explicit Ppi(const ModelContext& context);

    void event(uint32_t address) override;
    bool busy() const override { return next_.pending(); }
    // Tasks are writes of 1 to their registers on this bus.
    void attach_bus(Bus& bus) override { bus_ = &bus; }

private:
    void on_task(uint32_t offset) override;
    void reset_state() override;
    void dump_state(std::string& out) const override;

    uint32_t eep(unsigned channel) const;
    uint32_t tep(unsigned channel) const;
    void run_due();

    struct Pending {
        uint64_t cycle;
        uint32_t task;
    };
    EventQueue& events_;
    Bus* bus_ = nullptr;
    std::deque<Pending> pending_;  // in time order: every event waits the same rule
    ScheduledEvent next_;
    uint64_t tasks_run_ = 0;
};

}  // namespace sim
