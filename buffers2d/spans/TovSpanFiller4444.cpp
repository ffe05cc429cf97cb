#include "buffers2d/spans/TovSpanFiller4444.h"

#include "buffers2d/spans/TovSpanRoutine.h"
#include "buffers2d/spans/TovSpanWeights.h"
#include "framework/text/KRSystemShims.h"

#include <algorithm>
#include <type_traits>

namespace {

constexpr uint32_t kOpaque = 0xF000;
// The gradient blend carries alpha times this scale; the weight is the accumulator >> 27.
constexpr uint32_t kGradientWeightScale = 136;

// (16 x d + w x (s - d) + 8) >> 4 for two channels held 8 bits apart in the low nibbles of
// two bytes. Each lane's sum lies in 8 to 248, so neither lane borrows from the other.
inline uint32_t BlendLanes(uint32_t d, uint32_t s, uint32_t w) { return (((s - d) * w + d * 16 + 0x0808) >> 4) & 0x0F0F; }

// The blend of all four channels: red with blue, green with alpha.
inline uint32_t Blend4444(uint32_t d, uint32_t s, uint32_t w) {
    return BlendLanes(d & 0x0F0F, s & 0x0F0F, w) | BlendLanes((d >> 4) & 0x0F0F, (s >> 4) & 0x0F0F, w) << 4;
}

// min(15, ((d x (16 - w)) >> 4) + s) for every channel, alpha included: the destination share
// is truncated, the sum capped.
inline uint32_t Add4444(uint32_t d, uint32_t s, uint32_t w) {
    const uint32_t keep = 16 - w;
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 16; shift += 4)
        out |= std::min(((keep * ((d >> shift) & 15)) >> 4) + ((s >> shift) & 15), 15u) << shift;
    return out;
}

// The top four bits of each byte of 0xAARRGGBB.
inline uint32_t Reduce4444(uint32_t e) {
    return ((e >> 16) & 0xF000) | ((e >> 12) & 0x0F00) | ((e >> 8) & 0x00F0) | ((e >> 4) & 0x000F);
}

// The textured weight of an 8-bit alpha: a + (a >> 3), a its top four bits. 0 to 15 give 0,
// 128 to 143 give 9, 240 and up give 16.
inline uint32_t TexturedWeight(uint32_t alpha) {
    const uint32_t a = alpha >> 4;
    return a + (a >> 3);
}

// A texel of a mode as a 4-4-4-4 pixel. Reducing the 8-bit expansion keeps the top bits of
// every channel, which is the direct reduction of each source layout.
template <uint32_t Mode>
inline uint32_t Convert4444(uint32_t x) {
    if constexpr (Mode == kTovSourceA4R4G4B4) return x;
    else return Reduce4444(TovSource<Mode>::Expand(x));
}

template <uint32_t Mode>
struct Base4444 {
    using Pixel = uint16_t;
    using Source = TovSource<Mode>;
    static constexpr bool kReadsTexel = true, kRawCopy = false, kWide = false;
};

template <uint32_t Mode, uint32_t Operation>
struct Op4444;

template <uint32_t Mode>
struct Op4444<Mode, kTovSpanCopy> : Base4444<Mode> {
    explicit Op4444(const TovTextureParams&) {}
    uint16_t operator()(uint16_t, uint32_t texel) const { return uint16_t(Convert4444<Mode>(texel)); }
};

// The texel's own alpha is not used: alpha moves towards 15 by the colour word's weight.
template <uint32_t Mode>
struct Op4444<Mode, kTovSpanBlend> : Base4444<Mode> {
    uint32_t w;
    explicit Op4444(const TovTextureParams& p) : w(TexturedWeight(p.color >> 24)) {}
    uint16_t operator()(uint16_t d, uint32_t texel) const {
        return uint16_t(Blend4444(d, Convert4444<Mode>(texel) | kOpaque, w));
    }
};

template <uint32_t Mode>
struct Op4444<Mode, kTovSpanModulate> : Base4444<Mode> {
    uint32_t colour;
    explicit Op4444(const TovTextureParams& p) : colour(p.color) {}
    uint16_t operator()(uint16_t, uint32_t texel) const {
        return uint16_t(Reduce4444(TovModulate(TovSource<Mode>::Expand(texel), colour)));
    }
};

template <uint32_t Mode>
struct Op4444<Mode, kTovSpanModulateBlend> : Base4444<Mode> {
    uint32_t colour;
    explicit Op4444(const TovTextureParams& p) : colour(p.color) {}
    uint16_t operator()(uint16_t d, uint32_t texel) const {
        const uint32_t m = TovModulate(TovSource<Mode>::Expand(texel), colour);
        return uint16_t(Blend4444(d, Reduce4444(m) | kOpaque, TexturedWeight(m >> 24)));
    }
};

