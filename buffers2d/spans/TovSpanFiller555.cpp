#include "buffers2d/spans/TovSpanFiller555.h"

#include "buffers2d/spans/TovPlainFill.h"
#include "buffers2d/spans/TovSpanOperation.h"
#include "buffers2d/spans/TovSpanWeights.h"
#include "framework/text/KRSystemShims.h"

#include <algorithm>
#include <type_traits>

namespace {

constexpr uint32_t kAlphaBit = 0x8000;

// ((32 - k) x d + k x s + 16) >> 5 for red, green and blue; the result has the alpha bit
// clear. Red and blue go side by side in one word (0x4010 rounds both fields), green on its
// own: every field's weighted sum is non-negative and below 1024, so no field borrows from or
// carries into its neighbour.
inline uint32_t Blend555(uint32_t d, uint32_t s, uint32_t k) {
    const uint32_t dRB = d & 0x7C1F, dG = d & 0x03E0;
    const uint32_t rb = ((((s & 0x7C1F) - dRB) * k + dRB * 32 + 0x4010) >> 5) & 0x7C1F;
    const uint32_t g = ((((s & 0x03E0) - dG) * k + dG * 32 + (16 << 5)) >> 5) & 0x03E0;
    return rb | g;
}

// The textured blends keep a set alpha bit and set a clear one from weight 16 on.
inline uint32_t BlendedAlpha(uint32_t d, uint32_t k) { return (d & kAlphaBit) | (k >= 16 ? kAlphaBit : 0); }

// min(s + ((32 - k) x d) >> 5, maximum) per field, the alpha bit as a field of one bit: the
// destination share is truncated, the sum capped.
inline uint32_t Add555(uint32_t d, uint32_t s, uint32_t k) {
    const uint32_t keep = 32 - k;
    auto add = [&](uint32_t shift, uint32_t most) {
        return std::min(((s >> shift) & most) + ((keep * ((d >> shift) & most)) >> 5), most) << shift;
    };
    return add(15, 1) | add(10, 31) | add(5, 31) | add(0, 31);
}

// The top bit of alpha and the top 5 bits of red, green and blue of 0xAARRGGBB.
inline uint32_t Pack555(uint32_t e) {
    return ((e >> 16) & 0x8000) | ((e >> 9) & 0x7C00) | ((e >> 6) & 0x03E0) | ((e >> 3) & 0x001F);
}

// A texel of a mode as a 1-5-5-5 pixel: packing its 8-bit expansion gives the conversion
// table's bits (4-bit channels widened, 6-bit green halved, 8-bit channels truncated, the
// alpha-only byte as white with its top bit as alpha); the 1-5-5-5 modes pass unchanged.
template <uint32_t Mode>
inline uint32_t Convert555(uint32_t x) {
    if constexpr (Mode == kTovSourceA1R5G5B5) return x;
    else if constexpr (Mode == kTovSourceX1R5G5B5) return x | kAlphaBit;
    else return Pack555(TovSource<Mode>::Expand(x));
}

// 1-5-5-5 pixels: blends weigh k of 32 and leave the alpha bit set from weight 16 on; the
// source's own alpha takes no part in the constant-alpha blend.
struct Pixel555 : TovScalarPixels<uint16_t> {
    static constexpr bool ReadsTexel(uint32_t, uint32_t) { return true; }
    static constexpr bool RawCopy(uint32_t) { return false; }
    static uint32_t ColourOf(uint32_t colourWord) { return colourWord; }
    static uint32_t WeightOf(uint32_t alpha) { return TovSpanWeight32(alpha); }
    template <uint32_t Mode>
    static uint32_t Convert(uint32_t texel) {
        return Convert555<Mode>(texel);
    }
    template <uint32_t Mode>
    static uint32_t Modulate(uint32_t texel, uint32_t colour) {
        return TovModulate(TovSource<Mode>::Expand(texel), colour);
    }
    static uint32_t Pack(uint32_t m) { return Pack555(m); }
    static uint32_t ModulatedWeight(uint32_t m) { return TovSpanWeight32(m >> 24); }
    static uint32_t Blend(uint32_t d, uint32_t s, uint32_t k) { return Blend555(d, s, k) | BlendedAlpha(d, k); }
    static uint32_t AddOver(uint32_t d, uint32_t s, uint32_t k) { return Add555(d, s, k); }

