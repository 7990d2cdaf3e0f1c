// The --machine table.
#include "machine/machine.h"
#include "machine/mps2_an386.h"
#include "machine/nrf52dk.h"

namespace sim {

// A name outside the table gives a null pointer, not an exception, so callers must test the result
// before using it.
std::unique_ptr<Machine> make_machine(std::string_view name, const MachineOptions& options) {
    if (name == "mps2-an386") return std::make_unique<Mps2An386>(options);
    if (name == "nrf52dk") return std::make_unique<Nrf52dk>(options);
    return nullptr;
}

// Keep in step with the names make_machine() accepts.
std::vector<std::string> machine_names() { return {"nrf52dk", "mps2-an386"}; }

const char* default_machine_name() { return "nrf52dk"; }

}  // namespace sim
