/*
 * Decodes single S3TC blocks of 4 x 4 pixels into blue, green, red, alpha bytes. S3TCDecodeBlock
 * picks the path by variant: the colour part expands two end points into a four-entry palette and
 * looks up each pixel's index, then for variants other than DXT1 an alpha part replaces the fourth
 * byte of each pixel. S3TCColourForm describes how the colour data is laid out. The functions
 * share no state, and S3TCUnpremultiply is a separate step on decoded pixels.
 */
#include "imagecodecs/codecs/S3TCBlock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kMax = 255;
constexpr uint32_t kNearWeight = 5;  // weight of the nearer end point in colours 2 and 3
constexpr uint32_t kFarWeight = 3;
constexpr uint32_t kWeightShift = 3;
// Spreads a 4-bit value over the full byte range: 15 * 17 = 255.
constexpr uint32_t kDXT3AlphaScale = 17;
constexpr uint32_t kIndexBits = 2;
constexpr uint32_t kIndexMask = 3;
constexpr uint32_t kAlphaIndexBits = 3;
constexpr uint32_t kAlphaIndexMask = 7;
constexpr uint32_t kAlphaGroupPixels = 8;

// Rounds to nearest while keeping both ends exact: 0 stays 0, 31 becomes 255 and 16 becomes 132.
uint32_t Widen5(uint32_t v) { return (v * kMax + 16) / 31; }
uint32_t Widen6(uint32_t v) { return (v * kMax + 32) / 63; }

uint16_t ReadEndpoint(const uint8_t* at, bool bigEndian) {
    // The bytes F8 00 read as 0xF800 in big-endian order and as 0x00F8 otherwise.
    return bigEndian ? uint16_t(at[0] << 8 | at[1]) : uint16_t(at[1] << 8 | at[0]);
}

}  // namespace

void S3TCExpandEndpoint(uint16_t endpoint, bool endpoints1555, uint8_t bgra[4]) {
    // The 1555 form has five bits a channel and its top bit is ignored; the other form gives green
    // six bits.
    if (endpoints1555) {
        bgra[0] = uint8_t(Widen5(endpoint & 0x1F));
        bgra[1] = uint8_t(Widen5((endpoint >> 5) & 0x1F));
        bgra[2] = uint8_t(Widen5((endpoint >> 10) & 0x1F));
    } else {
        bgra[0] = uint8_t(Widen5(endpoint & 0x1F));
        bgra[1] = uint8_t(Widen6((endpoint >> 5) & 0x3F));
        bgra[2] = uint8_t(Widen5(endpoint >> 11));
    }
    bgra[3] = uint8_t(kMax);
}

void S3TCColourPalette(uint16_t c0, uint16_t c1, bool endpoints1555, uint8_t palette[4][4]) {
    S3TCExpandEndpoint(c0, endpoints1555, palette[0]);
    S3TCExpandEndpoint(c1, endpoints1555, palette[1]);
    // The order of the raw end points selects the mode. With the first larger, two blends are
    // added: channels 255 and 0 give 159 and 95. Otherwise, equality included, there is one
    // midpoint, and index 3 is transparent black.
    if (c0 > c1) {
        for (int c = 0; c < 3; ++c) {
            palette[2][c] = uint8_t((kNearWeight * palette[0][c] + kFarWeight * palette[1][c]) >> kWeightShift);
            palette[3][c] = uint8_t((kFarWeight * palette[0][c] + kNearWeight * palette[1][c]) >> kWeightShift);
        }
        palette[2][3] = palette[3][3] = uint8_t(kMax);
    } else {
        for (int c = 0; c < 3; ++c) palette[2][c] = uint8_t((palette[0][c] + palette[1][c]) >> 1);
        palette[2][3] = uint8_t(kMax);
        std::memset(palette[3], 0, 4);
    }
}

