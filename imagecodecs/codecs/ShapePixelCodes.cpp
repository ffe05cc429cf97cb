/*
 * Answers questions about the size and channel layout of a stored pixel encoding from one constant
 * table keyed by type code. A caller turns a type byte into a row with ShapePixelCodeFind, checks
 * it for null and passes it to the other functions. Stored bits feed the row size and the row size
 * feeds most level sizes, so a new row's bit count must be right before anything else is.
 */
#include "imagecodecs/codecs/ShapePixelCodes.h"

#include "imagecodecs/codecs/S3TCImage.h"

#include <algorithm>
#include <iterator>

namespace {

using F = ShapePixelForm;

// Rows must stay in ascending code order, because the lookup is a binary search and may miss a row
// that is out of place. Codes can share a form and differ in the last column: 2 and 123 both
// unpack as kIndex8, but the writer produces just 123.
constexpr ShapePixelCode kCodes[] = {
    {1, 4, F::kIndex4Low, false},     {2, 8, F::kIndex8, false},       {3, 15, F::kBgr1555LE, false},
    {4, 24, F::kRgb24, false},        {5, 32, F::kRgba32, false},      {16, 4, F::kIndex4High, false},
    {17, 8, F::kIndex8, false},       {18, 8, F::kIndex8, false},      {19, 16, F::kIa88BE, false},
    {20, 16, F::k565BE, false},       {21, 15, F::kRgb5A3BE, false},   {22, 32, F::kArgb32, false},
    {24, 4, F::kIndex4High, false},   {25, 8, F::kIndex8, false},      {26, 16, F::kNothing, false},
    {28, 12, F::kYuv420, false},      {30, 16, F::kS3TC, false},       {64, 4, F::kIndex4Low, false},
    {65, 8, F::kIndex8, false},       {66, 16, F::kStp555LE, false},   {67, 24, F::kRgb24, false},
    {68, 1, F::kIndex1, false},       {88, 4, F::kIndex4High, false},  {89, 8, F::kIndex8, false},
    {90, 15, F::k1555BE, false},      {91, 16, F::k565BE, false},      {92, 16, F::k4444BE, false},
    {93, 24, F::kRgb24, false},       {94, 32, F::kArgb32, false},     {96, 16, F::kS3TC, true},
    {97, 32, F::kS3TC, true},         {98, 32, F::kS3TC, true},        {99, 16, F::kYuv422, false},
    {100, 8, F::kIndex8, true},       {101, 16, F::kGreyAlpha, true},  {102, 24, F::k6666LE, true},
    {103, 16, F::k655LE, true},       {104, 16, F::kYuv422, true},     {106, 32, F::k2101010LE, true},
    {108, 12, F::kYuv420, true},      {109, 16, F::k4444LE, true},     {120, 16, F::k565LE, true},
    {121, 4, F::kIndex4Low, true},    {122, 4, F::kIndex4High, false}, {123, 8, F::kIndex8, true},
    {125, 32, F::kBgra32, true},      {126, 15, F::k1555LE, true},     {127, 24, F::kBgr24, true},
};

constexpr uint32_t kS3TCSide = 4;
constexpr uint32_t kIndexedLimitBits = 8;
constexpr uint8_t kS3TCWrapperKindMask = 0x7F;

uint64_t RoundUpToS3TCSide(int64_t side) {
    // Adding 3 before the division rounds up: a side of 5 gives 8 / 4 * 4 = 8, and a side of 1
    // gives 4.
    return std::max<uint64_t>(kS3TCSide, (uint64_t(side) + kS3TCSide - 1) / kS3TCSide * kS3TCSide);
}

}  // namespace

const ShapePixelCode* ShapePixelCodeFind(uint32_t typeByte) {
    const uint32_t code = typeByte & kShapeTypeCodeMask;
    const auto* it = std::lower_bound(std::begin(kCodes), std::end(kCodes), code,
                                      [](const ShapePixelCode& row, uint32_t c) { return row.code < c; });
    // The search stops at the first row not below the code, so a gap such as 27 lands on the row
    // for 28 and the equality test turns it into null.
    return (it != std::end(kCodes) && it->code == code) ? it : nullptr;
}

