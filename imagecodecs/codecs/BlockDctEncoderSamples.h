#pragma once
#include "imagecodecs/codecs/BlockDct.h"

#include <cstdint>

// One macroblock's samples in the colour formula, converted straight from the caller's
// pixels into a buffer that stays in the first-level cache while its blocks are coded:
// nothing goes through memory twice. Luma samples lie in -111..107, so a byte holds one;
// chroma samples lie in -112..112, so 16 bits hold the sum of a 2 x 2 square.
constexpr int32_t kBlockDctChromaSide = kBlockDctMacroblock / 2;

struct sBlockDctMacroblockPixels {
    alignas(32) int8_t luma[kBlockDctMacroblock * kBlockDctMacroblock];  // 16 rows of 16
    alignas(32) int16_t blueSum[kBlockDctChromaSide * kBlockDctChromaSide];
    alignas(32) int16_t redSum[kBlockDctChromaSide * kBlockDctChromaSide];
};

// The caller's 32-bit pixels (blue, green, red, alpha) at the pitch; positions past the
// right or bottom edge take the edge pixels.
struct sBlockDctSource {
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0, pitch = 0;
};

// The macroblock whose top left pixel is (left, top), both multiples of 16 within the
// padded picture; avx2 takes the eight-lane form (the same samples), only where the
// processor has it.
void BlockDctConvertMacroblock(const sBlockDctSource& source, int64_t left, int64_t top, bool avx2,
                               sBlockDctMacroblockPixels* out);

