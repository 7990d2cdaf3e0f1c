/*
 * Who has the radio (radio_owner.h).
 */
#include "irq.h"
#include "radio_owner.h"

namespace ble {

namespace {

// Holds the radio's single owner, tested and changed with interrupts disabled.
radio_user owner = radio_user::none;

}

bool radio_claim(radio_user user)
{
    const unsigned state = irq_disable();
    const bool free = owner == radio_user::none || owner == user;
    if (free) {
        owner = user;
    }
    irq_restore(state);
    return free;
}

void radio_release(radio_user user)
{
    const unsigned state = irq_disable();
    // A release by a user that does not own the radio changes nothing.
    if (owner == user) {
        owner = radio_user::none;
    }
    irq_restore(state);
}

} // namespace ble
