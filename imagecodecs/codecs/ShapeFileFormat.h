#pragma once
#include "imagecodecs/ImageCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The shape file's container: a 16-byte header, a directory of named entries, and per
// entry a chain of blocks (image, palette, point list, comment, attachment, user data).
// Block fields are little-endian; header counts, directory records and stream magics are
// big-endian.

constexpr uint32_t kShapeFileMagic = KRFourCC('S', 'h', 'p', 'F');
constexpr uint32_t kShapeFontMagic = KRFourCC('F', 'n', 't', 'F');
constexpr size_t kShapeFileHeaderBytes = 16;
constexpr size_t kShapeDirectoryRecordBytes = 8;  // offset and size, before the name
constexpr uint32_t kShapeDirectoryLengthBias = 24;
constexpr size_t kShapeBigHeaderBytes = 32;    // image, palette, point list
constexpr size_t kShapeSmallHeaderBytes = 16;  // comment, attachment, user data
constexpr size_t kShapeBlockAlign = 16;
constexpr size_t kShapeStreamHeaderBytes = 8;  // what a compressed payload's 16-alignment skips

// Block type codes of the non-pixel blocks.
constexpr uint8_t kShapeTypePoints = 124;
constexpr uint8_t kShapeTypeComment = 111;
constexpr uint8_t kShapeTypeAttachment = 105;
constexpr uint8_t kShapeTypeUserData = 107;

// Block flags (24 bits).
constexpr uint32_t kShapeBlockWritten = 0x000001;
constexpr uint32_t kShapeBlockCompressed = 0x000002;
constexpr uint32_t kShapeBlockCube = 0x000100;
constexpr uint32_t kShapeBlockLevelShift = 20;
constexpr uint32_t kShapeBlockLevelMask = 0xF00000;
constexpr uint32_t kShapeMaxLevelField = 15;

constexpr uint32_t kShapeCubeFaces = 6;
constexpr uint32_t kShapeMaxPointPairs = 1024;
constexpr size_t kShapeCommentChars = 1024;  // the info's comment area before the pairs
constexpr size_t kShapeNameChars = 512;
constexpr size_t kShapeAttachmentBytes = 80;
constexpr uint32_t kShapeAttachmentArea = 64;

// The info record of this codec: the common one and three more words.
struct ShapeImageInfo {
    ImageInfo base;
    uint32_t alignment;  // entry alignment in bytes for writing; 0 = the default
    uint32_t reserved;
    uint32_t userDataSize;
};
constexpr uint32_t kShapeImageInfoSize = 10876;
static_assert(sizeof(ShapeImageInfo) == kShapeImageInfoSize);

// Entry flags (the info's format variant).
constexpr uint32_t kShapeEntryNoPalette = 0x1;
constexpr uint32_t kShapeEntryNoImage = 0x2;
constexpr uint32_t kShapeEntryNoPoints = 0x4;
constexpr uint32_t kShapeEntryNoComment = 0x8;
constexpr uint32_t kShapeEntryNoMipMerge = 0x200;
constexpr uint32_t kShapeEntryCube = 0x40000;
constexpr uint32_t kShapeEntryWrapped = 0x100000;
constexpr uint32_t kShapeEntryAttachment = 0x200000;
constexpr uint32_t kShapeEntryExtended = 0x400000;
constexpr uint32_t kShapeEntrySwizzled = 0x2000;

enum class ShapeBlockClass : uint8_t { kNone, kImage, kPalette, kPoints, kComment, kAttachment };

// The class of a block by its type byte, bit 7 ignored.
ShapeBlockClass ShapeClassifyBlock(uint8_t typeByte);

// The stream kind of compressed image data: 2 LZ, 3 S3TC wrapper, 4 block-DCT, else 0.
uint32_t ShapeStreamKind(const uint8_t* data, size_t available);

// Mirrors between block flags and entry flags, the same both ways.
uint32_t ShapeEntryFlagsFromBlock(uint32_t blockFlags);
uint32_t ShapeBlockFlagsFromEntry(uint32_t entryFlags);

// Levels the block flags give for a picture of the width: the field plus one, 0 and 15
// meaning one, and one when the width is below 2^(count - 1).
uint32_t ShapeLevelCount(uint32_t blockFlags, int64_t width);
// The level count a cube map's 32-bit value at offset 20 gives, by the same width rule.
uint32_t ShapeCubeLevelCount(uint32_t value, int64_t width);

// A side at level j: halved j times, never below 1.
inline int64_t ShapeLevelSide(int64_t side, uint32_t level) {
    const int64_t s = level >= 63 ? 0 : side >> level;
    return s < 1 ? 1 : s;
}

// Bytes of one level of the image code (S3TC sides below 4 count as 4); 0 for a code
// that is no image encoding.
uint64_t ShapeLevelDataBytes(uint32_t typeByte, int64_t width, int64_t height);

// The centre value at a header offset: the low 12 bits of the 16-bit field, sign-extended.
int32_t ShapeCentre(const uint8_t* field);

// Filler before an entry's first block at file length p: the smallest v with p + v + 32 a
// multiple of the alignment, or with p + v + 40 a multiple of 16 for a compressed payload.
uint64_t ShapeFillerLength(uint64_t p, uint64_t alignment, bool compressedPayload);
// The filler's bytes: "Buy QOLV" then zeros.
void ShapeFillFiller(uint8_t* out, size_t length);

inline uint64_t ShapeRoundUp16(uint64_t n) { return (n + kShapeBlockAlign - 1) & ~uint64_t(kShapeBlockAlign - 1); }

// Images of this many bits per pixel or fewer hold palette indices.
constexpr uint32_t kShapeIndexedBits = 8;

uint32_t ShapeReadLE24(const uint8_t* p);
// The little-endian word at a block offset; the block holds at least at + 4 bytes.
inline uint32_t ShapeBlockWord(const std::vector<uint8_t>& block, size_t at) {
    return uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
           uint32_t(block[at + 3]) << 24;
}
void ShapeWriteLE24(uint8_t* p, uint32_t v);

// One entry of a file: private copies of its blocks (LZ data expanded), its name and flags.
struct ShapeEntry {
    std::vector<uint8_t> image;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> points;
    std::vector<uint8_t> comment;
    std::vector<uint8_t> attachment;
    std::vector<uint8_t> userData;
    std::string name;
    uint32_t flags = 0;
    uint32_t compression = 0;
    uint32_t totalBytes = 0;
    uint32_t alignment = 0;  // bytes; 0 = the file default
};
