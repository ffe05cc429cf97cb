#pragma once
#include "imagecodecs/codecs/BlockDctTables.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// The encoder's codes as runs of bits ready for the writer, each one look-up: a packed run
// holds its bits above kBlockDctPackedLengthBits and its length below them; 0 where there
// is no run (the pair takes the escape).
constexpr uint32_t kBlockDctPackedLengthBits = 8;
constexpr uint32_t kBlockDctPackedLengthMask = (1u << kBlockDctPackedLengthBits) - 1;

constexpr uint32_t BlockDctPackedBits(uint32_t packed) { return packed >> kBlockDctPackedLengthBits; }
constexpr uint32_t BlockDctPackedLength(uint32_t packed) { return packed & kBlockDctPackedLengthMask; }

// A DC difference's size code with its value bits behind it, for differences within
// kBlockDctDcTableReach either way (the 8-bit samples' differences always are).
constexpr int32_t kBlockDctDcTableReach = 255;
constexpr int32_t kBlockDctDcTableEntries = 2 * kBlockDctDcTableReach + 1;
struct sBlockDctDcRuns {
    uint32_t luma[kBlockDctDcTableEntries];
    uint32_t chroma[kBlockDctDcTableEntries];
};
extern const sBlockDctDcRuns kBlockDctDcRuns;

// A run of zeros 0..kBlockDctMaxRun and a signed level -kBlockDctMaxLevel..kBlockDctMaxLevel
// as its pair code with the sign bit behind it; 0 where the pair takes the escape.
constexpr int32_t kBlockDctSignedLevels = 2 * kBlockDctMaxLevel + 1;
// Level-major, so a look-up's index is a shift and an add (kBlockDctMaxRun + 1 is 32).
struct sBlockDctSignedPairRuns {
    uint32_t runs[kBlockDctSignedLevels][kBlockDctMaxRun + 1];
};
extern const sBlockDctSignedPairRuns kBlockDctSignedPairRuns;

// The packed run of a pair, 0 for the escape.
inline uint32_t BlockDctSignedPairRun(int run, int32_t level) {
    if (run > kBlockDctMaxRun || uint32_t(level + kBlockDctMaxLevel) >= uint32_t(kBlockDctSignedLevels)) return 0;
    return kBlockDctSignedPairRuns.runs[level + kBlockDctMaxLevel][run];
}

// BlockDctScanFromRaster one set bit at a time: cheaper for the few nonzero levels most
// blocks have, never more than a step per level coded.
inline constexpr std::array<uint8_t, kBlockDctCoefficients> kBlockDctScanOfRaster = [] {
    std::array<uint8_t, kBlockDctCoefficients> scan{};
    for (int position = 0; position < kBlockDctCoefficients; ++position)
        scan[kBlockDctZigZag[position]] = uint8_t(position);
    return scan;
}();

inline uint64_t BlockDctScanFromRasterBits(uint64_t raster) {
    uint64_t scan = 0;
    for (raster &= ~uint64_t(1); raster != 0; raster &= raster - 1)
        scan |= uint64_t(1) << kBlockDctScanOfRaster[size_t(std::countr_zero(raster))];
    return scan;
}
