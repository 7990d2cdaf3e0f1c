// --profile FILE: where the cycles went, as call stacks in the collapsed
// format that flame-graph tools and speedscope read ("a;b;c 1234" per
// line). The stacks are followed instruction by instruction from calls (a
// branch with link to a function's first instruction) and returns (to the
// address a call left in lr), one stack per thread and one per handler
// (rooted at "[<exception>]", such as "[PendSV]" or "[IRQ2]"). Every instruction's cycles go
// to the stack it ran in; time asleep goes to the function that slept (its
// WFI), not to the handler of the interrupt that ends the sleep.
#pragma once

#include "host/kernel_threads.h"
#include "host/loader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sim {

class Cpu;

class Profile {
public:
    using ReadMemory = KernelThreads::ReadMemory;

    explicit Profile(const std::vector<Image>& images);

    // Follows the core's instructions and exceptions, keeping any hooks
    // already set (and calling them first).
    void attach(Cpu& cpu, ReadMemory read);

    // The collapsed stacks, cycles counted up to `end_cycle`.
    std::string collapsed(uint64_t end_cycle);

private:
    struct Node {
        std::string name;
        Node* parent = nullptr;
        std::map<std::string, std::unique_ptr<Node>> children;
        uint64_t cycles = 0;
        Node* child(const std::string& child_name);
    };
    struct Frame {
        Node* node;
        uint32_t return_to;  // 0: a stack's root
    };
    using Stack = std::vector<Frame>;

    void instruction(const Cpu& cpu);
    void exception(const char* what, unsigned number, const Cpu& cpu);
    std::string function_name(uint32_t pc) const;
    Stack& current();
    Node* stack_root();

    std::vector<std::pair<uint32_t, const Symbol*>> functions_;  // by start address
    std::unordered_map<uint32_t, const Symbol*> starts_;
    std::optional<KernelThreads> kernel_;
    ReadMemory read_;
    Node root_;
    std::map<uint32_t, Stack> thread_stacks_;  // by control block; 0 before any thread
    std::vector<Stack> handler_stacks_;        // active handlers, innermost last
    std::vector<Node*> handler_roots_;         // their "[handler ...]" nodes
    uint32_t thread_ = 0;
    uint64_t last_cycle_ = 0;
    uint32_t last_pc_ = 0;
    std::vector<Image> images_;
};

}  // namespace sim
