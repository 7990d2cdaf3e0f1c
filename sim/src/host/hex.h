// Hexadecimal text as the host side reads it: Intel HEX records, GDB
// packets, the console's \xHH escapes. One convention: -1 for a character
// that is not a digit.
#pragma once

namespace sim {

// 0-15 for 0-9, a-f, A-F; otherwise -1.
constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte two digits spell, high digit first; -1 if either is not a digit.
constexpr int hex_byte(char high, char low) {
    const int hi = hex_digit(high), lo = hex_digit(low);
    return hi < 0 || lo < 0 ? -1 : hi << 4 | lo;
}

}  // namespace sim
