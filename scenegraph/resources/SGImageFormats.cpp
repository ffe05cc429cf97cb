/*
 * Turns an image format code into level sizes and into the graphics layer's pixel format
 * descriptor. Both functions switch over the same codes, so a new format needs a case in each; a
 * code without one gets zero sizes from the first and the unknown descriptor from the second.
 */
#include "scenegraph/resources/SGImageFormats.h"

#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"

namespace {

constexpr uint64_t kBlockEdge = 4;

// Rounds up to whole blocks, so a side of 5 takes 2. Widening before the addition keeps sides near
// the 32-bit limit from wrapping.
uint64_t Blocks(uint32_t side) { return (uint64_t(side) + kBlockEdge - 1) / kBlockEdge; }

}  // namespace

sSGLevelSize SGLevelSize(uint32_t width, uint32_t height, uint32_t format) {
    // A side of 0 makes an empty level in every format.
    if (width == 0 || height == 0) return {};
    uint64_t pitch = 0;
    uint64_t rows = height;
    switch (format) {
        case kSGImageARGB32: pitch = 4ull * width; break;
        case kSGImageRGB24:
        case kSGImageNormalMap24: pitch = 3ull * width; break;
        case kSGImageAlpha8:
        case kSGImageLuminance8: pitch = width; break;
        case kSGImageLuminance16: pitch = 2ull * width; break;
        // In block formats the pitch covers a row of 4x4 blocks, not a row of pixels. A 10x6 DXT1
        // level has 3 blocks across and 2 down: pitch 24, 48 bytes in all.
        case kSGImageDXT1:
            pitch = 8 * Blocks(width);
            rows = Blocks(height);
            break;
        case kSGImageDXT3:
        case kSGImageDXT5:
            pitch = 16 * Blocks(width);
            rows = Blocks(height);
            break;
        default: return {};
    }
    return {pitch, pitch * rows};
}

nKRGraphic4::cIPixelFormat* SGImagePixelFormat(uint32_t format) {
    nKRGraphic4::cIPixelFormatRegistry* registry = nKRGraphic4::GetPixelFormatRegistry();
    nKRGraphic4::cIPixelFormat* found = nullptr;
    switch (format) {
        case kSGImageARGB32: found = registry->FindRGBPixelFormat(32, 8, 8, 8, 8); break;
        case kSGImageRGB24:
        case kSGImageNormalMap24: found = registry->FindRGBPixelFormat(24, 0, 8, 8, 8); break;
        case kSGImageAlpha8: found = registry->FindRGBPixelFormat(8, 8, 0, 0, 0); break;
        case kSGImageLuminance8: found = registry->FindLuminancePixelFormat(8, 0, 8); break;
        case kSGImageLuminance16: found = registry->FindLuminancePixelFormat(16, 0, 16); break;
        case kSGImageDXT1: found = registry->FindCompressedPixelFormat(1); break;
        case kSGImageDXT3: found = registry->FindCompressedPixelFormat(3); break;
        case kSGImageDXT5: found = registry->FindCompressedPixelFormat(5); break;
        default: break;
    }
    // Also covers a known code for which the registry finds no descriptor.
    return found ? found : registry->GetUnknownPixelFormat();
}
