#include "imagecodecs/codecs/BlockDctColourLanes.h"

namespace {

constexpr int32_t kColourLumaFactor = 76284, kColourLumaRounding = 32752, kColourOffsetAfterShift = 128 << 16;
constexpr int32_t kColourBlueFromCb = 132252, kColourGreenFromCb = -25625, kColourGreenFromCr = -53281,
                  kColourRedFromCr = 104595;
constexpr int16_t kColourOpaque = 255;

template <typename T, int kLanes>
constexpr void FillColourLanes(T (&lanes)[kLanes], T value) {
    for (T& lane : lanes) lane = value;
}

constexpr sBlockDctColourLanes MakeColourLanes() {
    sBlockDctColourLanes lanes{};
    FillColourLanes(lanes.luma, kColourLumaFactor);
    FillColourLanes(lanes.lumaRoundingAndOffset, kColourLumaRounding + kColourOffsetAfterShift);
    FillColourLanes(lanes.blueFromCb, kColourBlueFromCb);
    FillColourLanes(lanes.greenFromCb, kColourGreenFromCb);
    FillColourLanes(lanes.greenFromCr, kColourGreenFromCr);
    FillColourLanes(lanes.redFromCr, kColourRedFromCr);
    FillColourLanes(lanes.opaque, kColourOpaque);
    return lanes;
}

}  // namespace

constinit const sBlockDctColourLanes kBlockDctColourLanes = MakeColourLanes();
