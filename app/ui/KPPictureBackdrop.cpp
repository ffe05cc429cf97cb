/*
 * Rewrites a rectangle of 32-bit pixels in place, through one shared walker that applies a
 * per-pixel change. Compositing comes before the key step, because a blend over the fill can
 * itself land on the key colour.
 */
#include "app/ui/KPPictureBackdrop.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr uint32_t kOpaque = 0xff000000u;
constexpr uint32_t kColourBits = 0x00ffffffu;
constexpr uint32_t kFull = 255;
constexpr uint32_t kGreenLowBit = 0x100;

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & kFull; }

// One channel of colour over fill, weighted by alpha 0..255, rounded to nearest.
uint32_t Blend(uint32_t colour, uint32_t fill, uint32_t alpha) {
    // The two weights add up to 255, so the result stays within 0..255 and cannot spill into the
    // next channel. Adding 127 before the division rounds: colour 200 over fill 255 at alpha 128
    // gives (25600 + 32385 + 127) / 255 = 227.
    return (colour * alpha + fill * (kFull - alpha) + kFull / 2) / kFull;
}

uint32_t OverFill(uint32_t pixel, uint32_t fill) {
    const uint32_t alpha = pixel >> 24;
    if (alpha == kFull) return pixel;
    // The top byte of the fill is never read; alpha 0 yields the plain fill colour.
    uint32_t out = kOpaque;
    for (const int shift : {16, 8, 0}) out |= Blend(Channel(pixel, shift), Channel(fill, shift), alpha) << shift;
    return out;
}

// Applies change to every pixel of the rectangle; rows need not be aligned.
template <typename tChange>
void EachPixel(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height, tChange change) {
    for (uint32_t y = 0; y < height; ++y) {
        // The offset is computed in 64 bits because an unsigned row times a signed pitch would
        // turn a negative pitch into a huge one.
        uint8_t* row = pixels + int64_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, row + size_t(x) * 4, 4);
            pixel = change(pixel);
            std::memcpy(row + size_t(x) * 4, &pixel, 4);
        }
    }
}

}  // namespace

void KPCompositeOverFill(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height, uint32_t fill) {
    EachPixel(pixels, pitch, width, height, [fill](uint32_t pixel) { return OverFill(pixel, fill); });
}

void KPAvoidKeyColour(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height, uint32_t key) {
    const uint32_t colour = key & kColourBits;
    EachPixel(pixels, pitch, width, height, [colour](uint32_t pixel) {
        // Alpha is neither compared nor changed: with key 0xFF00FF, pixel 0x80FF00FF becomes
        // 0x80FF01FF.
        return (pixel & kColourBits) == colour ? pixel ^ kGreenLowBit : pixel;
    });
}
