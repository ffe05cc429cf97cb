#include "fonts/KRFontRenderer.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBufferFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Both BeginDraw and EndDraw name the renderer's lock with this word.
constexpr uint32_t kDrawLockBits = 0x8080;
// Control characters never draw, whatever their glyph.
constexpr int32_t kLastControlCharacter = 31;
constexpr uint32_t kMonochromeThreshold = 127;

constexpr int kBlendLevels = 32;
using BlendTable = std::array<uint8_t, kBlendLevels * kBlendLevels * kBlendLevels>;

// [colour channel][destination channel][level]: trunc(d x (1 - l/32) + c x l/32).
BlendTable& TheBlendTable() {
    static BlendTable sTable{};
    return sTable;
}

void FillBlendTable() {
    BlendTable& table = TheBlendTable();
    for (int c = 0; c < kBlendLevels; ++c)
        for (int d = 0; d < kBlendLevels; ++d)
            for (int l = 0; l < kBlendLevels; ++l) {
                const double a = double(l) / kBlendLevels;
                table[(c * kBlendLevels + d) * kBlendLevels + l] = uint8_t(double(d) * (1.0 - a) + double(c) * a);
            }
}

inline uint32_t Blend(uint32_t c, uint32_t d, uint32_t l) {
    return TheBlendTable()[(c * kBlendLevels + d) * kBlendLevels + l];
}

// One 16-bit layout: three channels of up to five bits, and the bits forced in the result.
struct Layout16 {
    int shift[3];
    uint32_t mask[3];   // channel mask after the shift
    int indexShift[3];  // how far the channel value moves down to index the table
    uint32_t fixedBits;
};

constexpr Layout16 kLayout1555{{10, 5, 0}, {0x1F, 0x1F, 0x1F}, {0, 0, 0}, 0};
// Green uses its upper five bits; its lowest bit (bit 5) comes out 0.
constexpr Layout16 kLayout565{{11, 5, 0}, {0x1F, 0x3F, 0x1F}, {0, 1, 0}, 0};
constexpr Layout16 kLayout4444{{8, 4, 0}, {0xF, 0xF, 0xF}, {0, 0, 0}, 0xF000};

const Layout16* BlendLayout(uint32_t format) {
    switch (format) {
    case kTovFormatX1R5G5B5:
    case kTovFormatA1R5G5B5: return &kLayout1555;
    case kTovFormatR5G6B5: return &kLayout565;
    case kTovFormatA4R4G4B4: return &kLayout4444;
    default: return nullptr;
    }
}

inline uint16_t Blend16(const Layout16& f, uint32_t colour, uint32_t destination, uint32_t level) {
    uint32_t result = f.fixedBits;
    for (int i = 0; i < 3; ++i) {
        const uint32_t c = ((colour >> f.shift[i]) & f.mask[i]) >> f.indexShift[i];
        const uint32_t d = ((destination >> f.shift[i]) & f.mask[i]) >> f.indexShift[i];
        result |= Blend(c, d, level) << (f.shift[i] + f.indexShift[i]);
    }
    return uint16_t(result);
}

// The part of a placement that lands in the target and clip rectangle, with the source
// offset of its first pixel.
struct Span {
    int32_t left, top, right, bottom;
    int32_t sx, sy;
};

bool ClipPlacement(const cKRGlyphPlacement& p, const cKRRect* clip, int32_t width, int32_t height, Span* out) {
    Span s{p.left, p.top, p.right, p.bottom, 0, 0};
    if (clip) {
        if (s.left < clip->left) {
            s.sx += clip->left - s.left;
            s.left = clip->left;
        }
        if (s.top < clip->top) {
            s.sy += clip->top - s.top;
            s.top = clip->top;
        }
        s.right = std::min(s.right, clip->right);
        s.bottom = std::min(s.bottom, clip->bottom);
    }
    if (s.left < 0) {
        s.sx -= s.left;
        s.left = 0;
    }
    if (s.top < 0) {
        s.sy -= s.top;
        s.top = 0;
    }
    s.right = std::min(s.right, width);
    s.bottom = std::min(s.bottom, height);
    // The source rectangle bounds what is read, whatever the placement's edges say.
    s.right = std::min<int64_t>(s.right, int64_t(s.left) + p.width - s.sx);
    s.bottom = std::min<int64_t>(s.bottom, int64_t(s.top) + p.height - s.sy);
    *out = s;
    return s.left < s.right && s.top < s.bottom;
}

// A see-through target (one with a colour key) is later copied over whatever lies behind it,
// which the text cannot know: a pixel still holding the key blended with the ink would take
// the key's tint and, no longer being the key, show it. Over the key a pixel therefore takes
// the whole ink or stays the key, by the monochrome rule; pixels already drawn blend as usual.
struct KeyedTarget {
    bool keyed = false;
    uint32_t key = 0, mask = 0;

    static KeyedTarget Of(cITovBuffer* target, uint32_t format) {
        KeyedTarget k;
        k.keyed = target->GetColorKey(&k.key);
        k.mask = cTovBufferColorMask(format);
        return k;
    }
    bool IsKey(uint32_t pixel) const { return keyed && ((pixel ^ key) & mask) == 0; }

    // The pixel a coverage above 0 makes of the destination d with the ink.
    template <class Pixel, class Blend>
    Pixel Shade(Pixel d, uint8_t coverage, Pixel ink, Blend blend) const {
        if (IsKey(d)) return coverage > kMonochromeThreshold ? ink : d;
        return blend(d);
    }
};

// The palette has 128 entries while grey coverage runs to 255: coverage is halved into it.
inline uint32_t PaletteIndex(uint8_t coverage) { return coverage >> 1; }

