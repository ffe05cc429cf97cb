#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// Pixel-format descriptors: every surface, texture and display mode names its format by
// one of these static objects instead of a bare Direct3D format code. AddRef and Release
// of a descriptor do nothing and answer 1.
namespace nKRGraphic4 {

// The common bit-layout interface of the RGB, luminance, floating-point and compressed
// descriptors; they answer it with their base interface.
inline constexpr uint32_t kBitLayoutIID = 0x4c96818d;

class cIPixelFormat : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xbac3896f;

    // The Direct3D format code (a four-character code for FourCC formats).
    virtual uint32_t GetFormatCode() = 0;
    virtual const char* GetName() = 0;
    // The kind interface id: what IsLess orders by first.
    virtual uint32_t GetKind() = 0;
    virtual int32_t GetBitsPerPixel() = 0;
    virtual int32_t GetBlockHeight() = 0;
    virtual int32_t GetBlockWidth() = 0;
    // Bytes of one row of the given number of pixels.
    virtual uint64_t GetPitch(uint32_t width) = 0;
    // Strict order: kinds first (as unsigned ids), then the kind's layout keys, then the
    // code unless ignoreCode is set.
    virtual bool IsLess(cIPixelFormat* other, bool ignoreCode) = 0;
};

class cIUnknownPixelFormat : public cIPixelFormat {
public:
    static constexpr uint32_t kIID = 0x5b672736;
};

class cIRGBPixelFormat : public cIPixelFormat {
public:
    static constexpr uint32_t kIID = 0x9ac38991;
    virtual int32_t GetAlphaBits() = 0;
    virtual int32_t GetRedBits() = 0;
    virtual int32_t GetGreenBits() = 0;
    virtual int32_t GetBlueBits() = 0;
    // Bits of the pixel that belong to no channel.
    virtual int32_t GetXBits() = 0;
    // bgra: four bytes blue, green, red, alpha. Each channel is rescaled to its bit count
    // (rounded) and placed from the lowest bit upward: blue, green, red, alpha.
    virtual uint32_t PackColor(const uint8_t* bgra) = 0;
    // Writes the raw channel values (not rescaled), each masked to its bit count.
    virtual void UnpackColor(uint8_t* bgra, uint32_t pixel) = 0;
};

class cILuminancePixelFormat : public cIPixelFormat {
public:
    static constexpr uint32_t kIID = 0x2cb4c095;
    virtual int32_t GetAlphaBits() = 0;
    // Red, green and blue are the luminance.
    virtual int32_t GetRedBits() = 0;
    virtual int32_t GetGreenBits() = 0;
    virtual int32_t GetBlueBits() = 0;
    virtual int32_t GetLuminanceBits() = 0;
};

class cIFloatPixelFormat : public cIPixelFormat {
public:
    static constexpr uint32_t kIID = 0x2b3f3457;
    virtual int32_t GetAlphaBits() = 0;
    virtual int32_t GetRedBits() = 0;
    virtual int32_t GetGreenBits() = 0;
    virtual int32_t GetBlueBits() = 0;
    // The OR of the four counts: the size of one channel.
    virtual int32_t GetChannelSize() = 0;
};

class cICompressedPixelFormat : public cIPixelFormat {
public:
    static constexpr uint32_t kIID = 0xbac3f24f;
    virtual int32_t GetAlphaBits() = 0;
    // The colour channels decode to 8 bits each.
    virtual int32_t GetRedBits() = 0;
    virtual int32_t GetGreenBits() = 0;
    virtual int32_t GetBlueBits() = 0;
    virtual int32_t GetDXTNumber() = 0;
    // Bytes of one 4 x 4 block: 8 or 16.
    virtual int32_t GetBlockBytes() = 0;
};

class cIFourCCPixelFormat : public cIPixelFormat {
public:
    static constexpr uint32_t kIID = 0x9ac3899e;
    virtual uint32_t GetFourCC() = 0;
};
using cIYUVPixelFormat = cIFourCCPixelFormat;

class cIDepthStencilPixelFormat : public cIPixelFormat {
public:
    static constexpr uint32_t kIID = 0x5ac389b6;
    virtual int32_t GetDepthBits() = 0;
    virtual bool IsFloatDepth() = 0;
    virtual int32_t GetStencilBits() = 0;
};

// The four characters of a code, first character in the lowest byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

}  // namespace nKRGraphic4
