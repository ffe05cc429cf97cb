#pragma once
#include <cstdint>

namespace nKRGraphic4 {
class cIDevice;
class cIPixelFormat;
}  // namespace nKRGraphic4

// What a texture is created with, once its format and size are fitted to the device.
struct sKRTextureDescription {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t levels = 0;
    nKRGraphic4::cIPixelFormat* format = nullptr;
};

// Bits of the texture manager's format flags.
inline constexpr uint32_t kKRTextureAllowDeep = 1;        // more than 16 bits per pixel
inline constexpr uint32_t kKRTextureAllowCompressed = 2;  // block-compressed formats
inline constexpr uint32_t kKRDefaultTextureFormatFlags = kKRTextureAllowDeep | kKRTextureAllowCompressed;

// The scene graph's texture manager's format flags; the default ones without a manager.
uint32_t KRCurrentTextureFormatFlags();

// The format and size of a texture of kind 4 (2D) or 6 (cube) for the device: the wanted
// format when the device takes it and the flags allow it, else the smallest RGB format
// with the wanted colour and alpha bits (then half of them); with convert the wanted
// format is first the 24-bit RGB one. Cubes are square of (width + height) / 2. False,
// leaving out alone, when no format qualifies.
bool KRChooseTextureDescription(sKRTextureDescription* out, nKRGraphic4::cIDevice* device, uint32_t formatFlags,
                                uint32_t width, uint32_t height, int32_t levels, nKRGraphic4::cIPixelFormat* format,
                                bool convert, int32_t kind);
