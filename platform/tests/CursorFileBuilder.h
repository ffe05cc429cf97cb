#pragma once
#include <cstdint>
#include <vector>

// Writes a cursor file: one 2x2 image at hot spot (1, 0). Its pixels, top-down: red
// (shown), green (transparent) / blue (shown), white (shown).
inline std::vector<uint8_t> TwoByTwoCursor(uint16_t bitCount = 24) {
    std::vector<uint8_t> bytes;
    auto u16 = [&](uint16_t v) { bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); };
    u16(0), u16(2), u16(1);                           // directory: a cursor with one image
    bytes.insert(bytes.end(), {2, 2, 0, 0}), u16(1), u16(0), u32(40 + 16 + 8), u32(22);
    u32(40), u32(2), u32(4), u16(1), u16(bitCount), u32(0), u32(0), u32(0), u32(0), u32(0), u32(0);
    // Colour rows bottom-up (blue, white), then (red, green), each padded to 4 bytes.
    bytes.insert(bytes.end(), {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0});
    bytes.insert(bytes.end(), {0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
    // AND mask rows bottom-up: nothing transparent, then the second pixel.
    u32(0), u32(0x40);
    return bytes;
}

