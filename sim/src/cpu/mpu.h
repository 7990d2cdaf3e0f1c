// The ARMv7-M protected memory system architecture: eight regions, each a
// power-of-two size from 32 bytes at a base aligned to it, with eight
// subregions that can be taken out (256 bytes and more), access permissions
// and execute-never. The registers (MPU_TYPE, CTRL, RNR, RBAR, RASR and the
// three alias pairs) sit at 0xE000ED90-0xE000EDBB in the SCS. The core asks
// for a decision per access; the exception model raises the MemManage fault.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sim {

class Mpu {
public:
    static constexpr unsigned kRegions = 8;
    // Offsets within the SCS.
    static constexpr uint32_t kType = 0xD90, kCtrl = 0xD94, kRnr = 0xD98, kRbar = 0xD9C, kRasr = 0xDA0, kLast = 0xDB8;

    // CTRL
    static constexpr uint32_t kEnable = 1u << 0, kHfNmiEna = 1u << 1, kPrivDefEna = 1u << 2;

    enum class Access : uint8_t { Read, Write, Execute };

    // The addresses around an access that share its decision: the core may
    // skip the check for accesses of the same kind inside [low, high].
    struct Decision {
        bool allowed;
        uint32_t low, high;
    };

    void reset();
    uint32_t read(uint32_t offset) const;
    void write(uint32_t offset, uint32_t value);

    bool enabled() const { return ctrl_ & kEnable; }
    // Whether accesses at this execution priority go through the regions:
    // HardFault, NMI and FAULTMASK (priority below 0) use the default map
    // unless HFNMIENA is set.
    bool applies(int execution_priority) const { return enabled() && (execution_priority >= 0 || (ctrl_ & kHfNmiEna)); }
    // The decision for an access while the MPU applies. The private
    // peripheral bus always follows the default map; an address no enabled
    // region covers is allowed to privileged code only with PRIVDEFENA.
    // Execute-never comes from the region or, in the background, from the
    // default map's Peripheral, Device and System areas.
    Decision check(uint32_t addr, Access access, bool privileged) const {
        const Decision& last = last_.decision;
        if (addr >= last.low && addr <= last.high && access == last_.access && privileged == last_.privileged)
            [[likely]]
            return last;
        return check_anew(addr, access, privileged);
    }

    void dump(std::string& out) const;

private:
    struct Region {
        uint32_t rbar = 0, rasr = 0;
    };
    // The last decision, which holds for accesses of its kind anywhere in
    // its window until the registers change: a polled device register is
    // decided once, not at every access. Empty while low > high.
    struct Last {
        Decision decision{false, 1, 0};
        Access access = Access::Read;
        bool privileged = false;
    };
    Decision check_anew(uint32_t addr, Access access, bool privileged) const;
    Decision decide(uint32_t addr, Access access, bool privileged) const;

    std::array<Region, kRegions> regions_{};
    uint32_t ctrl_ = 0;
    uint32_t rnr_ = 0;
    mutable Last last_;
};

}  // namespace sim
