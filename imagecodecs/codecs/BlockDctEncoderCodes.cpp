/*
 * Builds the encoder's two look-up tables, so that coding a DC difference or a run and level pair
 * is a load instead of a calculation. The DC table is fixed at compile time, while the pair table
 * is filled during start-up, so initialisers in other source files must not rely on it.
 */
#include "imagecodecs/codecs/BlockDctEncoderCodes.h"

#include <bit>

namespace {

// The size code and value bits of each difference, as the coder's DC step writes them.
constexpr void BlockDctFillDcRuns(const sBlockDctCode (&sizes)[kBlockDctMaxDcSize + 1],
                                  uint32_t (&runs)[kBlockDctDcTableEntries]) {
    for (int32_t difference = -kBlockDctDcTableReach; difference <= kBlockDctDcTableReach; ++difference) {
        const uint32_t magnitude = uint32_t(difference < 0 ? -difference : difference);
        // For -5 the magnitude 5 gives size 3, and the value bits are -5 + 7 = 2, written 010.
        const uint32_t size = uint32_t(std::bit_width(magnitude));
        runs[difference + kBlockDctDcTableReach] = BlockDctPackDcRun(sizes[size], difference, size);
    }
}

constexpr sBlockDctDcRuns BlockDctMakeDcRuns() {
    sBlockDctDcRuns runs{};
    BlockDctFillDcRuns(kBlockDctLumaDcSize, runs.luma);
    BlockDctFillDcRuns(kBlockDctChromaDcSize, runs.chroma);
    return runs;
}

sBlockDctSignedPairRuns BlockDctMakeSignedPairRuns() {
    sBlockDctSignedPairRuns runs{};
    for (int run = 0; run <= kBlockDctMaxRun; ++run)
        for (int32_t level = 1; level <= kBlockDctMaxLevel; ++level) {
            const sBlockDctCode code = BlockDctCoefficientCode(run, level);
            // Pairs without a code keep the 0 that sends the encoder to the escape.
            if (code.length == 0) continue;
            // The sign follows the code as its last bit, 0 for positive and 1 for negative, hence
            // the extra bit of length.
            runs.runs[kBlockDctMaxLevel + level][run] = BlockDctPackRun(uint32_t(code.bits) << 1, code.length + 1u);
            runs.runs[kBlockDctMaxLevel - level][run] = BlockDctPackRun(uint32_t(code.bits) << 1 | 1u, code.length + 1u);
        }
    return runs;
}

}  // namespace

constinit const sBlockDctDcRuns kBlockDctDcRuns = BlockDctMakeDcRuns();
// Built from the pair grid (filled before any code runs) before main.
const sBlockDctSignedPairRuns kBlockDctSignedPairRuns = BlockDctMakeSignedPairRuns();
