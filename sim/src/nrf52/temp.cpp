// TEMP: START measures the board's temperature (the environment's, which
// --temperature and an input script set) into TEMP in 0.25 degC steps and
// raises DATARDY. The calibration registers A0-A5, B0-B5 and T0-T4 are
// storage: the model gives the calibrated result directly. The research
// notes give no conversion time (storage-buses-facts.md, gaps): the 36 us
// below is this model's choice.
#include "nrf52/temp.h"

#include "nrf52/core_clock.h"
#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <cmath>

#include <fmt/core.h>

namespace sim {

namespace {

constexpr uint32_t kTasksStart = 0x000, kTasksStop = 0x004, kTemp = 0x508;
constexpr unsigned kDataRdy = 0;
constexpr uint64_t kConversionCycles = kCoreClock.cycles_from_us(36);

using enum Access;
// Reset values from the SVD where the research notes give them (A0, B0, T0);
// the others are not given, and reset to 0 here.
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = kTasksStart, .name = "TASKS_START", .access = Task, .description = "Start a measurement"},
    {.offset = kTasksStop, .name = "TASKS_STOP", .access = Task, .description = "Stop the sensor"},
    {.offset = 0x100, .name = "EVENTS_DATARDY", .access = Event, .description = "A measurement is in TEMP"},
    intenset(),
    intenclr(),
    {.offset = kTemp, .name = "TEMP", .access = ReadOnly, .description = "Die temperature in 0.25 degC steps"},
    {.offset = 0x520, .name = "A0", .access = ReadWrite, .reset = 0x320, .description = "Slope of segment 0"},
    {.offset = 0x524, .name = "A1", .access = ReadWrite, .description = "Slope of segment 1"},
    {.offset = 0x528, .name = "A2", .access = ReadWrite, .description = "Slope of segment 2"},
    {.offset = 0x52C, .name = "A3", .access = ReadWrite, .description = "Slope of segment 3"},
    {.offset = 0x530, .name = "A4", .access = ReadWrite, .description = "Slope of segment 4"},
    {.offset = 0x534, .name = "A5", .access = ReadWrite, .description = "Slope of segment 5"},
    {.offset = 0x540, .name = "B0", .access = ReadWrite, .reset = 0x3FCC, .description = "Offset of segment 0"},
    {.offset = 0x544, .name = "B1", .access = ReadWrite, .description = "Offset of segment 1"},
    {.offset = 0x548, .name = "B2", .access = ReadWrite, .description = "Offset of segment 2"},
    {.offset = 0x54C, .name = "B3", .access = ReadWrite, .description = "Offset of segment 3"},
    {.offset = 0x550, .name = "B4", .access = ReadWrite, .description = "Offset of segment 4"},
    {.offset = 0x554, .name = "B5", .access = ReadWrite, .description = "Offset of segment 5"},
    {.offset = 0x560, .name = "T0", .access = ReadWrite, .reset = 0xE2, .description = "End of segment 0"},
    {.offset = 0x564, .name = "T1", .access = ReadWrite, .description = "End of segment 1"},
    {.offset = 0x568, .name = "T2", .access = ReadWrite, .description = "End of segment 2"},
    {.offset = 0x56C, .name = "T3", .access = ReadWrite, .description = "End of segment 3"},
    {.offset = 0x570, .name = "T4", .access = ReadWrite, .description = "End of segment 4"},
};
// clang-format on

class Temp : public Peripheral {
public:
    explicit Temp(const ModelContext& context)
        : Peripheral(context, kRegisters), environment_(context.environment), conversion_(context.events) {}

    bool busy() const override { return conversion_.pending(); }

private:
    void on_task(uint32_t offset) override {
        if (offset == kTasksStop) return conversion_.cancel();
        if (conversion_.pending()) return;
        conversion_.schedule_in(kConversionCycles, [this] {
            // The temperature at the end of the conversion, to the nearest step.
            store(kTemp, uint32_t(int32_t(std::lround(environment_.temperature_celsius * 4))));
            lines().raise(kDataRdy);
        });
    }
    void reset_state() override { conversion_.cancel(); }
    void dump_state(std::string& out) const override {
        out += fmt::format("  board at {} degC{}\n", environment_.temperature_celsius,
                           conversion_.pending() ? ", measuring" : "");
    }

    const Environment& environment_;
    ScheduledEvent conversion_;
};

}  // namespace

const Model kTempModel{"TEMP", "Die temperature sensor", kRegisters, make_model<Temp>};

}  // namespace sim
