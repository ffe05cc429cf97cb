#pragma once
#include <cstdint>

// The eight-lane colour step's constants, defined apart from the decoder that inlines the
// step: GCC then takes each as a memory operand instead of building it from an immediate
// in three instructions for every macroblock. The formula: each channel is
// (76284 y + c + 32752) >> 16, plus 128, with c = 132252 cb (blue), -25625 cb - 53281 cr
// (green), 104595 cr (red).
struct sBlockDctColourLanes {
    alignas(32) int32_t luma[8];
    alignas(32) int32_t lumaRoundingAndOffset[8];  // 32752 + (128 << 16): the 128 rides ahead
    alignas(32) int32_t blueFromCb[8];
    alignas(32) int32_t greenFromCb[8];
    alignas(32) int32_t greenFromCr[8];
    alignas(32) int32_t redFromCr[8];
    alignas(32) int16_t opaque[16];  // 255, the alpha of every pixel
};
extern const sBlockDctColourLanes kBlockDctColourLanes;
