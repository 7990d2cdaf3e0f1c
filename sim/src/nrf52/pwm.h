// PWM0-2: four channels played from sequences of compare values that
// EasyDMA reads from RAM, driving the pins PSEL.OUT[n] names on port P0.
#pragma once

#include "nrf52/easy_dma.h"
#include "nrf52/gpio.h"
#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <array>
#include <cstdint>

namespace sim {

extern const Model kPwmModel;

class Pwm : public Peripheral {
public:
    static constexpr unsigned kChannels = 4;

    explicit Pwm(const ModelContext& context);

    // The port whose pins the outputs drive.
    void attach(Gpio& gpio) { gpio_ = &gpio; }
    void attach_bus(Bus& bus) override { dma_.attach(bus); }
    bool busy() const override { return period_end_.pending(); }

private:
    // Where playback is: which sequence, which value, how many periods of it.
    struct Playback {
        bool active = false;  // a sequence is being played (otherwise the last value holds)
        unsigned seq = 0;
        uint32_t step = 0;     // the value (group of compare values) in the sequence
        uint32_t periods = 0;  // periods of this value (or of the end delay) played so far
        bool in_end_delay = false;
        uint32_t loops = 0;  // LOOP rounds completed
    };

    void on_task(uint32_t offset) override;
    void on_write(uint32_t offset, uint32_t value) override;
    void reset_state() override;
    void dump_state(std::string& out) const override;

    void start_sequence(unsigned seq);
    void begin_period();
    void end_period();
    // Past the value playing: the next one, the end delay, or the sequence's end.
    void advance();
    void end_sequence();
    void load_step();
    void plan_edges(uint32_t period_ticks);
    void schedule_edge();
    void drive(unsigned channel, bool level);
    void stop();

    uint32_t tick_cycles() const;
    uint32_t values_per_step() const;
    bool up_and_down() const;

    Gpio* gpio_ = nullptr;
    EasyDma dma_;
    ScheduledEvent period_end_, edge_;
    Playback play_;
    bool running_ = false, stop_requested_ = false, next_step_ = false;
    int pending_seq_ = -1;                       // SEQSTART[n] while running: n starts with the next period
    uint32_t countertop_ = 0;                    // of the period playing (WaveForm mode sets its own)
    std::array<uint16_t, kChannels> compare_{};  // the values loaded, polarity in bit 15
    // The period's level changes, in time order, and the next to make.
    struct Edge {
        uint32_t tick;  // from the period's start
        unsigned channel;
        bool level;
    };
    std::array<Edge, 2 * kChannels> edges_{};
    unsigned edge_count_ = 0, next_edge_ = 0;
    std::array<int, kChannels> driven_pin_{};  // the pin each output drives now, -1 for none
    std::array<bool, kChannels> level_{};
};

}  // namespace sim
