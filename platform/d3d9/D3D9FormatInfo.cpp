/*
 * Describes how pixel formats are stored and converts single colours and depth values to and from
 * their packed form. Size queries start at KRD3DGetFormatInfo, whose result feeds the row pitch
 * and row count functions. Colour conversion goes through GetLayout: packing narrows 8-bit
 * channels to the layout's widths, unpacking extracts the fields and widens them again. More
 * formats can be sized than converted, for example D3DFMT_L8 has a size but no channel layout.
 * Nothing here keeps state between calls.
 */
#include "platform/d3d9/D3D9FormatInfo.h"

#include <algorithm>
#include <cmath>

namespace {

struct sChannelLayout {
    uint32_t alphaBits, redBits, greenBits, blueBits;
};

// Channel widths of the convertible colour formats, packed from blue upward.
bool GetLayout(D3DFORMAT format, sChannelLayout* out) {
    // The X formats report 0 alpha bits, which makes Narrow write zeros into the unused bits and
    // Widen read them as opaque.
    switch (format) {
    case D3DFMT_A8R8G8B8: *out = {8, 8, 8, 8}; return true;
    case D3DFMT_X8R8G8B8: *out = {0, 8, 8, 8}; return true;
    case D3DFMT_R8G8B8: *out = {0, 8, 8, 8}; return true;
    case D3DFMT_R5G6B5: *out = {0, 5, 6, 5}; return true;
    case D3DFMT_X1R5G5B5: *out = {0, 5, 5, 5}; return true;
    case D3DFMT_A1R5G5B5: *out = {1, 5, 5, 5}; return true;
    case D3DFMT_A4R4G4B4: *out = {4, 4, 4, 4}; return true;
    case D3DFMT_X4R4G4B4: *out = {0, 4, 4, 4}; return true;
    case D3DFMT_A8: *out = {8, 0, 0, 0}; return true;
    default: return false;
    }
}

// Adding 127 before the division rounds to nearest. For 128 in 5 bits: (128 * 31 + 127) / 255 =
// 16.
uint32_t Narrow(uint32_t value8, uint32_t bits) {
    if (bits == 0) return 0;
    const uint32_t max = (1u << bits) - 1;
    return (value8 * max + 127) / 255;
}

// Reverses Narrow up to rounding: 16 in 5 bits gives (16 * 255 + 15) / 31 = 132. The early return
// makes missing alpha opaque and also keeps max from being a zero divisor.
uint32_t Widen(uint32_t value, uint32_t bits) {
    if (bits == 0) return 255;
    const uint32_t max = (1u << bits) - 1;
    return (value * 255 + max / 2) / max;
}

}  // namespace

// On failure *out is left unwritten, so callers must test the result before using it.
bool KRD3DGetFormatInfo(D3DFORMAT format, sKRD3DFormatInfo* out) {
    sKRD3DFormatInfo info;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_A2R10G10B10: info.bitsPerPixel = 32; break;
    case D3DFMT_R8G8B8: info.bitsPerPixel = 24; break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8: info.bitsPerPixel = 16; break;
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_P8: info.bitsPerPixel = 8; break;
    case D3DFMT_DXT1: info.blockBytes = 8; break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: info.blockBytes = 16; break;
    // The initialisers follow the member order: bits per pixel, block bytes, depth, stencil,
    // lockable.
    case D3DFMT_D16_LOCKABLE: info = {16, 0, true, false, true}; break;
    case D3DFMT_D16: info = {16, 0, true, false, false}; break;
    case D3DFMT_D15S1: info = {16, 0, true, true, false}; break;
    case D3DFMT_D24X8: info = {32, 0, true, false, false}; break;
    case D3DFMT_D24S8: info = {32, 0, true, true, false}; break;
    case D3DFMT_D32: info = {32, 0, true, false, false}; break;
    default: return false;
    }
    *out = info;
    return true;
}

