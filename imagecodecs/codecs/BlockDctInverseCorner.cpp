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
    std::ranges::fill(constants.w1, kBlockDctW1);
    std::ranges::fill(constants.w7, kBlockDctW7);
    std::ranges::fill(constants.productRounding, int32_t(kBlockDctCornerProductRounding));
    return constants;
}

}  // namespace

constinit const sBlockDctCornerConstants kBlockDctCornerConstants = MakeCornerConstants();

__attribute__((target("avx2"))) void BlockDctInverseCornerAvx2(const int32_t coefficients[64], int32_t samples[64]) {
    BlockDctInverseCornerLanes(coefficients, samples);
}
