#include "buffers2d/spans/TovSpanFiller565.h"

#include "buffers2d/spans/TovPlainFill.h"
#include "buffers2d/spans/TovSpanOperation.h"
#include "buffers2d/spans/TovSpanWeights.h"
#include "framework/text/KRSystemShims.h"

#include <algorithm>
#include <type_traits>

namespace {

// ((32 - k) x d + k x s + 16) >> 5 per channel, red and blue side by side in one word and
// green on its own. Every weighted sum is non-negative and fits its field's room, so no
// field borrows from or carries into its neighbour.
inline uint32_t Blend565(uint32_t d, uint32_t s, uint32_t k) {
    const uint32_t dRB = d & 0xF81F, dG = d & 0x07E0;
    const uint32_t rb = ((((s & 0xF81F) - dRB) * k + dRB * 32 + 0x8010) >> 5) & 0xF81F;
    const uint32_t g = ((((s & 0x07E0) - dG) * k + dG * 32 + (16 << 5)) >> 5) & 0x07E0;
    return rb | g;
}

// min(s + ((32 - k) x d) >> 5, channel maximum) per channel: the destination share is
// truncated, the sum capped.
inline uint32_t Add565(uint32_t d, uint32_t s, uint32_t k) {
    const uint32_t keep = 32 - k;
    const uint32_t r = std::min(((s >> 11) & 31) + ((keep * ((d >> 11) & 31)) >> 5), 31u);
    const uint32_t g = std::min(((s >> 5) & 63) + ((keep * ((d >> 5) & 63)) >> 5), 63u);
    const uint32_t b = std::min((s & 31) + ((keep * (d & 31)) >> 5), 31u);
    return r << 11 | g << 5 | b;
}

// The top 5, 6 and 5 bits of 0x..RRGGBB.
inline uint32_t Pack565(uint32_t v) { return ((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x001F); }

// A texel of a mode straight to 5-6-5; the same bits as packing its 8-bit expansion.
template <uint32_t Mode>
inline uint32_t Convert565(uint32_t x) {
    if constexpr (Mode == kTovSourceA4R4G4B4) {
        const uint32_t r = (x >> 8) & 15, g = (x >> 4) & 15, b = x & 15;
        return (r << 1 | r >> 3) << 11 | (g << 2 | g >> 2) << 5 | (b << 1 | b >> 3);
    } else if constexpr (Mode == kTovSourceA1R5G5B5 || Mode == kTovSourceX1R5G5B5) {
        const uint32_t g = (x >> 5) & 31;
        return (x & 0x7C00) << 1 | (g << 1 | g >> 4) << 5 | (x & 0x1F);
    } else if constexpr (Mode == kTovSourceR5G6B5) {
        return x;
    } else if constexpr (Mode == kTovSourceAlpha8) {
        return 0xFFFF;
    } else {
        return Pack565(x);
    }
}

// R5G6B5 pixels: blends weigh k of 32; there is no alpha to keep.
struct Pixel565 : TovScalarPixels<uint16_t> {
    // The alpha-only source converts to white whatever it holds, and so modulates white:
    // only the operations that weigh by its alpha read it.
    static constexpr bool ReadsTexel(uint32_t mode, uint32_t operation) {
        return mode != kTovSourceAlpha8 || operation == kTovSpanModulateBlend || operation == kTovSpanModulateAdd;
    }
    static constexpr bool RawCopy(uint32_t) { return false; }
    static uint32_t ColourOf(uint32_t colourWord) { return colourWord; }
    static uint32_t WeightOf(uint32_t alpha) { return TovSpanWeight32(alpha); }
    template <uint32_t Mode>
    static uint32_t Convert(uint32_t texel) {
        return Convert565<Mode>(texel);
    }
    template <uint32_t Mode>
    static uint32_t Modulate(uint32_t texel, uint32_t colour) {
        return TovModulate(TovSource<Mode>::Expand(texel), colour);
    }
    static uint32_t Pack(uint32_t m) { return Pack565(m); }
    static uint32_t ModulatedWeight(uint32_t m) { return TovSpanWeight32(m >> 24); }
    static uint32_t Blend(uint32_t d, uint32_t s, uint32_t k) { return Blend565(d, s, k); }
    static uint32_t AddOver(uint32_t d, uint32_t s, uint32_t k) { return Add565(d, s, k); }

    static void FillRow(uint8_t* d, uint16_t colour, uint32_t count) { KRMemFill16(d, colour, count); }
    static constexpr bool kPlainBlendsStore = false;
    static uint32_t SolidColour(uint32_t colour) { return colour & 0xFFFF; }
    static uint32_t SolidWeight(uint32_t alpha) { return TovSolidWeight32(alpha); }
    static uint32_t PlainBlend(uint32_t d, uint32_t s, uint32_t k) { return Blend565(d, s, k); }

    // The 5-6-5 pixel of a gradient along one run: each channel in an accumulator scaled so
    // that its field sits at fixed bits (blue 16-20 of v >> 3, green 21-26 of v << 3, red
    // 27-31 of v << 8); blue's step loses its three lowest fraction bits.
    struct GradientRun {
        uint32_t blue, green, red, alpha;
        uint32_t blueStep, greenStep, redStep, alphaStep;
        GradientRun(const TovGradient& g, const TovSpan& span) {
            const uint32_t x = span.FirstColumn(), y = span.Row();
            blue = g.ValueAt(kTovBlue, x, y) >> 3;
            blueStep = uint32_t(g.column[kTovBlue] >> 3);
            green = g.ValueAt(kTovGreen, x, y) << 3;
            greenStep = uint32_t(g.column[kTovGreen]) << 3;
            red = g.ValueAt(kTovRed, x, y) << 8;
            redStep = uint32_t(g.column[kTovRed]) << 8;
            alpha = g.ValueAt(kTovAlpha, x, y) * kTovGradientWeight32Scale;
            alphaStep = uint32_t(g.column[kTovAlpha]) * kTovGradientWeight32Scale;
        }
        uint32_t Pixel() const { return (red >> 27) << 11 | ((green >> 21) & 63) << 5 | ((blue >> 16) & 31); }
        uint32_t Colour() const { return Pixel(); }
        uint32_t Weight() const { return alpha >> 26; }
        void Advance() {
            blue += blueStep;
            green += greenStep;
            red += redStep;
            alpha += alphaStep;
        }
    };
};

// Copy and modulate ignore the texel's alpha, so the alpha and no-alpha variants of 1-5-5-5
// and of 8-8-8-8 share them; the unkeyed copy of 5-6-5 texels is the shared same-format copy.
constexpr uint32_t SharedMode(uint32_t mode, uint32_t operation) {
    if (operation != kTovSpanCopy && operation != kTovSpanModulate) return mode;
    if (mode == kTovSourceX1R5G5B5) return kTovSourceA1R5G5B5;
    if (mode == kTovSourceX8R8G8B8) return kTovSourceA8R8G8B8;
    return mode;
}

struct Family565 {
    template <uint32_t Mode, bool Keyed, uint32_t Operation>
    using Op = std::conditional_t<Mode == kTovSourceR5G6B5 && !Keyed && Operation == kTovSpanCopy,
                                  TovSameFormatCopy16, TovSpanOperation<Pixel565, SharedMode(Mode, Operation), Operation>>;
};

constexpr TovSpanTable kTable = TovMakeSpanTable<Family565>();

using Fill = TovPlainFill<Pixel565>;

}  // namespace

const TovSpanTable& cTovSpanFiller565::GetSpanTable() { return kTable; }

void cTovSpanFiller565::FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                  uint32_t colour) {
    Fill::Solid(spans, count, dest, colour);
}

void cTovSpanFiller565::FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                     const TovGradient& gradient) {
    Fill::Gradient(spans, count, dest, gradient);
}

void cTovSpanFiller565::FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                       uint32_t colour, uint32_t colourWord) {
    Fill::SolidBlend(spans, count, dest, colour, colourWord);
}

void cTovSpanFiller565::FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                          const TovGradient& gradient) {
    Fill::GradientBlend(spans, count, dest, gradient);
}

void cTovSpanFiller565::FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest,
                                     const TovSurfaceDesc& source, const TovTextureParams& params, uint32_t entry) {
    CallSpanRoutine(kTable, first, count, dest, source, params, entry);
}