void S3TCAlphaPalette(uint8_t a0, uint8_t a1, uint8_t values[8]) {
    values[0] = a0;
    values[1] = a1;
    // Here too the order selects the mode. End points 0 and 255 give the steps 51, 102, 153 and
    // 204 plus fixed 0 and 255; with the first larger there are six steps and no fixed values.
    if (a1 >= a0) {
        for (uint32_t i = 1; i <= 4; ++i) values[1 + i] = uint8_t(((5 - i) * a0 + i * a1 + 2) / 5);
        values[6] = 0;
        values[7] = uint8_t(kMax);
    } else {
        for (uint32_t i = 1; i <= 6; ++i) values[1 + i] = uint8_t(((7 - i) * a0 + i * a1 + 3) / 7);
    }
}

void S3TCDecodeColourBlock(const uint8_t* block, const S3TCColourForm& form, uint8_t pixels[kS3TCBlockPixels * 4]) {
    uint8_t palette[4][4];
    S3TCColourPalette(ReadEndpoint(block, form.bigEndianEndpoints), ReadEndpoint(block + 2, form.bigEndianEndpoints),
                      form.endpoints1555, palette);
    for (uint32_t row = 0; row < 4; ++row) {
        const uint32_t bits = block[4 + row];
        for (uint32_t column = 0; column < 4; ++column) {
            // Each row is one byte of 2-bit indices, lowest bits leftmost unless reversed. The
            // byte 0x1B gives 3, 2, 1, 0, or 0, 1, 2, 3 when reversed.
            const uint32_t slot = form.reversedIndexBytes ? 3 - column : column;
            const uint32_t index = (bits >> (slot * kIndexBits)) & kIndexMask;
            std::memcpy(&pixels[(row * 4 + column) * 4], palette[index], 4);
        }
    }
}

void S3TCDecodeAlphaDXT3(const uint8_t* block, uint8_t pixels[kS3TCBlockPixels * 4]) {
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) {
        // The low nibble belongs to the earlier pixel: 0x2F gives alpha 255, then 34.
        const uint32_t nibble = (block[p / 2] >> ((p % 2) * 4)) & 0x0F;
        pixels[p * 4 + 3] = uint8_t(nibble * kDXT3AlphaScale);
    }
}

void S3TCDecodeAlphaDXT5(const uint8_t* block, uint8_t pixels[kS3TCBlockPixels * 4]) {
    uint8_t values[8];
    S3TCAlphaPalette(block[0], block[1], values);
    for (uint32_t group = 0; group < 2; ++group) {
        const uint8_t* at = block + 2 + group * 3;
        // Eight 3-bit indices fill exactly three bytes, so each half of the block can be unpacked
        // from one 24-bit value.
        const uint32_t bits = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
        for (uint32_t i = 0; i < kAlphaGroupPixels; ++i)
            pixels[(group * kAlphaGroupPixels + i) * 4 + 3] = values[(bits >> (i * kAlphaIndexBits)) & kAlphaIndexMask];
    }
}

void S3TCDecodeBlock(const uint8_t* block, S3TCVariant variant, const S3TCColourForm& form,
                     uint8_t pixels[kS3TCBlockPixels * 4]) {
    if (variant == S3TCVariant::kDXT1) {
        S3TCDecodeColourBlock(block, form, pixels);
        return;
    }
    // Colour must be decoded first, because it writes all four bytes of a pixel and would
    // overwrite the alpha.
    S3TCDecodeColourBlock(block + kS3TCAlphaBlockBytes, form, pixels);
    if (variant == S3TCVariant::kDXT3)
        S3TCDecodeAlphaDXT3(block, pixels);
    else
        S3TCDecodeAlphaDXT5(block, pixels);
}

void S3TCUnpremultiply(uint8_t pixels[kS3TCBlockPixels * 4]) {
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) {
        uint8_t* px = &pixels[p * 4];
        const uint32_t a = px[3];
        // Zero alpha would divide by zero, so such pixels stay as they are. Colour above alpha is
        // clamped: 200 at alpha 100 gives 511, stored as 255.
        if (a == 0) continue;
        for (int c = 0; c < 3; ++c) px[c] = uint8_t(std::min(kMax, (px[c] * kMax + 128) / a));
    }
}
