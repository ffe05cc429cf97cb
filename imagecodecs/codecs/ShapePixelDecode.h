#pragma once
#include <cstddef>
#include <cstdint>

// Turns one image's stored pixels into caller rows: one palette index a byte for 8 bits or
// fewer, else blue, green, red, alpha at the destination pitch. S3TC blocks and wrappers,
// block-DCT streams, both YUV forms, swizzled data and every per-pixel code.

// Image block flag bit 14: the pixels are stored in swizzled order.
constexpr uint32_t kShapeBlockSwizzled = 0x4000;

struct ShapeDecodeRequest {
    uint32_t typeByte = 0;     // as stored, bit 7 included
    uint32_t blockFlags = 0;
    uint32_t compression = 0;  // the data's stream kind; an LZ stream is already expanded
    const uint8_t* data = nullptr;
    size_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* destination = nullptr;
    int32_t pitch = 0;
};

// False, with the reason logged, for a type byte that names no image encoding, an empty
// picture, or data shorter than the picture needs.
bool ShapeDecodePixels(const ShapeDecodeRequest& request);