template <uint32_t Mode>
struct Op4444<Mode, kTovSpanModulateAdd> : Base4444<Mode> {
    uint32_t colour;
    explicit Op4444(const TovTextureParams& p) : colour(p.color) {}
    uint16_t operator()(uint16_t d, uint32_t texel) const {
        const uint32_t m = TovModulate(TovSource<Mode>::Expand(texel), colour);
        return uint16_t(Add4444(d, Reduce4444(m), TexturedWeight(m >> 24)));
    }
};

// Only the unkeyed copy of 4-4-4-4 texels is shared: it is the same-format 16-bit copy.
struct Family4444 {
    template <uint32_t Mode, bool Keyed, uint32_t Operation>
    using Op = std::conditional_t<Mode == kTovSourceA4R4G4B4 && !Keyed && Operation == kTovSpanCopy,
                                  TovSameFormatCopy16, Op4444<Mode, Operation>>;
};

constexpr TovSpanTable kTable = TovMakeSpanTable<Family4444>();

// The 4-4-4-4 pixel of a gradient along one run: each channel in an accumulator scaled so
// that its nibble sits at fixed bits (blue 16-19 of v >> 4, green 20-23 of v, red 24-27 of
// v << 4 with alpha 15 above it, set once per run); blue's step loses its four lowest
// fraction bits.
struct GradientRun4444 {
    uint32_t blue, green, red, alpha;
    uint32_t blueStep, greenStep, redStep, alphaStep;
    GradientRun4444(const TovGradient& g, const TovSpan& span) {
        const uint32_t x = span.FirstColumn(), y = span.Row();
        blue = g.ValueAt(kTovBlue, x, y) >> 4;
        blueStep = uint32_t(g.column[kTovBlue] >> 4);
        green = g.ValueAt(kTovGreen, x, y);
        greenStep = uint32_t(g.column[kTovGreen]);
        red = g.ValueAt(kTovRed, x, y) << 4 | 0xF0000000;
        redStep = uint32_t(g.column[kTovRed]) << 4;
        alpha = g.ValueAt(kTovAlpha, x, y) * kGradientWeightScale;
        alphaStep = uint32_t(g.column[kTovAlpha]) * kGradientWeightScale;
    }
    uint32_t Pixel() const { return ((red & 0xFF000000) + (green & 0x00F00000) + (blue & 0x000F0000)) >> 16; }
    uint32_t Weight() const { return alpha >> 27; }
    void Advance() {
        blue += blueStep;
        green += greenStep;
        red += redStep;
        alpha += alphaStep;
    }
};

}  // namespace

const TovSpanTable& cTovSpanFiller4444::GetSpanTable() { return kTable; }

void cTovSpanFiller4444::FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                   uint32_t colour) {
    TovForEachSpan<uint16_t>(spans, count, dest,
                             [&](uint8_t* d, const TovSpan& span) { KRMemFill16(d, uint16_t(colour), span.Count()); });
}

void cTovSpanFiller4444::FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                      const TovGradient& gradient) {
    TovForEachSpan<uint16_t>(spans, count, dest, [&](uint8_t* d, const TovSpan& span) {
        GradientRun4444 run(gradient, span);
        for (uint32_t i = 0, n = span.Count(); i < n; ++i, d += 2, run.Advance())
            TovStorePixel<uint16_t>(d, uint16_t(run.Pixel()));
    });
}

void cTovSpanFiller4444::FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                        uint32_t colour, uint32_t colourWord) {
    const uint32_t w = ((colourWord >> 27) + 1) >> 1;
    const uint32_t s = colour & 0x0FFF;
    TovForEachSpan<uint16_t>(spans, count, dest, [&](uint8_t* d, const TovSpan& span) {
        for (uint32_t i = 0, n = span.Count(); i < n; ++i, d += 2)
            TovStorePixel<uint16_t>(d, uint16_t(Blend4444(TovLoadPixel<uint16_t>(d), s, w) | kOpaque));
    });
}

void cTovSpanFiller4444::FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                           const TovGradient& gradient) {
    TovForEachSpan<uint16_t>(spans, count, dest, [&](uint8_t* d, const TovSpan& span) {
        GradientRun4444 run(gradient, span);
        for (uint32_t i = 0, n = span.Count(); i < n; ++i, d += 2, run.Advance()) {
            const uint32_t blended = Blend4444(TovLoadPixel<uint16_t>(d), run.Pixel(), run.Weight());
            TovStorePixel<uint16_t>(d, uint16_t(blended | kOpaque));
        }
    });
}

void cTovSpanFiller4444::FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest,
                                      const TovSurfaceDesc& source, const TovTextureParams& params, uint32_t entry) {
    CallSpanRoutine(kTable, first, count, dest, source, params, entry);
}
