/*
 * Holds container rules that need no file access: what a block's type byte means, how block flags
 * and entry flags translate, how many levels a picture has, and how much filler precedes an entry.
 * The functions keep no state. Level sizes come from the pixel code table, level counts from
 * header bits checked against the width.
 */
#include "imagecodecs/codecs/ShapeFileFormat.h"

#include "imagecodecs/codecs/ShapePixelCodes.h"

#include <cstring>

namespace {

constexpr uint32_t kWrapperMark = 0xFB;
constexpr char kFiller[] = "Buy QOLV";
constexpr size_t kFillerChars = 8;

bool InImageClass(uint32_t c) {
    return (c >= 1 && c <= 5) || (c >= 16 && c <= 22) || (c >= 24 && c <= 26) || c == 28 || c == 30 ||
           (c >= 64 && c <= 68) || (c >= 88 && c <= 94) || (c >= 96 && c <= 104) || c == 106 || c == 108 ||
           c == 109 || (c >= 120 && c <= 123) || (c >= 125 && c <= 127);
}

bool InPaletteClass(uint32_t c) {
    return (c >= 32 && c <= 36) || (c >= 39 && c <= 42) || (c >= 44 && c <= 46) || (c >= 48 && c <= 51) || c == 56 ||
           c == 57;
}

// Block flag and entry flag pairs that mirror each other.
struct sFlagMirror {
    uint32_t block;
    uint32_t entry;
};
// The same number can mean different things on each side: block flag 0x2000 pairs with entry flag
// 0x1000000, while entry flag 0x2000 pairs with block flag 0x4000. Bits without a pair are dropped
// in both directions.
constexpr sFlagMirror kMirrors[] = {
    {0x8000, 0x1000},    {0x4000, 0x2000},    {0x0200, 0x10000},   {0x0400, 0x20000},
    {0x0100, 0x40000},   {0x2000, 0x1000000}, {0x1000, 0x2000000}, {0x0800, 0x4000000},
};

}  // namespace

// The classes share no code, so the order of the tests does not matter. User data (107) is in none
// of them and gives kNone.
ShapeBlockClass ShapeClassifyBlock(uint8_t typeByte) {
    const uint32_t c = typeByte & kShapeTypeCodeMask;
    if (InImageClass(c)) return ShapeBlockClass::kImage;
    if (InPaletteClass(c)) return ShapeBlockClass::kPalette;
    if (c == kShapeTypePoints) return ShapeBlockClass::kPoints;
    if (c == kShapeTypeComment) return ShapeBlockClass::kComment;
    if (c == kShapeTypeAttachment) return ShapeBlockClass::kAttachment;
    return ShapeBlockClass::kNone;
}

uint32_t ShapeStreamKind(const uint8_t* data, size_t available) {
    if (available < 2) return kShapeCompressionNone;
    if (data[0] == 'G' && data[1] == 'M') return kShapeCompressionBlockDct;
    if (data[1] != kWrapperMark) return kShapeCompressionNone;
    // Codes with bit 7 set are the long forms of the same kinds, such as 0x98 for 0x18.
    switch (data[0]) {
        case 0x10: case 0x11: case 0x90: case 0x91: return kShapeCompressionLZ;
        case 0x18: case 0x1A: case 0x1C: case 0x28: case 0x98: case 0x9A: case 0x9C: case 0xA8:
            return kShapeCompressionS3TC;
        default: return kShapeCompressionNone;
    }
}

uint32_t ShapeEntryFlagsFromBlock(uint32_t blockFlags) {
    uint32_t flags = 0;
    for (const sFlagMirror& m : kMirrors)
        if (blockFlags & m.block) flags |= m.entry;
    return flags;
}

uint32_t ShapeBlockFlagsFromEntry(uint32_t entryFlags) {
    uint32_t flags = 0;
    for (const sFlagMirror& m : kMirrors)
        if (entryFlags & m.entry) flags |= m.block;
    return flags;
}

namespace {

uint32_t LevelsFromField(uint32_t field, int64_t width) {
    if (field == 0 || field == kShapeMaxLevelField) return 1;
    const uint32_t count = field + 1;
    // Field 3 means 4 levels and needs a width of at least 8; at width 7 the count falls back to
    // 1.
    return width < (int64_t(1) << (count - 1)) ? 1 : count;
}

}  // namespace

uint32_t ShapeLevelCount(uint32_t blockFlags, int64_t width) {
    return LevelsFromField((blockFlags & kShapeBlockLevelMask) >> kShapeBlockLevelShift, width);
}

uint32_t ShapeCubeLevelCount(uint32_t value, int64_t width) {
    // The field sits above the low 12 bits, the part ShapeCentre reads as the centre value: 0x3000
    // gives field 3.
    const uint32_t field = value >> 12;
    if (value < 4096 || field >= kShapeMaxLevelField) return 1;
    return LevelsFromField(field, width);
}

uint64_t ShapeLevelDataBytes(uint32_t typeByte, int64_t width, int64_t height) {
    const ShapePixelCode* code = ShapePixelCodeFind(typeByte);
    return code ? ShapeLevelBytes(*code, width, height) : 0;
}

int32_t ShapeCentre(const uint8_t* field) {
    // 0x7FF gives 2047, 0x800 gives -2048 and 0xFFF gives -1.
    const uint32_t v = (uint32_t(field[0]) | uint32_t(field[1]) << 8) & 0xFFF;
    return (v & 0x800) ? int32_t(v) - 0x1000 : int32_t(v);
}

uint64_t ShapeFillerLength(uint64_t p, uint64_t alignment, bool compressedPayload) {
    const uint64_t a = compressedPayload ? kShapeBlockAlign : (alignment ? alignment : kShapeBlockAlign);
    const uint64_t ahead = compressedPayload ? kShapeBigHeaderBytes + kShapeStreamHeaderBytes : kShapeBigHeaderBytes;
    // With p = 100 and alignment 16, plain data gets 12 bytes (100 + 12 + 32 = 144) and compressed
    // data 4 (100 + 4 + 40 = 144). The outer remainder turns a full step into 0 when p already
    // fits.
    return (a - (p + ahead) % a) % a;
}

void ShapeFillFiller(uint8_t* out, size_t length) {
    std::memset(out, 0, length);
    std::memcpy(out, kFiller, length < kFillerChars ? length : kFillerChars);
}

uint32_t ShapeReadLE24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// Bits 24 to 31 of v are dropped, and only three bytes are written, so a type byte in front of the
// flags is untouched.
void ShapeWriteLE24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}
