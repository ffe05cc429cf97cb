/*
 * Builds at compile time the constants that the header's inlined corner steps load, and wraps
 * those steps in a callable function. Most arrays repeat one value in all eight lanes; the term
 * arrays differ by lane, so one multiply, add, shift and sign step yields all eight terms.
 */
#include "imagecodecs/codecs/BlockDctInverseCorner.h"

#include <algorithm>

namespace {

constexpr sBlockDctCornerConstants MakeCornerConstants() {
    sBlockDctCornerConstants constants{};
    std::ranges::fill(constants.halfRoot, kBlockDctHalfRoot);
    std::ranges::fill(constants.halfRootLowMask, kBlockDctCornerHalfRootLowMask);
    std::ranges::fill(constants.halfRootRounding, int32_t(kBlockDctCornerHalfRootRounding));
    std::ranges::fill(constants.columnRounding, kBlockDctCornerColumnRounding);
    std::ranges::fill(constants.clipLow, kBlockDctClipLow);
    std::ranges::fill(constants.clipHigh, kBlockDctClipHigh);
    std::ranges::fill(constants.clipOffset, -kBlockDctClipLow);
    // The range's width is a power of two, so high minus low is all ones and its complement covers
    // the remaining bits, the sign bit included.
    std::ranges::fill(constants.clipOutside, ~(kBlockDctClipHigh - kBlockDctClipLow));
    std::ranges::fill(constants.w1, kBlockDctW1);
    std::ranges::fill(constants.w7, kBlockDctW7);
    std::ranges::fill(constants.productRounding, int32_t(kBlockDctCornerProductRounding));
    // Lanes 0..3: p, h(p + q), h(p - q), q; lanes 4..7 the same mirrored and negated.
    constexpr int32_t kFactors[4] = {kBlockDctW1, kBlockDctCornerSumFactor, kBlockDctCornerDifferenceFactor, kBlockDctW7};
    // Lanes 0 and 3 are plain products, so they take no rounding and no shift.
    constexpr int32_t kRounding[4] = {0, int32_t(kBlockDctCornerHalfRootRounding), int32_t(kBlockDctCornerHalfRootRounding), 0};
    constexpr int32_t kShift[4] = {0, kBlockDctCornerHalfRootShift, kBlockDctCornerHalfRootShift, 0};
    for (int lane = 0; lane < 4; ++lane) {
        constants.termFactors[lane] = constants.termFactors[7 - lane] = kFactors[lane];
        constants.termRounding[lane] = constants.termRounding[7 - lane] = kRounding[lane];
        constants.termShift[lane] = constants.termShift[7 - lane] = kShift[lane];
        constants.termSigns[lane] = 1;
        // The sign is applied after the shift, which keeps mirrored terms exact negatives: a
        // product of 128 gives (128 + 128) >> 8 = 1 and so -1, whereas negating first would give
        // 0.
        constants.termSigns[7 - lane] = -1;
    }
    return constants;
}

}  // namespace

constinit const sBlockDctCornerConstants kBlockDctCornerConstants = MakeCornerConstants();

__attribute__((target("avx2"))) void BlockDctInverseCornerAvx2(const int32_t coefficients[64], int32_t samples[64]) {
    BlockDctInverseCornerLanes(coefficients, samples);
}
