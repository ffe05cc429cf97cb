#pragma once
#include <cstdint>

// Widens an n-bit channel value to 8 bits, rounding to nearest: (v x 255 + h) / (2^n - 1)
// with h half of 2^n - 1 rounded up. A 0-bit channel is 0.
constexpr uint8_t ShapeWiden(uint32_t value, uint32_t bits) {
    if (bits == 0) return 0;
    const uint32_t top = (1u << bits) - 1;
    return uint8_t(((value & top) * 255 + (top + 1) / 2) / top);
}

// Narrows an 8-bit channel to n bits, rounding to nearest: (c x (2^n - 1) + 128) / 255.
constexpr uint32_t ShapeNarrowRounded(uint32_t channel, uint32_t bits) {
    const uint32_t top = (1u << bits) - 1;
    return (channel * top + 128) / 255;
}
