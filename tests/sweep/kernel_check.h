// The kernel's scheduling state as the firmware left it, read from its
// symbols: every thread's status against the run queues, and the queues
// against their bit cache. The record layout comes from the firmware too
// (its kernel debug record), so the check cannot drift from the kernel it
// reads.
#pragma once

#include "bus/bus.h"
#include "host/loader.h"

#include <optional>
#include <string>

namespace sweep {

// The first inconsistency found, or nullopt when the state is consistent.
// Throws std::runtime_error when a symbol the check needs is missing.
std::optional<std::string> check_kernel(const sim::Bus& bus, const sim::Image& image);

}  // namespace sweep
