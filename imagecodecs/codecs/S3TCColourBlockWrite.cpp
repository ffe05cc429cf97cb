/*
 * Packs two end points and sixteen palette indices into eight bytes, renumbering a copy of the
 * indices whenever the end points must change or swap.
 */
#include "imagecodecs/codecs/S3TCColourBlockWrite.h"

#include <utility>

namespace {

constexpr uint8_t kTransparentIndex = 3;
// Index remaps when the end points swap: 0 <-> 1, and 2 <-> 3 with four colours.
constexpr uint8_t kSwapFour[4] = {1, 0, 3, 2};
constexpr uint8_t kSwapThree[4] = {1, 0, 2, 3};

}  // namespace

void S3TCWriteColourBlock(uint16_t c0, uint16_t c1, bool threeColour, const uint8_t indices[kS3TCBlockPixels],
                          uint8_t block[8]) {
    uint8_t chosen[kS3TCBlockPixels];
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) chosen[p] = indices[p];
    if (c0 == c1) {
        c1 = uint16_t(c0 + 1);  // white wraps to 0; the swap below restores the order
        // Runs before threeColour is forced on, so index 3 of a four-colour block becomes 0
        // instead of turning transparent.
        for (uint8_t& index : chosen)
            if (!(threeColour && index == kTransparentIndex)) index = 0;
        threeColour = true;
    }
    const bool swap = threeColour ? c0 > c1 : c0 < c1;
    if (swap) {
        std::swap(c0, c1);
        // Indices must already be 0 to 3, as they subscript the table before the mask below.
        for (uint8_t& index : chosen) index = threeColour ? kSwapThree[index] : kSwapFour[index];
    }
    block[0] = uint8_t(c0);
    block[1] = uint8_t(c0 >> 8);
    block[2] = uint8_t(c1);
    block[3] = uint8_t(c1 >> 8);
    for (uint32_t row = 0; row < 4; ++row) {
        uint32_t bits = 0;
        // The row's first pixel takes the lowest bits: indices 1, 0, 3, 2 give 1 + 0 + 48 + 128 =
        // 177.
        for (uint32_t column = 0; column < 4; ++column) bits |= uint32_t(chosen[row * 4 + column] & 3) << (column * 2);
        block[4 + row] = uint8_t(bits);
    }
}
