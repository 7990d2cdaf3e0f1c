/*
 * Bluetooth LE device addresses (module ble): six bytes, least significant
 * first as on air, public or random.
 */
#ifndef BLE_ADDR_H
#define BLE_ADDR_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    BLE_ADDR_PUBLIC = 0,
    BLE_ADDR_RANDOM = 1,
} ble_addr_type_t;

typedef struct {
    uint8_t bytes[6]; /* bytes[5] is the most significant */
    uint8_t type;     /* ble_addr_type_t */
} ble_addr_t;

/* "XX:XX:XX:XX:XX:XX" and its NUL. */
#define BLE_ADDR_TEXT_SIZE 18

/*
 * This device's static random address: the chip's factory address (FICR
 * DEVICEADDR) with its two top bits set, as a static address must have.
 */
ble_addr_t ble_addr_own(void);

/* A fresh static random address from the random number generator (module
 * periph_hwrng), for a device that should not show its factory one. */
ble_addr_t ble_addr_random_static(void);

/* Writes the address most significant byte first, in capitals; returns
 * `text`. */
char *ble_addr_format(const ble_addr_t *addr, char text[BLE_ADDR_TEXT_SIZE]);

bool ble_addr_equal(const ble_addr_t *a, const ble_addr_t *b);

#ifdef __cplusplus
}
#endif

#endif /* BLE_ADDR_H */
