#include "buffers2d/spans/TovSpanFiller4444.h"

#include "buffers2d/spans/TovPlainFill.h"
#include "buffers2d/spans/TovSpanOperation.h"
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

// A4R4G4B4 pixels: blends weigh w of 16 and move alpha towards 15 by the weight, the
// texel's own alpha taking no part in the constant-alpha blend.
struct Pixel4444 : TovScalarPixels<uint16_t> {
    static constexpr bool ReadsTexel(uint32_t, uint32_t) { return true; }
    static constexpr bool RawCopy(uint32_t) { return false; }
    static uint32_t ColourOf(uint32_t colourWord) { return colourWord; }
    static uint32_t WeightOf(uint32_t alpha) { return TexturedWeight(alpha); }
    template <uint32_t Mode>
    static uint32_t Convert(uint32_t texel) {
        return Convert4444<Mode>(texel);
    }
    template <uint32_t Mode>
    static uint32_t Modulate(uint32_t texel, uint32_t colour) {
        return TovModulate(TovSource<Mode>::Expand(texel), colour);
    }
    static uint32_t Pack(uint32_t m) { return Reduce4444(m); }
    static uint32_t ModulatedWeight(uint32_t m) { return TexturedWeight(m >> 24); }
    static uint32_t Blend(uint32_t d, uint32_t s, uint32_t w) { return Blend4444(d, s | kOpaque, w); }
    static uint32_t AddOver(uint32_t d, uint32_t s, uint32_t w) { return Add4444(d, s, w); }

    static void FillRow(uint8_t* d, uint16_t colour, uint32_t count) { KRMemFill16(d, colour, count); }
    // The plain blends make alpha 15; the colour's alpha nibble is not used.
    static constexpr bool kPlainBlendsStore = false;
    static uint32_t SolidColour(uint32_t colour) { return colour & 0x0FFF; }
    static uint32_t SolidWeight(uint32_t alpha) { return ((alpha >> 3) + 1) >> 1; }
    static uint32_t PlainBlend(uint32_t d, uint32_t s, uint32_t w) { return Blend4444(d, s, w) | kOpaque; }

    // The 4-4-4-4 pixel of a gradient along one run: each channel in an accumulator scaled
    // so that its nibble sits at fixed bits (blue 16-19 of v >> 4, green 20-23 of v, red
    // 24-27 of v << 4 with alpha 15 above it, set once per run); blue's step loses its four
    // lowest fraction bits.
    struct GradientRun {
        uint32_t blue, green, red, alpha;
        uint32_t blueStep, greenStep, redStep, alphaStep;
        GradientRun(const TovGradient& g, const TovSpan& span) {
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
        uint32_t Colour() const { return Pixel(); }
        uint32_t Weight() const { return alpha >> 27; }
        void Advance() {
            blue += blueStep;
            green += greenStep;
            red += redStep;
            alpha += alphaStep;
        }
    };
};

// Only the unkeyed copy of 4-4-4-4 texels is shared: it is the same-format 16-bit copy.
struct Family4444 {
    template <uint32_t Mode, bool Keyed, uint32_t Operation>
    using Op = std::conditional_t<Mode == kTovSourceA4R4G4B4 && !Keyed && Operation == kTovSpanCopy,
                                  TovSameFormatCopy16, TovSpanOperation<Pixel4444, Mode, Operation>>;
};

constexpr TovSpanTable kTable = TovMakeSpanTable<Family4444>();

using Fill = TovPlainFill<Pixel4444>;

}  // namespace

const TovSpanTable& cTovSpanFiller4444::GetSpanTable() { return kTable; }

void cTovSpanFiller4444::FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                   uint32_t colour) {
    Fill::Solid(spans, count, dest, colour);
}

void cTovSpanFiller4444::FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                      const TovGradient& gradient) {
    Fill::Gradient(spans, count, dest, gradient);
}

void cTovSpanFiller4444::FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                        uint32_t colour, uint32_t colourWord) {
    Fill::SolidBlend(spans, count, dest, colour, colourWord);
}

void cTovSpanFiller4444::FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                           const TovGradient& gradient) {
    Fill::GradientBlend(spans, count, dest, gradient);
}

void cTovSpanFiller4444::FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest,
                                      const TovSurfaceDesc& source, const TovTextureParams& params, uint32_t entry) {
    CallSpanRoutine(kTable, first, count, dest, source, params, entry);
}
