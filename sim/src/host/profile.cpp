/*
 * Charges stretches of cycles to nodes of a call tree under root_ while the core runs. The
 * constructor indexes the images' function symbols, and attach() then chains the hooks that feed
 * instruction() and exception(). These work on the current stack, the innermost handler's or else
 * the running thread's, and move it up and down the tree. Time is counted as the difference from
 * last_cycle_, so whatever charges cycles must also advance it. collapsed() charges the remainder
 * and prints the tree.
 */
#include "host/profile.h"

#include "cpu/cpu.h"
#include "host/trace.h"

#include <fmt/core.h>

#include <algorithm>

namespace sim {

Profile::Node* Profile::Node::child(const std::string& child_name) {
    auto& slot = children[child_name];
    if (!slot) {
        slot = std::make_unique<Node>();
        slot->name = child_name;
        slot->parent = this;
    }
    // Frames keep this raw pointer; it stays valid because the map holds its nodes by unique_ptr
    // and none is ever removed.
    return slot.get();
}

Profile::Profile(const std::vector<Image>& images) : kernel_(KernelThreads::find(images)), images_(images) {
    // Walks the member copy, not the argument, since functions_ and starts_ keep pointers to its
    // symbols.
    for (const Image& image : images_)
        for (const Symbol& s : image.symbols)
            if (s.function) {
                functions_.push_back({s.addr, &s});
                starts_.emplace(s.addr, &s);
            }
    // Of aliases at one address (printf and iprintf) the shortest name is
    // last, the one function_name() finds, whatever the link's order.
    std::sort(functions_.begin(), functions_.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        const std::string &x = a.second->name, &y = b.second->name;
        return x.size() != y.size() ? x.size() > y.size() : x > y;
    });
}

std::string Profile::function_name(uint32_t pc) const {
    auto it = std::upper_bound(functions_.begin(), functions_.end(), pc,
                               [](uint32_t value, const auto& f) { return value < f.first; });
    if (it != functions_.begin()) {
        const Symbol* s = std::prev(it)->second;
        // A symbol of size 0 still covers 2 bytes, one Thumb halfword. An address past the
        // symbol's end comes back as hex.
        if (pc - s->addr < std::max(s->size, 2u)) return s->name;
    }
    return fmt::format("{:#010x}", pc);
}

Profile::Stack& Profile::current() {
    return handler_stacks_.empty() ? thread_stacks_[thread_] : handler_stacks_.back();
}

Profile::Node* Profile::stack_root() { return handler_roots_.empty() ? &root_ : handler_roots_.back(); }

void Profile::attach(Cpu& cpu, ReadMemory read) {
    read_ = std::move(read);
    cpu.on_instruction = [this, previous = std::move(cpu.on_instruction)](const Cpu& c) {
        if (previous) previous(c);
        instruction(c);
    };
    cpu.on_exception = [this, &cpu, previous = std::move(cpu.on_exception)](const char* what, unsigned number,
                                                                            uint32_t addr) {
        if (previous) previous(what, number, addr);
        exception(what, number, cpu);
    };
}

void Profile::exception(const char* what, unsigned number, const Cpu& cpu) {
    std::string_view kind = what;
    // A tailchain goes from one handler to the next without resuming the thread, so it pops here
    // and pushes below; a return only pops.
    if ((kind == "return" || kind == "tailchain") && !handler_stacks_.empty()) {
        handler_stacks_.pop_back();
        handler_roots_.pop_back();
    }
    if (kind == "return") {
        // A return into a preempted handler leaves thread_ alone; back in thread mode, the handler
        // may have switched threads.
        if (!cpu.handler_mode() && kernel_) thread_ = kernel_->active(read_);
        return;
    }
    // What came before the entry (a sleep, above all) is the interrupted
    // code's: the handler's stack starts with the entry itself.
    if (const uint64_t began = cpu.last_stacking().cycle;
        kind == "entry" && began > last_cycle_ && !current().empty()) {
        // With last_cycle_ at 100 and stacking begun at 5000, the interrupted function gets 4900
        // cycles.
        current().back().node->cycles += began - last_cycle_;
        last_cycle_ = began;
    }
    handler_roots_.push_back(root_.child(fmt::format("[{}]", exception_name(number))));
    handler_stacks_.emplace_back();
}

void Profile::instruction(const Cpu& cpu) {
    const uint64_t now = cpu.cycles();
    const uint32_t pc = cpu.r[15];
    Stack& stack = current();
    // The cycles since the last instruction belong to where that one ran
    // (an exception's entry to its handler's stack).
    const bool started = stack.empty();
    if (started) stack.push_back({stack_root()->child(function_name(pc)), 0});
    stack.back().node->cycles += now - last_cycle_;
    last_cycle_ = now;

    if (!started) {
        // A return: to the address some call on this stack left in lr.
        auto back = std::find_if(stack.rbegin(), stack.rend(), [pc](const Frame& f) { return f.return_to == pc; });
        if (back != stack.rend()) {
            // back.base() - 1 is the matching frame itself, so it goes together with everything
            // above it.
            stack.erase(back.base() - 1, stack.end());
        } else if (starts_.count(pc)) {
            const uint32_t link = cpu.r[14] & ~1u;
            // A call leaves lr just past itself: 4 bytes on for BL, 2 for BLX with a register. A
            // BL at 0x100 leaves 0x105, so link is 0x104.
            const bool call = link - last_pc_ == 2 || link - last_pc_ == 4;
            if (call) {
                stack.push_back({stack.back().node->child(function_name(pc)), link});
            } else {
                // A tail call: the callee takes the caller's place.
                Frame replaced = stack.back();
                // The callee becomes the caller's sibling in the tree and inherits return_to, so
                // its own return is matched to the original call.
                stack.back() = {replaced.node->parent->child(function_name(pc)), replaced.return_to};
            }
        }
    }
    last_pc_ = pc;
}

std::string Profile::collapsed(uint64_t end_cycle) {
    // An end_cycle behind last_cycle_ adds 0 instead of wrapping around.
    if (!current().empty()) current().back().node->cycles += end_cycle - std::min(end_cycle, last_cycle_);
    last_cycle_ = end_cycle;
    std::string out;
    std::vector<std::string> path;
    auto walk = [&](auto&& self, const Node& node) -> void {
        path.push_back(node.name);
        // A node without cycles of its own prints no line, but its name still leads its children's
        // paths.
        if (node.cycles) {
            std::string line;
            for (const std::string& name : path) line += (line.empty() ? "" : ";") + name;
            out += fmt::format("{} {}\n", line, node.cycles);
        }
        for (const auto& [name, child] : node.children) self(self, *child);
        path.pop_back();
    };
    for (const auto& [name, child] : root_.children) walk(walk, *child);
    return out;
}

}  // namespace sim
