#pragma once
#include <cstdint>

// The decoder's colour formula in fixed point: each channel is
// (kBlockDctLumaFactor y + c + kBlockDctColourRounding) >> 16, plus 128, with
// c = kBlockDctBlueFromCb cb (blue), kBlockDctGreenFromCb cb + kBlockDctGreenFromCr cr
// (green), kBlockDctRedFromCr cr (red).
constexpr int32_t kBlockDctLumaFactor = 76284, kBlockDctColourRounding = 32752;
constexpr int32_t kBlockDctBlueFromCb = 132252, kBlockDctGreenFromCb = -25625, kBlockDctGreenFromCr = -53281,
                  kBlockDctRedFromCr = 104595;

// The eight-lane colour step's constants, defined apart from the decoder that inlines the
// step: GCC then takes each as a memory operand instead of building it from an immediate
// in three instructions for every macroblock.
struct sBlockDctColourLanes {
    alignas(32) int32_t luma[8];
    alignas(32) int32_t lumaRoundingAndOffset[8];  // the rounding + (128 << 16): the 128 rides ahead
    alignas(32) int32_t blueFromCb[8];
    alignas(32) int32_t greenFromCb[8];
    alignas(32) int32_t greenFromCr[8];
    alignas(32) int32_t redFromCr[8];
    alignas(32) int16_t opaque[16];  // 255, the alpha of every pixel
};
extern const sBlockDctColourLanes kBlockDctColourLanes;
