#pragma once
#include <cstdint>

// 8-bit channel arithmetic shared by every pixel path, so the wide (SSE2) and the
// per-pixel code give the same results: a product of two channels is divided by 255
// and rounded to nearest.
inline uint32_t KRMul255(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}
inline uint32_t KRChannel(uint32_t argb, uint32_t index) { return (argb >> (8 * index)) & 0xFF; }
inline uint32_t KRPack(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }
inline uint32_t KRClamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : uint32_t(v); }