void Draw16(const cKRGlyphPlacement& p, const Span& s, uint8_t* data, int32_t pitch, uint32_t format, int32_t mode,
            const uint32_t* colour, const KeyedTarget& keyed) {
    const Layout16* layout = mode == kKRFontRenderBlended ? BlendLayout(format) : nullptr;
    if (mode == kKRFontRenderBlended && !layout) return;
    const uint16_t c16 = uint16_t(*colour);
    const int32_t count = s.right - s.left;
    for (int32_t row = 0; row < s.bottom - s.top; ++row) {
        const uint8_t* src = p.source + int64_t(s.sy + row) * p.sourcePitch + s.sx;
        auto* dst = reinterpret_cast<uint16_t*>(data + int64_t(s.top + row) * pitch) + s.left;
        if (mode == kKRFontRenderPalette) {
            for (int32_t x = 0; x < count; ++x)
                if (src[x]) dst[x] = uint16_t(colour[PaletteIndex(src[x])]);
        } else if (mode == kKRFontRenderBlended) {
            for (int32_t x = 0; x < count; ++x)
                if (src[x])
                    dst[x] = keyed.Shade(dst[x], src[x], c16,
                                         [&](uint16_t d) { return Blend16(*layout, c16, d, src[x] >> 3); });
        } else {
            for (int32_t x = 0; x < count; ++x)
                if (src[x] > kMonochromeThreshold) dst[x] = c16;
        }
    }
}

// (d x (256 - a) + c x a + 128) >> 8 for each byte, two bytes at a time in 16-bit lanes
// (the largest lane value, 255 x 256 + 128, stays below 65536).
inline uint32_t BlendWord(uint32_t d, uint32_t c, uint32_t a) {
    constexpr uint32_t kLanes = 0x00FF00FF, kHalf = 0x00800080;
    const uint32_t inverse = 256 - a;
    const uint32_t low = (((d & kLanes) * inverse + (c & kLanes) * a + kHalf) >> 8) & kLanes;
    const uint32_t high = (((d >> 8) & kLanes) * inverse + ((c >> 8) & kLanes) * a + kHalf) & ~kLanes;
    return low | high;
}

void Draw32(const cKRGlyphPlacement& p, const Span& s, uint8_t* data, int32_t pitch, int32_t mode,
            const uint32_t* colour, const KeyedTarget& keyed) {
    const uint32_t c32 = *colour;
    const int32_t count = s.right - s.left;
    for (int32_t row = 0; row < s.bottom - s.top; ++row) {
        const uint8_t* src = p.source + int64_t(s.sy + row) * p.sourcePitch + s.sx;
        auto* dst = reinterpret_cast<uint32_t*>(data + int64_t(s.top + row) * pitch) + s.left;
        if (mode == kKRFontRenderPalette) {
            for (int32_t x = 0; x < count; ++x)
                if (src[x]) dst[x] = colour[PaletteIndex(src[x])];
        } else if (mode == kKRFontRenderBlended) {
            // Coverage 0 leaves the pixel as it is, so it is skipped.
            for (int32_t x = 0; x < count; ++x)
                if (src[x])
                    dst[x] = keyed.Shade(dst[x], src[x], c32, [&](uint32_t d) { return BlendWord(d, c32, src[x]); });
        } else {
            for (int32_t x = 0; x < count; ++x)
                if (src[x] > kMonochromeThreshold) dst[x] = c32;
        }
    }
}

}  // namespace

cKRFontRenderer::cKRFontRenderer() {
    static const bool sFilled = (FillBlendTable(), true);
    (void)sFilled;
}

cIKRUnknown* cKRFontRenderer::Create() { return new cKRFontRenderer; }

bool cKRFontRenderer::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRFontRenderer::kIID) return KRAnswerInterface<cIKRFontRenderer>(this, out);
    return false;
}

bool cKRFontRenderer::Attach(cIKRFont*) { return true; }

bool cKRFontRenderer::Detach(cIKRFont*) { return true; }

bool cKRFontRenderer::BeginDraw(cIKRFont*, cITovBuffer* target, int32_t) {
    return target && target->Lock(kDrawLockBits);
}

void cKRFontRenderer::EndDraw(cIKRFont*, cITovBuffer* target, int32_t) {
    if (target) target->Unlock(kDrawLockBits);
}

bool cKRFontRenderer::DrawGlyphs(cIKRFont*, cITovBuffer* target, const cKRGlyphPlacement* placements, uint32_t count,
                                 int32_t mode, const uint32_t* colour, const cKRRect* clip) {
    if (!target || !placements || !colour) return true;
    uint8_t* data = target->GetData();
    if (!data) return true;
    const int32_t width = target->GetWidth(), height = target->GetHeight(), pitch = target->GetPitch();
    const uint32_t bits = target->GetBitsPerPixel();
    cTovBufferFormat format;
    target->GetFormat(&format);
    const KeyedTarget keyed = KeyedTarget::Of(target, format.format);
    for (uint32_t i = 0; i < count; ++i) {
        const cKRGlyphPlacement& p = placements[i];
        if (p.character <= kLastControlCharacter || !p.source) continue;
        Span s;
        if (!ClipPlacement(p, clip, width, height, &s)) continue;
        if (bits == 16)
            Draw16(p, s, data, pitch, format.format, mode, colour, keyed);
        else if (bits == 32)
            Draw32(p, s, data, pitch, mode, colour, keyed);
    }
    return true;
}

uint8_t cKRFontRenderer::Blend5(uint32_t colour, uint32_t destination, uint32_t level) {
    return uint8_t(Blend(colour & 31, destination & 31, level & 31));
}
