// CRC-32 (reflected polynomial 0xEDB88320, initial value and final XOR all
// ones), computed a nibble at a time from a 16-entry table: small, and fast
// enough for records of a few hundred bytes. Chain calls by passing the
// previous result.
#pragma once

#include <stddef.h>
#include <stdint.h>

uint32_t crc32_update(uint32_t crc, const void *data, size_t len);
