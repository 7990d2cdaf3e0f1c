// CMSIS-SVD 1.3: one <peripheral> per modelled row, one <register> per
// descriptor (arrays with <dim>), access and write semantics from Access.
#include "nrf52/svd.h"

#include "cpu/nvic.h"
#include "cpu/scs.h"

#include <fmt/core.h>

namespace sim {

namespace {

// Builds the whole SVD document in one string, from top to bottom. chip_svd() writes the device
// header and its defaults, then walks the chip's rows and hands each register of a row's model to
// add_register(), which takes the access rules from semantics() and names shortcut bits through
// name_at(). escaped() replaces the four characters that could break the markup. It does not
// recognise text that is already escaped, so a text must pass through it once: a second pass would
// escape the ampersands of the first.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Both members point to string literals, so copies need no care about lifetime.
struct Semantics {
    const char* access;
    const char* modified_writes;  // nullptr: the write is stored
};

// Maps a register's access kind to the two SVD properties that describe it. Set and clear
// registers read normally, but a written 1 acts on its bit and a 0 leaves it alone, which a
// debugger must know before it writes one back.
Semantics semantics(Access access) {
    switch (access) {
    case Access::ReadWrite: return {"read-write", nullptr};
    case Access::ReadOnly: return {"read-only", nullptr};
    case Access::WriteOneToClear: return {"read-write", "oneToClear"};
    case Access::Task: return {"write-only", nullptr};
    case Access::Event: return {"read-write", nullptr};
    case Access::IntenSet:
    case Access::Set: return {"read-write", "oneToSet"};
    case Access::IntenClr:
    case Access::Clear: return {"read-write", "oneToClear"};
    }
    // The switch has no default, so a compiler can warn when a new Access value is not handled.
    // This return covers a value outside the enumeration.
    return {"read-write", nullptr};
}

// The name of the register (or array element) at `offset` in `table`.
std::string name_at(RegisterTable table, uint32_t offset) {
    for (const Register& r : table) {
        // The first test keeps the unsigned subtraction from wrapping for registers that lie above
        // the offset; the second rejects offsets between two words.
        if (offset < r.offset || (offset - r.offset) % 4) continue;
        const uint32_t n = (offset - r.offset) / 4;
        if (r.count == 1 && n == 0) return r.name;
        // The table does not know how many channels an instance has, so a per-channel array
        // accepts any index here. An offset 8 above the start of such an array gives index 2.
        if (r.count != 1 && (r.count == kPerChannel || n < r.count)) return fmt::format("{}[{}]", r.name, n);
    }
    // An offset that no row covers is shown as a number, such as 0x14c, so the description still
    // says something.
    return fmt::format("{:#05x}", offset);
}

// Writes one register, or one array as a single entry. `elements` is used for arrays only, and the
// caller has already resolved a per-channel count into it. The table is needed to name the events
// and tasks of shortcuts.
void add_register(std::string& out, RegisterTable table, const Register& r, unsigned elements) {
    const Semantics s = semantics(r.access);
    out += "        <register>\n";
    if (r.count != 1)
        out += fmt::format("          <dim>{}</dim>\n          <dimIncrement>4</dimIncrement>\n", elements);
    // SVD readers replace %s with the index, so an array of 4 named CC appears as CC[0] to CC[3].
    out += fmt::format("          <name>{}{}</name>\n", r.name, r.count != 1 ? "[%s]" : "");
    // An empty description falls back to the name. The test reads the first character, so the
    // pointer must not be null.
    out += fmt::format("          <description>{}</description>\n", escaped(*r.description ? r.description : r.name));
    out += fmt::format("          <addressOffset>{:#05x}</addressOffset>\n", r.offset);
    out += fmt::format("          <access>{}</access>\n", s.access);
    out += fmt::format("          <resetValue>{:#010x}</resetValue>\n", r.reset);
    if (s.modified_writes)
        out += fmt::format("          <modifiedWriteValues>{}</modifiedWriteValues>\n", s.modified_writes);
    auto field = [&out](std::string_view name, std::string_view description, unsigned lsb, unsigned width) {
        out += fmt::format(
            "            <field><name>{}</name><description>{}</description>"
            "<bitOffset>{}</bitOffset><bitWidth>{}</bitWidth></field>\n",
            name, escaped(description), lsb, width);
    };
    // The enclosing element is written only when there is something to put in it.
    if (!r.fields.empty() || !r.shorts.empty()) {
        out += "          <fields>\n";
        for (const Field& f : r.fields) field(f.name, f.description, f.lsb, f.width);
        // A shortcut is one bit, described by the event and the task it joins. Inside this loop
        // `s` is the shortcut and hides the access semantics above, which are no longer needed
        // here.
        for (const Short& s : r.shorts)
            field(s.name, fmt::format("{} triggers {}", name_at(table, s.event), name_at(table, s.task)), s.bit, 1);
        out += "          </fields>\n";
    }
    out += "        </register>\n";
}

}  // namespace

std::string svd_name(std::string_view name) {
    std::string out;
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // bytes above 0x7F.
    for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

std::string chip_svd(const ChipDescription& chip) {
    // CPUID holds the major revision in bits 20 to 23 and the patch in bits 0 to 3; 0x410FC241,
    // for one, reads as r0p1.
    constexpr uint32_t cpuid = Scb::kCpuid;
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out +=
        "<device schemaVersion=\"1.3\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xs:noNamespaceSchemaLocation=\"CMSIS-SVD.xsd\">\n";
    out += fmt::format("  <name>{}</name>\n  <version>1</version>\n", svd_name(chip.name));
    out += fmt::format("  <description>{}, as nrf52sim emulates it</description>\n", chip.name);
    out += fmt::format(
        "  <cpu>\n    <name>CM4</name>\n    <revision>r{}p{}</revision>\n    <endian>little</endian>\n"
        "    <mpuPresent>true</mpuPresent>\n    <fpuPresent>true</fpuPresent>\n"
        "    <nvicPrioBits>{}</nvicPrioBits>\n    <vendorSystickConfig>false</vendorSystickConfig>\n"
        "  </cpu>\n",
        (cpuid >> 20) & 0xF, cpuid & 0xF, Nvic::kChipPriorityBits);
    // Registers inherit these defaults. add_register() writes no size, so the 32 bits given here
    // apply to each of them.
    out +=
        "  <addressUnitBits>8</addressUnitBits>\n  <width>32</width>\n  <size>32</size>\n"
        "  <access>read-write</access>\n  <resetValue>0x00000000</resetValue>\n  <resetMask>0xFFFFFFFF</resetMask>\n";
    out += "  <peripherals>\n";
    for (const PeripheralRow& row : chip.peripherals) {
        const Model& model = *row.model;
        if (model.registers.empty()) continue;
        out += "    <peripheral>\n";
        out += fmt::format("      <name>{}</name>\n      <description>{}</description>\n", svd_name(row.name),
                           escaped(model.description));
        // The group is the model's name, so instances of one model appear together in a peripheral
        // view.
        out += fmt::format("      <groupName>{}</groupName>\n      <baseAddress>{:#010x}</baseAddress>\n", model.name,
                           row.base);
        out += fmt::format(
            "      <addressBlock><offset>0</offset><size>{:#x}</size><usage>registers</usage>"
            "</addressBlock>\n",
            Peripheral::kSlotSize);
        // A negative number means the row has no interrupt; 0 is a valid one.
        if (row.irq >= 0)
            out += fmt::format("      <interrupt><name>{}</name><value>{}</value></interrupt>\n", svd_name(row.name),
                               row.irq);
        out += "      <registers>\n";
        // A per-channel array takes its size from the row, so two instances of one model can
        // differ: a timer row with 4 channels gets four CC registers, one with 6 gets six.
        for (const Register& r : model.registers)
            add_register(out, model.registers, r, r.count == kPerChannel ? row.channels : r.count);
        out += "      </registers>\n    </peripheral>\n";
    }
    out += "  </peripherals>\n</device>\n";
    return out;
}

}  // namespace sim
