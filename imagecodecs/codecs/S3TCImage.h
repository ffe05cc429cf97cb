#pragma once
#include "imagecodecs/codecs/S3TCBlock.h"

#include <cstddef>
#include <cstdint>

// Whole S3TC pictures of the shape format: the block order (rows of 4 x 4 tiles, or 8 x 8
// super-tiles), the raw type codes, and the 8-byte wrapper in front of wrapped blocks.

// The raw type codes whose data is S3TC blocks.
constexpr uint32_t kS3TCCodeSuperTiled = 30;
constexpr uint32_t kS3TCCodeDXT1 = 96;
constexpr uint32_t kS3TCCodeDXT3 = 97;
constexpr uint32_t kS3TCCodeDXT5 = 98;

// Wrapper kind bytes (bit 7 selects the long form) and the wrapper's fixed parts.
constexpr uint8_t kS3TCKindDXT1 = 0x18;
constexpr uint8_t kS3TCKindDXT3 = 0x1A;
constexpr uint8_t kS3TCKindDXT5 = 0x1C;
constexpr uint8_t kS3TCKindSuperTiled = 0x28;
constexpr uint8_t kS3TCKindLongForm = 0x80;
constexpr uint8_t kS3TCWrapperMark = 0xFB;
constexpr size_t kS3TCWrapperBytes = 8;
// Above this many bytes of 32-bit pixels the writer uses the long form.
constexpr uint64_t kS3TCShortFormLimit = 16000000;

// Flags byte bits.
constexpr uint8_t kS3TCFlagDXT3 = 0x01;
constexpr uint8_t kS3TCFlag1555 = 0x04;
constexpr uint8_t kS3TCFlagPremultiplied = 0x08;

// Everything that says how a picture's blocks are laid out and read.
struct S3TCLayout {
    S3TCVariant variant = S3TCVariant::kDXT1;
    S3TCColourForm form;
    bool superTiles = false;
    bool premultiplied = false;
};

// The layout of a raw type code; false for a code that is not S3TC.
bool S3TCLayoutForCode(uint32_t code, S3TCLayout* layout);

// The parsed wrapper: the layout its kind and flags give, its fields as stored, and where
// the blocks start.
struct S3TCWrapper {
    S3TCLayout layout;
    uint8_t kind = 0;
    bool longForm = false;
    uint32_t size = 0;
    uint8_t flags = 0;
    uint32_t width = 0;  // short form only
};

// Reads the wrapper at the front of the data; false (with the reason logged) when the data
// is shorter than a wrapper or the kind or mark is unknown.
bool S3TCReadWrapper(const uint8_t* data, size_t size, S3TCWrapper* wrapper);

// Blocks across and down for a picture of the layout.
uint64_t S3TCBlocksAcross(const S3TCLayout& layout, int64_t width);
uint64_t S3TCBlocksDown(const S3TCLayout& layout, int64_t height);
// The bytes of blocks a picture of the layout needs; 0 for an empty or oversized picture.
uint64_t S3TCPayloadBytes(const S3TCLayout& layout, int64_t width, int64_t height);
// Where block (bx, by) is stored, counted in blocks.
uint64_t S3TCBlockPosition(const S3TCLayout& layout, uint64_t blocksAcross, uint64_t bx, uint64_t by);

// Decodes the blocks into width x height pixels (blue, green, red, alpha) at the pitch;
// only the visible part of each block is written. False, with the reason logged, when the
// picture is empty or too large or the payload holds fewer blocks than the picture needs.
bool S3TCDecodeImage(const S3TCLayout& layout, const uint8_t* blocks, size_t size, int32_t width, int32_t height,
                     uint8_t* pixels, int32_t pitch);

// Decodes wrapped blocks: the wrapper's kind and flags choose the layout.
bool S3TCDecodeWrapped(const uint8_t* data, size_t size, int32_t width, int32_t height, uint8_t* pixels,
                       int32_t pitch);

// Writes the wrapper as the encoder leaves it: kind byte by variant (long form when the
// picture's 32-bit size passes the short-form limit), the mark, the blocks' byte count and
// the flags byte.
void S3TCWriteWrapper(uint8_t header[kS3TCWrapperBytes], S3TCVariant variant, int32_t width, int32_t height,
                      uint64_t blockBytes, uint8_t flags);

// Records what the writer stores after encoding: width x height x 2 in the size field and,
// in the short form, the width in bytes 6-7. The long form has no room for the width
// beside its flags byte, and the flags byte is never written over.
void S3TCFinishWrapper(uint8_t header[kS3TCWrapperBytes], int32_t width, int32_t height);
