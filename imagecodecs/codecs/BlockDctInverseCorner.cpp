#include "imagecodecs/codecs/BlockDctInverseCorner.h"

namespace {

constexpr void FillCornerLanes(int32_t (&lanes)[8], int32_t value) {
    for (int32_t& lane : lanes) lane = value;
}

constexpr sBlockDctCornerConstants MakeCornerConstants() {
    sBlockDctCornerConstants constants{};
    FillCornerLanes(constants.halfRoot, kBlockDctHalfRoot);
    FillCornerLanes(constants.halfRootLowMask, kBlockDctCornerHalfRootLowMask);
    FillCornerLanes(constants.halfRootRounding, int32_t(kBlockDctCornerHalfRootRounding));
    FillCornerLanes(constants.columnRounding, kBlockDctCornerColumnRounding);
    FillCornerLanes(constants.clipLow, kBlockDctClipLow);
    FillCornerLanes(constants.clipHigh, kBlockDctClipHigh);
    FillCornerLanes(constants.w1, kBlockDctW1);
    FillCornerLanes(constants.w7, kBlockDctW7);
    FillCornerLanes(constants.productRounding, int32_t(kBlockDctCornerProductRounding));
    return constants;
}

}  // namespace

constinit const sBlockDctCornerConstants kBlockDctCornerConstants = MakeCornerConstants();

__attribute__((target("avx2"))) void BlockDctInverseCornerAvx2(const int32_t coefficients[64], int32_t samples[64]) {
    BlockDctInverseCornerLanes(coefficients, samples);
}
