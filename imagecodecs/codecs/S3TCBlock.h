#pragma once
#include <cstddef>
#include <cstdint>

// One 4 x 4 block of the shape format's S3TC data: the colour block with its 5/8 and 3/8
// weights, the two alpha blocks, and how a block's pixels come out (16 pixels of blue,
// green, red, alpha, row by row).

constexpr uint32_t kS3TCBlockPixels = 16;
constexpr size_t kS3TCColourBlockBytes = 8;
constexpr size_t kS3TCAlphaBlockBytes = 8;

enum class S3TCVariant : uint8_t { kDXT1, kDXT3, kDXT5 };

// How a colour block is read: byte order of its end points, order of the pixels within
// each index byte, end point layout, and whether colours are premultiplied by alpha.
struct S3TCColourForm {
    bool bigEndianEndpoints = false;
    bool reversedIndexBytes = false;
    bool endpoints1555 = false;
};

inline size_t S3TCBlockBytes(S3TCVariant variant) {
    return variant == S3TCVariant::kDXT1 ? kS3TCColourBlockBytes : kS3TCColourBlockBytes + kS3TCAlphaBlockBytes;
}

// An end point widened to blue, green, red, alpha (alpha 255).
void S3TCExpandEndpoint(uint16_t endpoint, bool endpoints1555, uint8_t bgra[4]);

// The four colours a pair of end points names, as blue, green, red, alpha.
void S3TCColourPalette(uint16_t c0, uint16_t c1, bool endpoints1555, uint8_t palette[4][4]);

// The eight alpha values a DXT5 pair names.
void S3TCAlphaPalette(uint8_t a0, uint8_t a1, uint8_t values[8]);

// Decodes the 8-byte colour block into 16 pixels.
void S3TCDecodeColourBlock(const uint8_t* block, const S3TCColourForm& form, uint8_t pixels[kS3TCBlockPixels * 4]);
// Replaces the pixels' alpha from an 8-byte DXT3 or DXT5 alpha block.
void S3TCDecodeAlphaDXT3(const uint8_t* block, uint8_t pixels[kS3TCBlockPixels * 4]);
void S3TCDecodeAlphaDXT5(const uint8_t* block, uint8_t pixels[kS3TCBlockPixels * 4]);

// Decodes one whole block of the variant (alpha block first for DXT3 and DXT5).
void S3TCDecodeBlock(const uint8_t* block, S3TCVariant variant, const S3TCColourForm& form,
                     uint8_t pixels[kS3TCBlockPixels * 4]);

// Undoes premultiplied alpha in place: each colour channel c of a pixel with alpha a > 0
// becomes (c x 255 + 128) / a, at most 255.
void S3TCUnpremultiply(uint8_t pixels[kS3TCBlockPixels * 4]);
