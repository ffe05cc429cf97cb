#pragma once
#include <cstdint>

// The 2D library's pixel-format codes. Every buffer carries one code and a bit depth.
constexpr uint32_t kTovFormatAuto = 1;         // any depth, resolved when storage is made
constexpr uint32_t kTovFormat8 = 2;            // 8-bit alpha (coverage)
constexpr uint32_t kTovFormatAuto16 = 3;       // the format of a new buffer, resolved likewise
constexpr uint32_t kTovFormatX1R5G5B5 = 4;
constexpr uint32_t kTovFormatR5G6B5 = 5;
constexpr uint32_t kTovFormatA1R5G5B5 = 6;
constexpr uint32_t kTovFormatA4R4G4B4 = 7;
constexpr uint32_t kTovFormatX8R8G8B8 = 8;
constexpr uint32_t kTovFormatA8R8G8B8 = 9;

// The {format code, bits per pixel} pair with which buffers are created.
struct cTovBufferFormat {
    uint32_t format = kTovFormatAuto16;
    uint32_t bitsPerPixel = 16;

    cTovBufferFormat() = default;
    cTovBufferFormat(uint32_t code, uint32_t bits) : format(code), bitsPerPixel(bits) {}
    // The pair of a code with the code's own depth.
    explicit cTovBufferFormat(uint32_t code) : format(code), bitsPerPixel(GetBitsPerPixel(code)) {}

    // 8 for code 2, 16 for codes 3 to 7, 32 for codes 8 and 9, 0 for any other code.
    static uint32_t GetBitsPerPixel(uint32_t code);
    friend bool operator==(const cTovBufferFormat&, const cTovBufferFormat&) = default;
};
static_assert(sizeof(cTovBufferFormat) == 8);

// Bytes per pixel of a code as the blits see it: 2 for codes 4 to 7, 4 for 8 and 9, else
// 0 (so 8-bit and automatic codes never take part in a blit).
uint32_t cTovBufferBytesPerPixel(uint32_t code);
// Row and column of a code in the blit table: 5 -> 1, 6 -> 2, 7 -> 3, 8 -> 4, 9 -> 5,
// anything else 0 (in practice format 4).
uint32_t cTovBufferFormatIndex(uint32_t code);
// The bits of a pixel that take part in colour-key comparisons: the colour bits without
// alpha or ignored bits; all ones for codes without a layout.
uint32_t cTovBufferColorMask(uint32_t code);
