/*
 * The advertiser and the scanner share the one radio: whichever starts
 * first has it until it stops.
 */
#ifndef BLE_RADIO_OWNER_H
#define BLE_RADIO_OWNER_H

#include <stdint.h>

namespace ble {

enum class radio_user : uint8_t { none, advertiser, scanner };

/* True when the radio was free (or already `user`'s) and is now `user`'s. */
bool radio_claim(radio_user user);
void radio_release(radio_user user);

/* How long a reply's address may take to begin after the packet that asked
 * for it: T_IFS and its 2 us tolerance, then the preamble and access
 * address at 1 Mbit, 40 us (research/radio-facts.md, 3 and 5). */
constexpr uint32_t reply_window_us = 150 + 2 + 40;

} // namespace ble

#endif /* BLE_RADIO_OWNER_H */
