#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/generated/SGGeneratedImage.h"
#include "scenegraph/generated/SGGeneratedTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kPixelBytes = 3;  // RGB24: blue, green, red
constexpr double kLargestByte = 255.0;

// The nearest whole number within 0..255 (not finite: 0), so no value outside a byte is
// ever converted to one.
uint8_t ChannelByte(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= kLargestByte) return 255;
    return uint8_t(std::nearbyint(value));
}

// The colour at t along the ramp, as RGB24 bytes. A ramp one pixel long stays at a
// (t = 0) rather than dividing by zero.
void RampPixel(uint8_t pixel[kPixelBytes], const float a[3], const float b[3], uint32_t index, uint32_t length) {
    const double t = length > 1 ? double(index) / double(length - 1) : 0.0;
    for (int c = 0; c < 3; ++c) pixel[2 - c] = ChannelByte((1.0 - t) * double(a[c]) + t * double(b[c]));
}

// The level's pixels when its buffer holds every row at its pitch.
uint8_t* WholeLevel(cIImageData* image) {
    uint8_t* pixels = image->GetLevelPixels(0);
    const uint64_t needed = uint64_t(image->GetLevelPitch(0)) * image->GetLevelHeight(0);
    return pixels && needed <= image->GetLevelByteSize(0) ? pixels : nullptr;
}

}  // namespace

cKRAutoRef<cIImageData> SGMakeHorizontalRampImage(uint32_t width, uint32_t height, const float a[3],
                                                  const float b[3]) {
    cKRAutoRef<cIImageData> image = SGNewGeneratedImage("horizontal ramp", width, height, 1, kSGImageRGB24, 1);
    if (!image) return {};
    uint8_t* pixels = WholeLevel(image.Get());
    if (!pixels) return image;
    const uint64_t pitch = image->GetLevelPitch(0);
    for (uint32_t x = 0; x < width; ++x) RampPixel(pixels + uint64_t(x) * kPixelBytes, a, b, x, width);
    for (uint32_t y = 1; y < height; ++y) std::memcpy(pixels + y * pitch, pixels, uint64_t(width) * kPixelBytes);
    return image;
}

cKRAutoRef<cIImageData> SGMakeVerticalRampImage(uint32_t width, uint32_t height, const float a[3], const float b[3]) {
    cKRAutoRef<cIImageData> image = SGNewGeneratedImage("vertical ramp", width, height, 1, kSGImageRGB24, 1);
    if (!image) return {};
    uint8_t* pixels = WholeLevel(image.Get());
    if (!pixels) return image;
    const uint64_t pitch = image->GetLevelPitch(0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + y * pitch;
        uint8_t pixel[kPixelBytes];
        RampPixel(pixel, a, b, y, height);
        for (uint32_t x = 0; x < width; ++x) std::memcpy(row + uint64_t(x) * kPixelBytes, pixel, kPixelBytes);
    }
    return image;
}
