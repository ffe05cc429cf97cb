#pragma once
#include "imagecodecs/codecs/BlockDctTables.h"

#include <cstdint>

// The encoder's codes as runs of bits ready for the writer, each one look-up: a packed run
// holds its bits above kBlockDctPackedLengthBits and its length below them; 0 where there
// is no run (the pair takes the escape).
constexpr uint32_t kBlockDctPackedLengthBits = 8;
constexpr uint32_t kBlockDctPackedLengthMask = (1u << kBlockDctPackedLengthBits) - 1;

constexpr uint32_t BlockDctPackedBits(uint32_t packed) { return packed >> kBlockDctPackedLengthBits; }
constexpr uint32_t BlockDctPackedLength(uint32_t packed) { return packed & kBlockDctPackedLengthMask; }
constexpr uint32_t BlockDctPackRun(uint32_t bits, uint32_t length) { return bits << kBlockDctPackedLengthBits | length; }

// A DC difference's size code with its value bits behind it, for differences within
// kBlockDctDcTableReach either way (the 8-bit samples' differences always are).
constexpr int32_t kBlockDctDcTableReach = 255;
constexpr int32_t kBlockDctDcTableEntries = 2 * kBlockDctDcTableReach + 1;
struct sBlockDctDcRuns {
    uint32_t luma[kBlockDctDcTableEntries];
    uint32_t chroma[kBlockDctDcTableEntries];
};
extern const sBlockDctDcRuns kBlockDctDcRuns;

// A DC difference's size code (for size bits) with the difference in size bits behind it,
// packed: a negative difference d as d + 2^size - 1; a difference too large for its size
// keeps only its low bits.
constexpr uint32_t BlockDctPackDcRun(const sBlockDctCode& sizeCode, int32_t difference, uint32_t size) {
    const int32_t value = difference < 0 ? difference + (1 << size) - 1 : difference;
    const uint32_t valueBits = uint32_t(value) & ((1u << size) - 1);
    return BlockDctPackRun(uint32_t(sizeCode.bits) << size | valueBits, sizeCode.length + size);
}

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
