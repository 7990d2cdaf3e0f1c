// What a chip's table names for each peripheral instance: the model, with
// its register table (for the SVD file) and how an instance is built.
#pragma once

#include "nrf52/peripheral.h"

#include <memory>

namespace sim {

struct Model {
    const char* name;  // the model's group name in the SVD file: "UART", "TIMER"
    const char* description;
    RegisterTable registers;
    std::unique_ptr<Peripheral> (*make)(const ModelContext& context);
};

// The usual `make`: the model's constructor from the context.
template <class T>
std::unique_ptr<Peripheral> make_model(const ModelContext& context) {
    return std::make_unique<T>(context);
}

}  // namespace sim
