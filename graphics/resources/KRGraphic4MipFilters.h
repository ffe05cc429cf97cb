#pragma once
#include <cstdint>

namespace nKRGraphic4 {

// The filters that make one mip level from the level above it. Every average rounds up,
// ceil((a + b) / 2), channel by channel: 32-bit pixels in 8-8-8-8 or 2-10-10-10 lanes,
// one-byte pixels as (a + b + 1) >> 1. The destination is the source halved, rounding up.

enum class eMipLanes { k8888, k2101010 };

// Rounding-up average of two packed 32-bit pixels.
uint32_t AveragePacked(uint32_t a, uint32_t b, eMipLanes lanes);

// Pitches are in bytes. Box: the average of the averages of each 2 x 2 square; a source
// one pixel wide or high is not averaged across that direction. Tent: weights 1, 3, 3, 1
// over source positions 2x - 1 .. 2x + 2 in each direction, edges mirrored without
// repeating the edge sample (position -1 reads 1, n reads n - 2); a source of 2 becomes 1
// by the plain average.
void HalveBox32(const uint8_t* source, uint32_t sourcePitch, uint32_t width, uint32_t height, uint8_t* destination,
                uint32_t destinationPitch, eMipLanes lanes);
void HalveTent32(const uint8_t* source, uint32_t sourcePitch, uint32_t width, uint32_t height, uint8_t* destination,
                 uint32_t destinationPitch, eMipLanes lanes);
void HalveBox8(const uint8_t* source, uint32_t sourcePitch, uint32_t width, uint32_t height, uint8_t* destination,
               uint32_t destinationPitch);
void HalveTent8(const uint8_t* source, uint32_t sourcePitch, uint32_t width, uint32_t height, uint8_t* destination,
                uint32_t destinationPitch);

}  // namespace nKRGraphic4
