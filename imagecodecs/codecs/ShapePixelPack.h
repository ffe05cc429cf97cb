#pragma once
#include "imagecodecs/codecs/ShapePixelCodes.h"

#include <cstddef>
#include <cstdint>

// Packs caller rows into the stored form of a code the writer produces (all but the S3TC
// ones, which the S3TC encoder writes), then swizzles them when asked.

struct ShapePackSource {
    const uint8_t* pixels = nullptr;  // blue, green, red, alpha; or one index a byte
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool indexed = false;                     // one palette index a byte
    const uint8_t (*palette)[4] = nullptr;    // 256 entries, for indexed rows under 100 and 101
    ShapeChannelBits bits;                    // the description's, for 101's grey channel
};

// Bytes the packed data of the code takes (ShapeLevelBytes); 0 for a code the writer
// does not pack.
uint64_t ShapePackedBytes(uint32_t code, int32_t width, int32_t height);

// Packs into output, which holds ShapePackedBytes bytes; swizzled when asked (each 4:2:0
// plane on its own). False, with the reason logged, for a code the writer does not pack,
// indexed rows under a code that needs 32-bit ones (or the other way round), a swizzle of
// sides that are not powers of two, or a short output.
bool ShapePackRows(uint32_t code, const ShapePackSource& source, bool swizzle, uint8_t* output, size_t capacity);