    static void FillRow(uint8_t* d, uint16_t colour, uint32_t count) { KRMemFill16(d, colour, count); }
    // The plain blends set the alpha bit even at weight 0; the colour's own bit is not used.
    static constexpr bool kPlainBlendsStore = false;
    static uint32_t SolidColour(uint32_t colour) { return colour & 0x7FFF; }
    static uint32_t SolidWeight(uint32_t alpha) { return TovSolidWeight32(alpha); }
    static uint32_t PlainBlend(uint32_t d, uint32_t s, uint32_t k) { return Blend555(d, s, k) | kAlphaBit; }

    // The 1-5-5-5 pixel of a gradient along one run: each channel in an accumulator scaled
    // so that its field sits at fixed bits (blue 16-20 of v >> 3, green 21-25 of v << 2, red
    // 26-30 of v << 7); blue's step loses its three lowest fraction bits.
    struct GradientRun {
        uint32_t blue, green, red, alpha;
        uint32_t blueStep, greenStep, redStep, alphaStep;
        GradientRun(const TovGradient& g, const TovSpan& span) {
            const uint32_t x = span.FirstColumn(), y = span.Row();
            blue = g.ValueAt(kTovBlue, x, y) >> 3;
            blueStep = uint32_t(g.column[kTovBlue] >> 3);
            green = g.ValueAt(kTovGreen, x, y) << 2;
            greenStep = uint32_t(g.column[kTovGreen]) << 2;
            red = g.ValueAt(kTovRed, x, y) << 7;
            redStep = uint32_t(g.column[kTovRed]) << 7;
            alpha = g.ValueAt(kTovAlpha, x, y) * kTovGradientWeight32Scale;
            alphaStep = uint32_t(g.column[kTovAlpha]) * kTovGradientWeight32Scale;
        }
        // Red, green and blue; the alpha bit clear.
        uint32_t Colour() const {
            return ((red >> 26) & 31) << 10 | ((green >> 21) & 31) << 5 | ((blue >> 16) & 31);
        }
        uint32_t Pixel() const { return Colour() | kAlphaBit; }
        uint32_t Weight() const { return alpha >> 26; }
        void Advance() {
            blue += blueStep;
            green += greenStep;
            red += redStep;
            alpha += alphaStep;
        }
    };
};

// Only the unkeyed copy of 1-5-5-5 texels is shared: it is the same-format 16-bit copy.
struct Family555 {
    template <uint32_t Mode, bool Keyed, uint32_t Operation>
    using Op = std::conditional_t<Mode == kTovSourceA1R5G5B5 && !Keyed && Operation == kTovSpanCopy,
                                  TovSameFormatCopy16, TovSpanOperation<Pixel555, Mode, Operation>>;
};

constexpr TovSpanTable kTable = TovMakeSpanTable<Family555>();

using Fill = TovPlainFill<Pixel555>;

}  // namespace

const TovSpanTable& cTovSpanFiller555::GetSpanTable() { return kTable; }

void cTovSpanFiller555::FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                  uint32_t colour) {
    Fill::Solid(spans, count, dest, colour);
}

void cTovSpanFiller555::FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                     const TovGradient& gradient) {
    Fill::Gradient(spans, count, dest, gradient);
}

void cTovSpanFiller555::FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                       uint32_t colour, uint32_t colourWord) {
    Fill::SolidBlend(spans, count, dest, colour, colourWord);
}

void cTovSpanFiller555::FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                          const TovGradient& gradient) {
    Fill::GradientBlend(spans, count, dest, gradient);
}

void cTovSpanFiller555::FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest,
                                     const TovSurfaceDesc& source, const TovTextureParams& params, uint32_t entry) {
    CallSpanRoutine(kTable, first, count, dest, source, params, entry);
}
