#pragma once
#include <cstdint>

// The pixel encodings an image block of a shape file names by its type code: how many bits
// a pixel takes, how one pixel is unpacked, the bytes a row and a level take, and the
// channel bits an image of the code reports.

// How one stored pixel becomes a caller pixel (a palette index, or blue, green, red, alpha).
enum class ShapePixelForm : uint8_t {
    kIndex4Low,       // even column in the low nibble
    kIndex4High,      // even column in the high nibble
    kIndex8,
    kIndex1,          // leftmost pixel in the most significant bit
    kBgr1555LE,       // alpha 15, blue 14-10, green 9-5, red 4-0
    kRgb24,           // bytes red, green, blue
    kRgba32,          // bytes red, green, blue, alpha
    kIa88BE,          // alpha high byte, grey low byte
    k565BE,
    kRgb5A3BE,
    kArgb32,          // bytes alpha, red, green, blue
    kNothing,         // the destination is left unchanged
    kYuv420,          // planar 4:2:0
    kS3TC,            // S3TC blocks
    kStp555LE,
    k1555BE,
    k4444BE,
    kYuv422,          // packed 4:2:2
    kGreyAlpha,       // bytes grey, alpha
    k6666LE,          // 24-bit: alpha 23-18, red 17-12, green 11-6, blue 5-0
    k655LE,
    k2101010LE,       // 32-bit: alpha 31-30, red 29-20, green 19-10, blue 9-0
    k4444LE,
    k565LE,
    kBgra32,
    k1555LE,
    kBgr24,
};

struct ShapePixelCode {
    uint8_t code;
    uint8_t bitsPerPixel;  // as reported; 15 stores as 16
    ShapePixelForm form;
    bool written;  // the writer produces it
};

// The alpha, red, green and blue bits an image or palette reports.
struct ShapeChannelBits {
    uint32_t alpha = 0;
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    bool operator==(const ShapeChannelBits&) const = default;
};

// Compression kinds of an image block's data.
constexpr uint32_t kShapeCompressionNone = 0;
constexpr uint32_t kShapeCompressionLZ = 2;
constexpr uint32_t kShapeCompressionS3TC = 3;
constexpr uint32_t kShapeCompressionBlockDct = 4;
constexpr uint32_t kShapeCompressionFastS3TC = 5;

// Type codes named by the reader's dispatch and the writer's choice.
constexpr uint32_t kShapeCodeYuv420Old = 28;
constexpr uint32_t kShapeCodeYuv422Old = 99;
constexpr uint32_t kShapeCodeAlpha8 = 100;
constexpr uint32_t kShapeCodeGreyAlpha = 101;
constexpr uint32_t kShapeCode6666 = 102;
constexpr uint32_t kShapeCode655 = 103;
constexpr uint32_t kShapeCodeYuv422 = 104;
constexpr uint32_t kShapeCode2101010 = 106;
constexpr uint32_t kShapeCodeYuv420 = 108;
constexpr uint32_t kShapeCode4444 = 109;
constexpr uint32_t kShapeCode565 = 120;
constexpr uint32_t kShapeCodeIndex4 = 121;
constexpr uint32_t kShapeCodeIndex8 = 123;
constexpr uint32_t kShapeCode8888 = 125;
constexpr uint32_t kShapeCode1555 = 126;
constexpr uint32_t kShapeCode888 = 127;

// Bit 7 of a type byte is not part of the code.
constexpr uint32_t kShapeTypeCodeMask = 0x7F;

// The code's row, with the type byte taken modulo 128; null for a byte that names no
// image encoding.
const ShapePixelCode* ShapePixelCodeFind(uint32_t typeByte);
// Every image code, in code order.
const ShapePixelCode* ShapePixelCodes(uint32_t* count);

// Bits one stored pixel occupies: 15 counts as 16, S3TC codes 4 (30, 96) or 8 (97, 98).
uint32_t ShapeStoredBits(const ShapePixelCode& code);
// Bytes of one row, width x stored bits rounded up to whole bytes (4:2:2: the width
// rounded up to even, two bytes a pixel), in 64 bits; 0 for a width below 1.
uint64_t ShapeRowBytes(const ShapePixelCode& code, int64_t width);
// Bytes of one level of width x height: rows times height; S3TC sides round up to
// multiples of 4 (never below 4); planar 4:2:0 takes width x height x 3 / 2. 0 for an
// empty picture.
uint64_t ShapeLevelBytes(const ShapePixelCode& code, int64_t width, int64_t height);

// Bytes one unpacked pixel takes in the caller's rows: 1 (an index) for 8 bits or fewer,
// else 4.
uint32_t ShapeCallerBytesPerPixel(const ShapePixelCode& code);

// The channel bits an image above 8 bits per pixel reports (indexed images report their
// palette's). The compression kind and the wrapper's first byte decide the S3TC overrides.
ShapeChannelBits ShapeImageChannelBits(const ShapePixelCode& code, uint32_t compression, uint8_t wrapperKind);
