#include "imagecodecs/codecs/BlockDctEncoderCodes.h"
#include "imagecodecs/codecs/BlockDctTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The bits of a packed run as a string of 0s and 1s, most significant first.
std::string PackedRunString(uint32_t packed) {
    std::string out;
    for (uint32_t bit = BlockDctPackedLength(packed); bit-- > 0;) out += (BlockDctPackedBits(packed) >> bit) & 1 ? '1' : '0';
    return out;
}

std::string CodeString(uint32_t bits, uint32_t length) {
    std::string out;
    for (uint32_t bit = length; bit-- > 0;) out += (bits >> bit) & 1 ? '1' : '0';
    return out;
}

}  // namespace

// Every DC difference the table holds is its size code followed by the difference in
// size bits, a negative one as the ones' complement of its magnitude.
TEST(BlockDctEncoderCodes, DcRunsAreTheSizeCodeAndTheDifferenceBits) {
    for (int32_t difference = -kBlockDctDcTableReach; difference <= kBlockDctDcTableReach; ++difference) {
        const uint32_t magnitude = uint32_t(std::abs(difference));
        uint32_t size = 0;
        while ((magnitude >> size) != 0) ++size;
        const uint32_t value = difference < 0 ? ~magnitude & ((1u << size) - 1) : magnitude;
        const uint32_t index = uint32_t(difference + kBlockDctDcTableReach);
        const sBlockDctCode luma = kBlockDctLumaDcSize[size], chroma = kBlockDctChromaDcSize[size];
        ASSERT_EQ(PackedRunString(kBlockDctDcRuns.luma[index]), CodeString(luma.bits, luma.length) + CodeString(value, size))
            << difference;
        ASSERT_EQ(PackedRunString(kBlockDctDcRuns.chroma[index]),
                  CodeString(chroma.bits, chroma.length) + CodeString(value, size))
            << difference;
    }
}

// A signed pair is the unsigned pair's code with the sign bit behind it (1 for negative),
// and no run (the escape) wherever the unsigned pair has no code, out-of-table runs and
// levels included.
TEST(BlockDctEncoderCodes, SignedPairRunsAreThePairCodeAndItsSign) {
    int coded = 0;
    for (int run = 0; run <= 62; ++run)
        for (int32_t level = -2 * kBlockDctMaxLevel; level <= 2 * kBlockDctMaxLevel; ++level) {
            const sBlockDctCode code = BlockDctCoefficientCode(run, std::abs(level));
            const uint32_t packed = BlockDctSignedPairRun(run, level);
            if (level == 0 || code.length == 0) {
                ASSERT_EQ(packed, 0u) << run << " " << level;
                continue;
            }
            ASSERT_EQ(PackedRunString(packed), CodeString(code.bits, code.length) + (level < 0 ? "1" : "0"))
                << run << " " << level;
            ++coded;
        }
    EXPECT_EQ(coded, 2 * 111);  // every pair code, both signs
}
