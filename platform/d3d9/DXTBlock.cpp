/*
 * Decodes DXT blocks to 0xAARRGGBB, a whole block at a time or a single texel. Both decoders take
 * the same path: two endpoints make a four-entry colour palette, 2-bit indices pick from it, and
 * formats with an alpha half then replace the top byte. They share the palette helpers but repeat
 * the index steps, so a change to one must be made in the other or the two paths disagree. Nothing
 * checks bounds; callers must pass blocks that can be read in full.
 */
#include "platform/d3d9/DXTBlock.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kDXT1BlockBytes = 8;
constexpr uint32_t kDXTAlphaBlockBytes = 16;
constexpr uint32_t kAlphaFixedShift = 24;

uint32_t Load16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Load32(const uint8_t* p) { return Load16(p) | Load16(p + 2) << 16; }
// Six bytes hold sixteen 3-bit alpha indices; reading eight would run into the colour half.
uint64_t Load48(const uint8_t* p) { return uint64_t(Load32(p)) | uint64_t(Load16(p + 4)) << 32; }

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// (171 a + 85 b + 128) >> 8 per channel: two thirds of the way from b to a.
uint32_t MixTwoThirds(uint32_t a, uint32_t b) {
    // The weights add up to 256, so equal inputs come back unchanged. 255 against 0 gives 43733 >>
    // 8 = 170. The top byte stays 0 for the caller to fill.
    uint32_t r = 0;
    for (int shift = 0; shift < 24; shift += 8)
        r |= ((171 * Channel(a, shift) + 85 * Channel(b, shift) + 128) >> 8) << shift;
    return r;
}

uint32_t AverageUp(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int shift = 0; shift < 24; shift += 8) r |= ((Channel(a, shift) + Channel(b, shift) + 1) >> 1) << shift;
    return r;
}

bool HasExplicitAlpha(D3DFORMAT f) { return f == D3DFMT_DXT2 || f == D3DFMT_DXT3; }
bool HasInterpolatedAlpha(D3DFORMAT f) { return f == D3DFMT_DXT4 || f == D3DFMT_DXT5; }

uint32_t ExplicitAlpha(const uint8_t* block, uint32_t texel) {
    // Two texels share a byte, the even one in the low half: texel 5 is the high half of byte 2.
    // Times 17 stretches 15 to 255.
    return ((block[texel / 2] >> (4 * (texel & 1))) & 0xF) * 17;
}

}  // namespace

bool KRD3DIsDXTFormat(D3DFORMAT format) { return KRD3DDXTBlockBytes(format) != 0; }

uint32_t KRD3DDXTBlockBytes(D3DFORMAT format) {
    if (format == D3DFMT_DXT1) return kDXT1BlockBytes;
    if (HasExplicitAlpha(format) || HasInterpolatedAlpha(format)) return kDXTAlphaBlockBytes;
    return 0;
}

uint32_t KRD3DExpand565(uint32_t c) {
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // Repeating the top bits below makes full intensity reach 255: 31 becomes 248 | 7.
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

void KRD3DDXTColourPalette(uint32_t c0, uint32_t c1, bool allowThreeColour, uint32_t out[4]) {
    const uint32_t e0 = KRD3DExpand565(c0), e1 = KRD3DExpand565(c1);
    out[0] = kOpaque | e0;
    out[1] = kOpaque | e1;
    // The raw 5-6-5 values are compared, not the widened ones, and equal endpoints select the
    // three-colour form. Only DXT1 passes allowThreeColour; the other formats mix four colours in
    // either order.
    if (!allowThreeColour || c0 > c1) {
        out[2] = kOpaque | MixTwoThirds(e0, e1);
        out[3] = kOpaque | MixTwoThirds(e1, e0);
    } else {
        out[2] = kOpaque | AverageUp(e0, e1);
        out[3] = 0;  // transparent black
    }
}

void KRD3DDXTAlphaPalette(uint32_t a0, uint32_t a1, uint32_t out[8]) {
    out[0] = a0;
    out[1] = a1;
    // 64 bits are needed because 255 << 24 already exceeds a signed 32-bit value.
    const int64_t one = int64_t(1) << kAlphaFixedShift, half = one / 2;
    const int64_t base = int64_t(a0) * one + half;
    if (a0 > a1) {
        // The step is negative here. From 255 to 0, the first step reaches 218.57, and the half in
        // base makes the shift round it to 219.
        const int64_t step = (int64_t(a1) - int64_t(a0)) * one / 7;
        for (int k = 1; k <= 6; ++k) out[k + 1] = uint32_t((base + k * step) >> kAlphaFixedShift);
    } else {
        // Equal endpoints also come here. From 0 to 255 the steps give 51, 102, 153 and 204,
        // followed by the fixed 0 and 255.
        const int64_t step = (int64_t(a1) - int64_t(a0)) * one / 5;
        for (int k = 1; k <= 4; ++k) out[k + 1] = uint32_t((base + k * step) >> kAlphaFixedShift);
        out[6] = 0;
        out[7] = 255;
    }
}

void KRD3DDecodeDXTBlock(D3DFORMAT format, const uint8_t* block, uint32_t out[kKRD3DBlockTexels]) {
    const bool dxt1 = format == D3DFMT_DXT1;
    const uint8_t* colour = dxt1 ? block : block + 8;
    uint32_t palette[4];
    KRD3DDXTColourPalette(Load16(colour), Load16(colour + 2), dxt1, palette);
    const uint32_t indices = Load32(colour + 4);
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) out[t] = palette[(indices >> (2 * t)) & 3];
    // DXT1 takes neither branch and keeps the palette's alpha, including the transparent index 3.
    if (HasExplicitAlpha(format)) {
        for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) out[t] = (out[t] & 0xFFFFFF) | ExplicitAlpha(block, t) << 24;
    } else if (HasInterpolatedAlpha(format)) {
        uint32_t alphas[8];
        KRD3DDXTAlphaPalette(block[0], block[1], alphas);
        const uint64_t alphaIndices = Load48(block + 2);
        for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t)
            out[t] = (out[t] & 0xFFFFFF) | alphas[(alphaIndices >> (3 * t)) & 7] << 24;
    }
}

uint32_t KRD3DDecodeBlockTexel(D3DFORMAT format, const uint8_t* bits, uint32_t pitch, uint32_t x, uint32_t y) {
    const bool dxt1 = format == D3DFMT_DXT1;
    // pitch spans a row of blocks, not of texels. In DXT1, x = 5 and y = 6 lead to the block at
    // pitch + 8 and texel 9 within it.
    const uint8_t* block = bits + uint64_t(y / 4) * pitch + uint64_t(x / 4) * KRD3DDXTBlockBytes(format);
    const uint32_t texel = (y % 4) * 4 + (x % 4);
    const uint8_t* colour = dxt1 ? block : block + 8;
    uint32_t palette[4];
    KRD3DDXTColourPalette(Load16(colour), Load16(colour + 2), dxt1, palette);
    uint32_t argb = palette[(Load32(colour + 4) >> (2 * texel)) & 3];
    if (HasExplicitAlpha(format)) {
        argb = (argb & 0xFFFFFF) | ExplicitAlpha(block, texel) << 24;
    } else if (HasInterpolatedAlpha(format)) {
        uint32_t alphas[8];
        KRD3DDXTAlphaPalette(block[0], block[1], alphas);
        argb = (argb & 0xFFFFFF) | alphas[(Load48(block + 2) >> (3 * texel)) & 7] << 24;
    }
    return argb;
}
