/*
 * Device addresses: the factory one from FICR (research/radio-facts.md has
 * no FICR rows: DEVICEADDR's offset is the chip's published register map),
 * or one from the RNG; a static random address has its two top bits set.
 */
#include "ble/addr.h"
#include "cpu.h"
#include "periph/hwrng.h"

namespace {

constexpr uint8_t static_random_bits = 0xC0;

} // namespace

extern "C" {

ble_addr_t ble_addr_own(void)
{
    ble_addr_t addr;
    const uint32_t low = NRF_FICR->DEVICEADDR[0], high = NRF_FICR->DEVICEADDR[1];
    for (unsigned i = 0; i < 4; i++) {
        addr.bytes[i] = static_cast<uint8_t>(low >> (8 * i));
    }
    addr.bytes[4] = static_cast<uint8_t>(high);
    addr.bytes[5] = static_cast<uint8_t>((high >> 8) | static_random_bits);
    addr.type = BLE_ADDR_RANDOM;
    return addr;
}

ble_addr_t ble_addr_random_static(void)
{
    ble_addr_t addr;
    hwrng_read(addr.bytes, sizeof(addr.bytes));
    addr.bytes[5] = static_cast<uint8_t>(addr.bytes[5] | static_random_bits);
    addr.type = BLE_ADDR_RANDOM;
    return addr;
}
}
