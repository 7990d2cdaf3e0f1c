// Stack high-water marks: for every data object of the image whose name
// contains "stack" (the ISR stack, the thread stacks), the deepest point any
// stack pointer reached in it during a run, and the margin left below that.
#pragma once

#include "host/loader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class Cpu;

class StackUsage {
public:
    struct Stack {
        std::string name;  // demangled
        uint32_t base = 0, size = 0;
        uint32_t lowest = 0;  // lowest address used; base + size while unused

        uint32_t top() const { return base + size; }
        uint32_t used() const { return top() - lowest; }
        uint32_t margin() const { return lowest - base; }
    };

    // The stack objects of all `images`, in address order.
    explicit StackUsage(const std::vector<Image>& images);

    // A stack pointer value: bytes from `sp` upwards are in use. A value
    // equal to the top of a stack object is that stack empty, even where the
    // object below another one ends.
    void observe_sp(uint32_t sp);
    // A write by a handler: the context a switch routine saves below the
    // interrupted thread's stack pointer counts as that thread's stack use.
    // Writes into other objects (filling a stack with a pattern, say) do not.
    void observe_handler_write(uint32_t addr, uint32_t process_sp);

    // Feeds this object from the core after every instruction: both stack
    // pointers before each one (so also an exception frame just stacked) and
    // the handlers' writes. Keeps any hooks already set, calling them first.
    void attach(Cpu& cpu);

    const std::vector<Stack>& stacks() const { return stacks_; }
    // One line per stack object: name, size, deepest use, margin left.
    std::string report() const;

private:
    Stack* containing(uint32_t addr);

    std::vector<Stack> stacks_;
};

}  // namespace sim
