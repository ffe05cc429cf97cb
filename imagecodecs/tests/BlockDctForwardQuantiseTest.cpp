#include "imagecodecs/codecs/BlockDctForwardQuantise.h"
#include "imagecodecs/codecs/BlockDctQuantise.h"
#include "imagecodecs/codecs/BlockDctTransform.h"
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// A block of samples of one kind: flat, smooth, noisy at full range, or one spike.
void ForwardQuantiseSamples(std::mt19937& random, int kind, int8_t bytes[64], int16_t sums[64]) {
    const int base = int(random() % 200) - 100;
    for (int i = 0; i < 64; ++i) {
        int value = base;
        if (kind == 1) value = std::clamp(base + (i % 8) * 3 - (i / 8) * 2, -111, 107);
        if (kind == 2) value = int(random() % 219) - 111;
        if (kind == 3) value = i == int(random() % 64) ? 107 : -111;
        bytes[i] = int8_t(value);
        sums[i] = int16_t(kind == 2 ? int(random() % 897) - 448 : value * 4 + int(random() % 4));
    }
}

}  // namespace

// The transform-and-quantise step gives the plain path's levels and nonzero positions
// (single-precision transform of the widened samples, then the four-lane quantiser) for
// luma bytes and chroma sums, every scale code, flat to noisy blocks.
TEST(BlockDctForwardQuantise, EqualsTheTransformThenTheQuantiser) {
    if (!platform::ProcessorHasWideVectors()) GTEST_SKIP() << "no AVX2";
    std::mt19937 random(144);
    for (uint32_t scaleCode = 1; scaleCode <= 31; ++scaleCode) {
        sBlockDctQuantiser quantiser;
        BlockDctMakeQuantiser(scaleCode, &quantiser);
        for (int i = 0; i < 200; ++i) {
            alignas(32) int8_t bytes[64];
            alignas(32) int16_t sums[64];
            ForwardQuantiseSamples(random, i % 4, bytes, sums);
            float byteSamples[64], sumSamples[64];
            for (int k = 0; k < 64; ++k) {
                byteSamples[k] = float(bytes[k]);
                sumSamples[k] = float(sums[k]) * 0.25f;
            }
            alignas(32) int32_t coefficients[64];
            alignas(32) int16_t expected[64], levels[64];
            BlockDctForward(byteSamples, coefficients);
            uint64_t expectedNonzero = BlockDctQuantise(quantiser, coefficients, expected);
            ASSERT_EQ(BlockDctForwardQuantiseBytesAvx2(bytes, 8, quantiser, levels), expectedNonzero) << scaleCode << " " << i;
            ASSERT_EQ(std::memcmp(levels, expected, sizeof levels), 0) << scaleCode << " " << i;
            BlockDctForward(sumSamples, coefficients);
            expectedNonzero = BlockDctQuantise(quantiser, coefficients, expected);
            ASSERT_EQ(BlockDctForwardQuantiseQuarterSumsAvx2(sums, 8, quantiser, levels), expectedNonzero)
                << scaleCode << " " << i;
            ASSERT_EQ(std::memcmp(levels, expected, sizeof levels), 0) << scaleCode << " " << i;
        }
    }
}
