/*
 * Implements the descriptor kinds: their names, layout comparisons, row sizes and, for RGB, the
 * packing of colours. Constructors store the layout first and then build the name from it. The
 * LessByLayout methods supply the layout part of the order that IsLess in the base class
 * completes, so they must compare the same fields that a search descriptor is given.
 */
#include "graphics/formats/KRGraphic4PixelFormats.h"

#include <string>

namespace nKRGraphic4 {

namespace {

// "A8" for a channel with bits, nothing for one without.
std::string Part(char letter, int32_t bits) { return bits > 0 ? letter + std::to_string(bits) : std::string(); }

// The lowest bits set, so 5 gives 31. A width of 32 is handled apart because shifting a 32-bit
// value by 32 is undefined.
uint32_t ChannelMask(int32_t bits) {
    if (bits <= 0) return 0;
    return bits >= 32 ? 0xffffffffu : (1u << bits) - 1;
}

}  // namespace

cUnimplementedPixelFormat::cUnimplementedPixelFormat(uint32_t code) : cPixelFormatBase(code) {
    SetName("Unimplemented:" + std::to_string(code));
}

cUnknownPixelFormat::cUnknownPixelFormat() : cPixelFormatBase(0) { SetName("UNKNOWN"); }

cRGBPixelFormat::cRGBPixelFormat(uint32_t code, int32_t bits, int32_t alpha, int32_t red, int32_t green,
                                 int32_t blue)
    : cPixelFormatBase(code), mBits(bits), mAlpha(alpha), mRed(red), mGreen(green), mBlue(blue) {
    // Channels without bits leave no trace in the name: code 23 becomes "BPP16R5G6B5".
    SetName("BPP" + std::to_string(bits) + Part('A', alpha) + Part('R', red) + Part('G', green) + Part('B', blue));
}

// Scales each byte from 0..255 to its channel's range, rounding to nearest, and stacks the
// channels with blue in the lowest bits. With 5-6-5 bits, blue 255 gives 31, green 128 gives (128
// * 63 + 127) / 255 = 32, and red 0 gives 0, so the pixel is 32 << 5 | 31 = 0x041F. X bits stay 0.
uint32_t cRGBPixelFormat::PackColor(const uint8_t* bgra) {
    const int32_t bits[4] = {mBlue, mGreen, mRed, mAlpha};
    uint64_t pixel = 0;
    int32_t shift = 0;
    for (int i = 0; i < 4; ++i) {
        if (bits[i] <= 0 || shift >= 32) continue;
        // The product is taken in 64 bits because a 32-bit channel mask times 255 does not fit in
        // 32.
        uint64_t scaled = (uint64_t{bgra[i]} * ChannelMask(bits[i]) + 127) / 255;
        pixel |= scaled << shift;
        shift += bits[i];
    }
    return static_cast<uint32_t>(pixel);
}

void cRGBPixelFormat::UnpackColor(uint8_t* bgra, uint32_t pixel) {
    const int32_t bits[4] = {mBlue, mGreen, mRed, mAlpha};
    int32_t shift = 0;
    for (int i = 0; i < 4; ++i) {
        // An absent channel reads as 0 and does not move the shift, so the fields line up with
        // those PackColor wrote.
        if (bits[i] <= 0 || shift >= 32) {
            bgra[i] = 0;
            continue;
        }
        bgra[i] = static_cast<uint8_t>((pixel >> shift) & ChannelMask(bits[i]));
        shift += bits[i];
    }
}

std::optional<bool> cRGBPixelFormat::LessByLayout(cIRGBPixelFormat* other) {
    // The X bits follow from the other five keys, so they cannot decide an order by themselves.
    return LessByKeys<6>({mBits, mAlpha, mRed, mGreen, mBlue, GetXBits()},
                         {other->GetBitsPerPixel(), other->GetAlphaBits(), other->GetRedBits(),
                          other->GetGreenBits(), other->GetBlueBits(), other->GetXBits()});
}

cLuminancePixelFormat::cLuminancePixelFormat(uint32_t code, int32_t bits, int32_t alpha, int32_t luminance)
    : cPixelFormatBase(code), mBits(bits), mAlpha(alpha), mLuminance(luminance) {
    SetName("BPP" + std::to_string(bits) + Part('A', alpha) + "L" + std::to_string(luminance));
}

std::optional<bool> cLuminancePixelFormat::LessByLayout(cILuminancePixelFormat* other) {
    return LessByKeys<3>({mBits, mAlpha, mLuminance},
                         {other->GetBitsPerPixel(), other->GetAlphaBits(), other->GetLuminanceBits()});
}

cFloatPixelFormat::cFloatPixelFormat(uint32_t code, int32_t alpha, int32_t blue, int32_t green, int32_t red)
    : cPixelFormatBase(code), mAlpha(alpha), mBlue(blue), mGreen(green), mRed(red) {
    SetName(Part('A', alpha) + Part('B', blue) + Part('G', green) + Part('R', red) + "F");
}

std::optional<bool> cFloatPixelFormat::LessByLayout(cIFloatPixelFormat* other) {
    return LessByKeys<4>({mAlpha, mBlue, mGreen, mRed},
                         {other->GetAlphaBits(), other->GetBlueBits(), other->GetGreenBits(), other->GetRedBits()});
}

cCompressedPixelFormat::cCompressedPixelFormat(uint32_t code, int32_t dxtNumber)
    : cPixelFormatBase(code), mDXT(dxtNumber) {
    // An unlisted number still makes a usable search descriptor: only the number is compared, so
    // it simply matches nothing.
    switch (dxtNumber) {
        case 1: mBits = 4, mAlpha = 1; break;
        case 2:
        case 3: mBits = 8, mAlpha = 4; break;
        case 4:
        case 5: mBits = 8, mAlpha = 8; break;
        default: mBits = 1, mAlpha = 0; break;
    }
    SetName("DXT" + std::to_string(dxtNumber));
}

uint64_t cCompressedPixelFormat::GetPitch(uint32_t width) {
    // Bytes in one row of 4x4 blocks, counting a partial block as whole. DXT1 at width 5 takes 2
    // blocks of 4 * 2 = 8 bytes, so 16.
    return (uint64_t{width} + 3) / 4 * uint64_t(mBits) * 2;
}

std::optional<bool> cCompressedPixelFormat::LessByLayout(cICompressedPixelFormat* other) {
    // Always gives an answer, so the code does not break a tie: two descriptors with one DXT
    // number would count as equal.
    return mDXT < other->GetDXTNumber();
}

namespace {
constexpr uint32_t kFourCCYUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr uint32_t kFourCCUYVY = MakeFourCC('U', 'Y', 'V', 'Y');
}  // namespace

// Takes the characters from the lowest byte upwards and uses the same number as the format code.
cFourCCPixelFormat::cFourCCPixelFormat(uint32_t fourCC)
    : cFourCCPixelFormat(fourCC, char(fourCC & 0xff), char(fourCC >> 8 & 0xff), char(fourCC >> 16 & 0xff),
                         char(fourCC >> 24)) {}

cFourCCPixelFormat::cFourCCPixelFormat(uint32_t code, char c0, char c1, char c2, char c3)
    : cPixelFormatBase(code), mFourCC(MakeFourCC(c0, c1, c2, c3)) {
    mBits = (mFourCC == kFourCCYUY2 || mFourCC == kFourCCUYVY) ? 16 : 1;
    SetName(std::string{c0, c1, c2, c3});
}

uint64_t cFourCCPixelFormat::GetPitch(uint32_t width) {
    // An odd width is rounded up to a whole pair: width 5 at 16 bits takes 6 * 16 / 8 = 12 bytes.
    return ((uint64_t{width} + 1) & ~uint64_t{1}) * uint64_t(mBits) / 8;
}

std::optional<bool> cFourCCPixelFormat::LessByLayout(cIFourCCPixelFormat* other) {
    return mFourCC < other->GetFourCC();
}

cDepthStencilPixelFormat::cDepthStencilPixelFormat(uint32_t code, int32_t bits, int32_t depth, int32_t stencil,
                                                   bool floatDepth)
    : cPixelFormatBase(code), mBits(bits), mDepth(depth), mStencil(stencil), mFloatDepth(floatDepth) {
    // Bits used by neither depth nor stencil: 32 - 24 - 4 = 4 for code 79, named "D24S4X4".
    int32_t unused = bits - depth - stencil;
    SetName("D" + std::to_string(depth) + (floatDepth ? "F" : "") + Part('S', stencil) +
            (unused != 0 ? "X" + std::to_string(unused) : std::string()));
}

std::optional<bool> cDepthStencilPixelFormat::LessByLayout(cIDepthStencilPixelFormat* other) {
    // The float flag is the first key, so integer depth formats sort before float ones.
    return LessByKeys<4>({mFloatDepth ? 1 : 0, mBits, mDepth, mStencil},
                         {other->IsFloatDepth() ? 1 : 0, other->GetBitsPerPixel(), other->GetDepthBits(),
                          other->GetStencilBits()});
}

}  // namespace nKRGraphic4
