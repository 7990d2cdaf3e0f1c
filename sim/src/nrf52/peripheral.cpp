// The register file every nRF52 peripheral model is built on.
#include "nrf52/peripheral.h"

#include "bus/byte_lanes.h"

#include <fmt/core.h>

#include <stdexcept>

namespace sim {

namespace {

// Picks the registers that reset() rewrites and dump() prints by name. Events and interrupt
// enables live in lines_, Set and Clear act on another register, and a task keeps no value.
bool stored(Access access) {
    return access == Access::ReadWrite || access == Access::ReadOnly || access == Access::WriteOneToClear;
}

}  // namespace

Peripheral::Kind Peripheral::kind_of(const Register& r) {
    // The hook outranks the access type, so a computed ReadOnly register such as the NVMC's READY
    // does not take the stored path in read_word().
    if (r.hooks & hook::kComputed) return Kind::Computed;
    switch (r.access) {
    case Access::Event: return Kind::Event;
    case Access::IntenSet:
    case Access::IntenClr: return Kind::Inten;
    case Access::Set:
    case Access::Clear: return Kind::Alias;
    default: return Kind::Stored;
    }
}

namespace {}  // namespace

Peripheral::Peripheral(const ModelContext& context, RegisterTable table, uint32_t size)
    : Device(context.name, size),
      table_(table),
      channels_(context.channels),
      line_(context.line),
      words_(size / 4),  // zero: Kind::Unknown
      warn_(context.warn) {
    uint32_t events = 0;
    for (std::size_t i = 0; i < table_.size(); ++i) {
        const Register& r = table_[i];
        for (unsigned n = 0; n < elements(r); ++n) {
            const uint32_t offset = r.offset + 4 * n;
            // A nonzero reg means an earlier register already claimed the word, so duplicates and
            // arrays that run into a neighbour fail at construction.
            if (offset >= size || offset % 4 || words_[offset >> 2].reg)
                throw std::logic_error(
                    fmt::format("{}: register {} at {:#x} overlaps or lies outside", name(), r.name, offset));
            // The index is kept plus one because 0 marks an empty word; find() and peek_word()
            // take the one off again.
            words_[offset >> 2] = {r.reset, uint16_t(i + 1), kind_of(r)};
            // One bit per event, counted from kEventsBase: offset 0x140 gives (0x140 - 0x100) / 4
            // = 16, so bit 16.
            if (r.access == Access::Event) events |= 1u << ((offset - kEventsBase) / 4);
        }
        if (!r.shorts.empty()) shorts_ = &r;
    }
    if (events) {
        if (line_ < 0) throw std::logic_error(name() + ": events but no interrupt line");
        lines_.emplace(context.events, context.irq, unsigned(line_), events);
        // The callback captures this, so the model must stay at the address it was built at.
        lines_->on_raise = [this](unsigned event) { raised(event); };
    }
}

void Peripheral::route_events(EventRouter& router, uint32_t base) {
    router_ = &router;
    base_ = base;
}

void Peripheral::raised(unsigned event) {
    const uint32_t offset = kEventsBase + 4 * event;
    if (shorts_) {
        // Read once before the loop, so a shortcut's task that changes SHORTS does not affect the
        // rest of this event's shortcuts.
        const uint32_t enabled = reg(shorts_->offset);
        for (const Short& s : shorts_->shorts)
            if (s.event == offset && ((enabled >> s.bit) & 1)) on_task(s.task);
    }
    if (router_ && routes_event(event)) router_->event(base_ + offset);
}

bool Peripheral::read(uint32_t offset, unsigned size, uint32_t& value) {
    // For size 4 the mask is 3, so offset 0x402 leaves 2 and is refused.
    if ((offset & (size - 1)) != 0) return false;  // size is 1, 2 or 4
    complete_writes();                             // the read waits behind them on the bus
    value = byte_lanes::extract(read_word(offset & ~3u), offset, size);
    return true;
}

bool Peripheral::write(uint32_t offset, unsigned size, uint32_t value) {
    if ((offset & (size - 1)) != 0) return false;  // size is 1, 2 or 4
    write_word(offset & ~3u, byte_lanes::place(value, offset, size));
    return true;
}

void Peripheral::complete_writes() {
    if (lines_) lines_->complete_writes();
}

bool Peripheral::peek(uint32_t offset, unsigned size, uint32_t& value) {
    if ((offset & (size - 1)) != 0) return false;
    value = byte_lanes::extract(peek_word(offset & ~3u), offset, size);
    return true;
}

// read_word() has already served stored words and events inline, so the default case is left with
// enables and aliases, which read the same as in a peek.
uint32_t Peripheral::read_other(uint32_t offset) {
    switch (words_[offset >> 2].kind) {
    case Kind::Unknown: return unknown_read(offset);
    case Kind::Computed: return read_computed(offset);
    default: return peek_word(offset);
    }
}

uint32_t Peripheral::peek_word(uint32_t offset) const {
    const Word& word = words_[offset >> 2];
    switch (word.kind) {
    case Kind::Unknown: return unknown_peek(offset);
    case Kind::Stored: return word.value;
    case Kind::Event: return lines_->is_set((offset - kEventsBase) >> 2);
    case Kind::Inten: return lines_->enabled();
    // Set and Clear registers read back their target's stored word, so CHENSET and CHENCLR both
    // return CHEN.
    case Kind::Alias: return reg(table_[word.reg - 1].target);
    case Kind::Computed: return computed(offset);
    }
    return 0;
}

void Peripheral::write_word(uint32_t offset, uint32_t value) {
    const Register* r = find(offset);
    if (!r) return unknown_write(offset, value);
    switch (r->access) {
    case Access::ReadOnly: return;
    case Access::Task:
        if (value & 1) on_task(offset);
        return;
    case Access::Event:
    case Access::IntenSet:
    case Access::IntenClr:
        // lines_ gets the write before the model's hook runs, and neither sees the value masked by
        // write_mask.
        lines_->write(offset, value);
        if (r->hooks & hook::kOnWrite) on_write(offset, value);
        return;
    case Access::Set:
    case Access::Clear: {
        const Register* target = find(r->target);
        const uint32_t old = reg(r->target);
        // Passing the target's own descriptor makes its write_mask and hook apply as if it had
        // been written directly. With old 0b0101, a Clear of 0b0001 assigns 0b0100.
        return assign(*target, r->target, r->access == Access::Set ? old | value : old & ~value);
    }
    case Access::WriteOneToClear:
        // Writing 0x2 to a register holding 0x7 leaves 0x5. With a hook the model receives the
        // written ones instead and does the clearing itself.
        if (!(r->hooks & hook::kOnWrite)) value = reg(offset) & ~value;
        break;
    case Access::ReadWrite: break;
    }
    assign(*r, offset, value);
}

void Peripheral::assign(const Register& r, uint32_t offset, uint32_t value) {
    value &= r.write_mask;
    // A hooked register is not stored here: unless on_write() calls store(), reg() keeps returning
    // the old value.
    if (r.hooks & hook::kOnWrite) return on_write(offset, value);
    store(offset, value);
}

// Values go in through store(), so no on_write() hook runs. reset_state() comes last and can rely
// on the registers and lines being reset already.
void Peripheral::reset() {
    for (const Register& r : table_)
        if (stored(r.access))
            for (unsigned n = 0; n < elements(r); ++n) store(r.offset + 4 * n, r.reset);
    if (lines_) lines_->reset();
    reset_state();
}

void Peripheral::dump(std::string& out) const {
    if (table_.empty()) return dump_state(out);
    out += name() + ":";
    for (const Register& r : table_) {
        if (!stored(r.access)) continue;
        for (unsigned n = 0; n < elements(r); ++n) {
            const uint32_t offset = r.offset + 4 * n, value = peek_word(offset);
            if (r.count == 1)
                out += fmt::format(" {}={:#010x}", r.name, value);
            else if (value != r.reset)
                out += fmt::format(" {}[{}]={:#010x}", r.name, n, value);
        }
    }
    if (lines_)
        out += fmt::format(" events={:#010x} INTEN={:#010x} line={}", lines_->events(), lines_->enabled(),
                           int(lines_->line()));
    out += '\n';
    dump_state(out);
}

uint32_t Peripheral::unknown_read(uint32_t offset) {
    // Reads and writes use the same key, the offset, so whichever comes first silences the other
    // at that offset.
    warn_once(offset, fmt::format("{}: read of unmodelled register at offset {:#05x} returns 0", name(), offset));
    return 0;
}

void Peripheral::unknown_write(uint32_t offset, uint32_t value) {
    warn_once(offset, fmt::format("{}: write of {:#010x} to unmodelled register at offset {:#05x} ignored", name(),
                                  value, offset));
}

uint32_t Peripheral::unknown_peek(uint32_t offset) const {
    // A separate set, so that a debugger's look does not use up the firmware's own warning.
    if (peek_warned_.insert(offset).second && warn_)
        warn_(fmt::format("{}: the debugger read unmodelled register at offset {:#05x}: 0, its reset value", name(),
                          offset));
    return 0;
}

void Peripheral::warn_once(uint32_t key, const std::string& text) {
    // Models share this set with the offsets used as keys above, so their keys must stay distinct:
    // the NVMC's 0x10000 + mode lies beyond the 0x1000 byte slot.
    if (!warned_.insert(key).second) return;
    if (warn_) warn_(text);
}

}  // namespace sim
