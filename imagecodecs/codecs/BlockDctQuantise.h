#pragma once
#include <cstdint>

// The encoder's intra quantiser for one scale code: the DC coefficient divided by 8 and
// rounded half away from zero; each other coefficient c with the matrix weight w and
// m = 2 x scale code to sign(c) x min(255, ((3m + 2) / 4 + (32 |c| + w / 2) / w) / (2m))
// in integer division. The divisions are taken as products with reciprocals, exact for
// |c| up to kBlockDctQuantiseMaxMagnitude (the forward DCT of 8-bit samples stays below
// 1024).
constexpr int32_t kBlockDctQuantiseMaxMagnitude = 4096;

struct sBlockDctQuantiser {
    alignas(16) float addend[64];      // w / 2 + 0.5
    alignas(16) float reciprocal[64];  // 1 / w
    alignas(32) int32_t zeroBelow[64];  // magnitudes below quantise to level 0
    // zeroBelow in 16 bits, each pair of rows r, r + 1 in the order a 256-bit 32-to-16-bit
    // pack leaves them: r 0..3, r + 1 0..3, r 4..7, r + 1 4..7.
    alignas(32) int16_t zeroBelowPairs[64];
    float roundingAddend = 0;          // (3m + 2) / 4 + 0.5
    float stepReciprocal = 0;          // 1 / (2m)
};

void BlockDctMakeQuantiser(uint32_t scaleCode, sBlockDctQuantiser* quantiser);

// Both forms answer where the nonzero levels lie: bit i for raster index i.
uint64_t BlockDctQuantise(const sBlockDctQuantiser& quantiser, const int32_t coefficients[64], int16_t levels[64]);

// The same eight lanes at a time, the same levels; only where the processor has AVX2. It
// finds the nonzero levels by comparing magnitudes with zeroBelow and takes the quotients
// only for the sixteen-coefficient groups that have any (most blocks' high frequencies
// have none).
uint64_t BlockDctQuantiseAvx2(const sBlockDctQuantiser& quantiser, const int32_t coefficients[64],
                              int16_t levels[64]);
