#pragma once
#include "imagecodecs/codecs/ShapePixelCodes.h"

#include <cstddef>
#include <cstdint>

// The colour tables of shape palette blocks: reading the seventeen entry encodings, the
// palettes generated for index images without one, and the writer's choice and encoding.

constexpr uint32_t kShapePaletteMaxEntries = 256;
// Palette block flag bit 14: for types 32 and 33, positions 8-15 and 16-23 of every run
// of 32 trade places.
constexpr uint32_t kShapePaletteSwapFlag = 0x4000;

constexpr uint32_t kShapePalette1555Bgr = 32;
constexpr uint32_t kShapePaletteRgba = 33;
constexpr uint32_t kShapePaletteRgb6 = 34;
constexpr uint32_t kShapePaletteStp555 = 35;
constexpr uint32_t kShapePaletteRgb = 36;
constexpr uint32_t kShapePalette565 = 41;
constexpr uint32_t kShapePaletteBgra = 42;
constexpr uint32_t kShapePalette565Alpha = 44;
constexpr uint32_t kShapePalette1555 = 45;
constexpr uint32_t kShapePalette1555Alpha = 46;
constexpr uint32_t kShapePaletteSplit = 51;

struct ShapePalette {
    uint32_t count = 0;
    uint8_t entries[kShapePaletteMaxEntries][4] = {};  // blue, green, red, alpha
    ShapeChannelBits bits;
};

// True for the palette block type codes (bit 7 ignored).
bool ShapeIsPaletteType(uint32_t typeByte);
// Every palette type code, in code order.
const uint8_t* ShapePaletteTypes(uint32_t* count);

// The entry count a palette block stands for: stored 0 means 2^b, above 256 is cut to 256,
// negative or above 2^b becomes 2^b (b the image's bits per pixel), never above 256.
uint32_t ShapePaletteEntryCount(int32_t stored, uint32_t imageBits);

// Bytes the entries of a palette block take: count x entry size, or for type 51 twice the
// count rounded up to 32 plus twice the count. 0 for a type that is not a palette.
uint64_t ShapePaletteEntryBytes(uint32_t typeByte, uint32_t count);

// Reads count entries of the type from the entries (the block's bytes from offset 32,
// available of them). Entries past the available bytes are never read and stay zero.
// False, with the reason logged, for a type that is not a palette.
bool ShapeReadPalette(uint32_t typeByte, uint32_t blockFlags, const uint8_t* entries, size_t available,
                      uint32_t count, ShapePalette* palette);

// The palette of an index image without a palette block: 2^bits entries by image code.
void ShapeGeneratedPalette(uint32_t imageCode, uint32_t imageBits, ShapePalette* palette);

// The writer's palette type for the description's channel bits.
uint32_t ShapeChoosePaletteType(const ShapeChannelBits& bits, bool extendedFormats);
// Bytes of one entry written in the type; 0 for a type the writer never produces.
uint32_t ShapePaletteEntrySize(uint32_t type);
// Encodes count entries (blue, green, red, alpha) in the type into output, which holds
// count x ShapePaletteEntrySize(type) bytes.
void ShapeWritePalette(uint32_t type, const uint8_t (*entries)[4], uint32_t count, uint8_t* output);