uint64_t KRD3DRowPitch(const sKRD3DFormatInfo& info, uint32_t width) {
    // Partial blocks count as whole ones: a DXT1 row 5 pixels wide needs 2 blocks, 16 bytes.
    // Widening to 64 bits before the sum keeps large widths from wrapping.
    if (info.blockBytes) return (uint64_t(width) + 3) / 4 * info.blockBytes;
    return uint64_t(width) * (info.bitsPerPixel / 8);
}

uint32_t KRD3DRowCount(const sKRD3DFormatInfo& info, uint32_t height) {
    return info.blockBytes ? (height + 3) / 4 : height;
}

uint32_t KRD3DPackColor(D3DFORMAT format, uint32_t argb) {
    sChannelLayout l;
    if (!GetLayout(format, &l)) return 0;
    const uint32_t a = Narrow(argb >> 24, l.alphaBits), r = Narrow((argb >> 16) & 0xFF, l.redBits),
                   g = Narrow((argb >> 8) & 0xFF, l.greenBits), b = Narrow(argb & 0xFF, l.blueBits);
    const uint32_t colourBits = l.redBits + l.greenBits + l.blueBits;
    // For R5G6B5 green shifts by 5 and red by 11, so 0xFFFF0000 packs to 0xF800. In A8 the colour
    // widths are 0, which leaves alpha at bit 0.
    return b | g << l.blueBits | r << (l.blueBits + l.greenBits) | a << colourBits;
}

uint32_t KRD3DUnpackColor(D3DFORMAT format, uint32_t pixel) {
    sChannelLayout l;
    if (!GetLayout(format, &l)) return 0;
    auto field = [&](uint32_t shift, uint32_t bits) { return bits ? (pixel >> shift) & ((1u << bits) - 1) : 0; };
    const uint32_t colourBits = l.redBits + l.greenBits + l.blueBits;
    // Widen returns 255 for an absent channel, which suits alpha but would turn A8 white, hence
    // the colourBits test below.
    const uint32_t b = Widen(field(0, l.blueBits), l.blueBits), g = Widen(field(l.blueBits, l.greenBits), l.greenBits),
                   r = Widen(field(l.blueBits + l.greenBits, l.redBits), l.redBits),
                   a = Widen(field(colourBits, l.alphaBits), l.alphaBits);
    // A format without colour channels (A8) reads black with its alpha.
    if (colourBits == 0) return a << 24;
    return a << 24 | r << 16 | g << 8 | b;
}

// A8 and R8G8B8 have layouts, so packing works for them, yet they are excluded here.
bool KRD3DIsConvertibleColor(D3DFORMAT format) {
    sChannelLayout l;
    return format != D3DFMT_A8 && format != D3DFMT_R8G8B8 && GetLayout(format, &l);
}

sKRD3DDepthValue KRD3DEncodeDepth(D3DFORMAT format, float z, uint32_t stencil) {
    // Double is needed because a float's 24-bit significand can't hold the 32-bit scale exactly.
    const double clamped = std::clamp(double(z), 0.0, 1.0);
    switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE: return {uint32_t(std::lround(clamped * 65535.0)), 0xFFFF, 0};
    // Depth takes the upper 15 bits: z 0.5 rounds to 16384, shifted to 0x8000, with stencil in bit
    // 0.
    case D3DFMT_D15S1: return {uint32_t(std::lround(clamped * 32767.0)) << 1 | (stencil & 1), 0xFFFE, 0x1};
    case D3DFMT_D24S8: return {uint32_t(std::lround(clamped * 16777215.0)) << 8 | (stencil & 0xFF), 0xFFFFFF00, 0xFF};
    case D3DFMT_D24X8: return {uint32_t(std::lround(clamped * 16777215.0)) << 8, 0xFFFFFF00, 0};
    // Handles D32 and every format not listed above. llround is used because long may be 32 bits
    // and signed, too small for 4294967295.
    default: return {uint32_t(std::llround(clamped * 4294967295.0)), 0xFFFFFFFF, 0};
    }
}
