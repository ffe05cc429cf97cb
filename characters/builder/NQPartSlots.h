#pragma once
#include <cstdint>

// The bits of a character's part slots, as the part records and outfits carry them.
namespace nNQPartSlots {
constexpr uint32_t kHair = 0x01, kBody = 0x02, kTop = 0x04, kFull = 0x08, kBottom = 0x10, kSixth = 0x20;
}  // namespace nNQPartSlots