const ShapePixelCode* ShapePixelCodes(uint32_t* count) {
    *count = uint32_t(std::size(kCodes));
    return kCodes;
}

uint32_t ShapeStoredBits(const ShapePixelCode& code) {
    if (code.form == F::kS3TC) return (code.code == kS3TCCodeDXT3 || code.code == kS3TCCodeDXT5) ? 8 : 4;
    return code.bitsPerPixel == 15 ? 16 : code.bitsPerPixel;
}

uint64_t ShapeRowBytes(const ShapePixelCode& code, int64_t width) {
    if (width < 1) return 0;
    // 4:2:2 rows hold whole pairs: an odd last pixel takes a pair of its own.
    if (code.form == F::kYuv422) return (uint64_t(width) + 1) / 2 * 4;
    // Rounding up lets each row start on a byte of its own: five 4-bit pixels are 20 bits and take
    // 3 bytes.
    return (uint64_t(width) * ShapeStoredBits(code) + 7) / 8;
}

uint64_t ShapeLevelBytes(const ShapePixelCode& code, int64_t width, int64_t height) {
    if (width < 1 || height < 1) return 0;
    // Both sides are multiples of 4, so dividing first is exact and keeps the product in 64 bits.
    if (code.form == F::kS3TC) return RoundUpToS3TCSide(width) * RoundUpToS3TCSide(height) / 8 * ShapeStoredBits(code);
    if (code.form == F::kYuv420) return uint64_t(width) * uint64_t(height) * 3 / 2;
    return ShapeRowBytes(code, width) * uint64_t(height);
}

uint32_t ShapeCallerBytesPerPixel(const ShapePixelCode& code) {
    return code.bitsPerPixel <= kIndexedLimitBits ? 1 : 4;
}

ShapeChannelBits ShapeImageChannelBits(const ShapePixelCode& code, uint32_t compression, uint8_t wrapperKind) {
    const uint32_t bpp = code.bitsPerPixel;
    ShapeChannelBits bits;
    if (bpp <= kIndexedLimitBits) return bits;
    if (bpp < 16) {
        bits = (bpp == 12) ? ShapeChannelBits{0, 2, 8, 2} : ShapeChannelBits{1, 5, 5, 5};
    } else if (bpp == 16) {
        switch (code.code) {
            case kShapeCode4444: bits = {4, 4, 4, 4}; break;
            case kShapeCode655: bits = {0, 6, 5, 5}; break;
            case kShapeCodeGreyAlpha: bits = {8, 8, 0, 0}; break;
            case kShapeCodeYuv422: bits = {0, 4, 8, 4}; break;
            default: bits = {0, 5, 6, 5}; break;
        }
    } else if (code.code == kShapeCode6666) {
        bits = {6, 6, 6, 6};
    } else if (code.code == kShapeCode2101010) {
        bits = {2, 10, 10, 10};
    } else {
        // Each colour gets a third of the bits, at most 8, and alpha takes the rest: 24 bits give
        // 8 a colour and no alpha, 32 bits give 8 for all four.
        const uint32_t d = std::min<uint32_t>(bpp / 3, 8);
        bits = {bpp - 3 * d, d, d, d};
    }
    const bool wrapped = compression == kShapeCompressionS3TC;
    // These overrides come last because they replace what the bit count gave: a wrapped 32-bit
    // code arrives with 8, 8, 8, 8 and leaves with colours of 5, 6, 5 and an alpha of 4 or 3.
    if (code.code == kS3TCCodeDXT3 || code.code == kS3TCCodeDXT5 || (wrapped && bpp == 32)) {
        const bool dxt3 = code.code == kS3TCCodeDXT3 || (wrapped && (wrapperKind & kS3TCWrapperKindMask) == kS3TCKindDXT3);
        bits = {dxt3 ? 4u : 3u, 5, 6, 5};
    } else if (code.code == kS3TCCodeSuperTiled || code.code == kS3TCCodeDXT1 || (wrapped && bpp == 16)) {
        bits = {1, 5, 6, 5};
    }
    return bits;
}
