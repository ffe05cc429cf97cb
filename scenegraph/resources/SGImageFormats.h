#pragma once
// The pixel formats of image data: one code per image, fixing the bytes per row and the
// bytes of a level of a given size, and the graphics layer's descriptor of each.
#include <cstdint>

namespace nKRGraphic4 {
class cIPixelFormat;
}

enum eSGImageFormat : uint32_t {
    kSGImageARGB32 = 1,       // blue, green, red, alpha bytes
    kSGImageRGB24 = 2,        // blue, green, red bytes
    kSGImageAlpha8 = 3,
    kSGImageDXT1 = 4,
    kSGImageDXT3 = 5,
    kSGImageLuminance8 = 6,   // a height map
    kSGImageLuminance16 = 7,  // a height map
    kSGImageDXT5 = 8,
    kSGImageNormalMap24 = 9,  // laid out as RGB24
};

// The row pitch and byte size of a level, in 64 bits so that sizes from records are
// compared before anything narrower holds them. Unknown codes and empty sizes give 0.
struct sSGLevelSize {
    uint64_t pitch = 0;
    uint64_t byteSize = 0;
};
sSGLevelSize SGLevelSize(uint32_t width, uint32_t height, uint32_t format);

// The graphics layer's descriptor of the code (the unknown descriptor for other codes).
nKRGraphic4::cIPixelFormat* SGImagePixelFormat(uint32_t format);

// Whether one side of a mip level halves into the next (0 counts, as the chain rules
// take it).
inline bool SGIsPowerOfTwo(uint32_t side) { return (side & (side - 1)) == 0; }
