#include "imagecodecs/codecs/BlockDctInverseCorner.h"

namespace {

constexpr void FillLanes(int32_t (&lanes)[8], int32_t value) {
    for (int32_t& lane : lanes) lane = value;
}

constexpr sBlockDctCornerConstants MakeCornerConstants() {
    sBlockDctCornerConstants constants{};
    FillLanes(constants.halfRoot, kBlockDctHalfRoot);
    FillLanes(constants.halfRootLowMask, kBlockDctCornerHalfRootLowMask);
    FillLanes(constants.halfRootRounding, int32_t(kBlockDctCornerHalfRootRounding));
    FillLanes(constants.columnRounding, kBlockDctCornerColumnRounding);
    FillLanes(constants.clipLow, kBlockDctClipLow);
    FillLanes(constants.clipHigh, kBlockDctClipHigh);
    FillLanes(constants.w1, kBlockDctW1);
    FillLanes(constants.w7, kBlockDctW7);
    FillLanes(constants.productRounding, int32_t(kBlockDctCornerProductRounding));
    return constants;
}

}  // namespace

constinit const sBlockDctCornerConstants kBlockDctCornerConstants = MakeCornerConstants();

__attribute__((target("avx2"))) void BlockDctInverseCornerAvx2(const int32_t coefficients[64], int32_t samples[64]) {
    BlockDctInverseCornerLanes(coefficients, samples);
}
