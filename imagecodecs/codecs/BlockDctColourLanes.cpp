/*
 * Builds the AVX2 colour step's constants at compile time, each factor repeated across its whole
 * vector.
 */
#include "imagecodecs/codecs/BlockDctColourLanes.h"

#include <algorithm>

namespace {

constexpr int32_t kColourOffsetAfterShift = 128 << 16;
constexpr int16_t kColourOpaque = 255;

constexpr sBlockDctColourLanes MakeColourLanes() {
    sBlockDctColourLanes lanes{};
    std::ranges::fill(lanes.luma, kBlockDctLumaFactor);
    // 32752 + 8388608 = 8421360: with luma and chroma 0, the shift by 16 gives 128.
    std::ranges::fill(lanes.lumaRoundingAndOffset, kBlockDctColourRounding + kColourOffsetAfterShift);
    std::ranges::fill(lanes.blueFromCb, kBlockDctBlueFromCb);
    std::ranges::fill(lanes.greenFromCb, kBlockDctGreenFromCb);
    std::ranges::fill(lanes.greenFromCr, kBlockDctGreenFromCr);
    std::ranges::fill(lanes.redFromCr, kBlockDctRedFromCr);
    std::ranges::fill(lanes.opaque, kColourOpaque);
    return lanes;
}

}  // namespace

// constinit rejects run-time initialisation, so code running during static start-up never reads
// zeros here.
constinit const sBlockDctColourLanes kBlockDctColourLanes = MakeColourLanes();
