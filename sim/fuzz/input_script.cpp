// The --input-script parser on arbitrary text: a script is refused with a
// ConsoleError or gives steps whose delays add up without wrapping.
#include "host/console.h"
#include "nrf52/core_clock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto steps = sim::parse_input_script(std::string_view(reinterpret_cast<const char*>(data), size), "input",
                                                   sim::kCoreClock);
        uint64_t total = 0;
        for (const sim::ScriptStep& step : steps) {
            if (step.delay_cycles > ~uint64_t{0} - total) std::abort();  // the sum would wrap
            total += step.delay_cycles;
        }
    } catch (const sim::ConsoleError&) {
    }
    return 0;
}
