#include "buffers2d/spans/TovSpanFiller8.h"

#include "buffers2d/spans/TovPlainFill.h"
#include "buffers2d/spans/TovSpanOperation.h"

#include <cstring>
#include <type_traits>

namespace {

// Whether every texel of a mode is opaque, so that no operation's result depends on it.
constexpr bool Opaque(uint32_t mode) {
    return mode == kTovSourceX1R5G5B5 || mode == kTovSourceR5G6B5 || mode == kTovSourceX8R8G8B8;
}

// The 8-bit alpha of a texel: the top byte of its expansion.
template <uint32_t Mode>
inline uint32_t SourceAlpha(uint32_t texel) {
    if constexpr (Opaque(Mode)) return 255;
    else return TovSource<Mode>::Expand(texel) >> 24;
}

// (alpha x colour alpha + 128) >> 8.
inline uint32_t ModulateAlpha(uint32_t alpha, uint32_t colourAlpha) { return (alpha * colourAlpha + 128) >> 8; }

// d moved towards 255 by w of 128: d + ((255 - d) x w + 64) >> 7, the 32-bit filler's
// rounding with a non-negative step.
inline uint32_t TowardsFull(uint32_t d, uint32_t w) { return d + (((255 - d) * w + 64) >> 7); }
inline uint32_t Weight128(uint32_t alpha) { return (alpha >> 1) + (alpha >> 7); }

// 8-bit alpha pixels: the working values are alphas. Copies store the texel's alpha,
// modulations the alpha times the colour word's, blends move the destination towards full
// whatever the source (the source takes no part in the constant-alpha blend), and the
// modulated add stores the modulated alpha as modulate does.
struct Pixel8 : TovScalarPixels<uint8_t> {
    static constexpr bool ReadsTexel(uint32_t mode, uint32_t operation) {
        return !Opaque(mode) && operation != kTovSpanBlend;
    }
    static constexpr bool RawCopy(uint32_t) { return false; }
    static uint32_t ColourOf(uint32_t colourWord) { return colourWord >> 24; }
    static uint32_t WeightOf(uint32_t alpha) { return Weight128(alpha); }
    template <uint32_t Mode>
    static uint32_t Convert(uint32_t texel) {
        return SourceAlpha<Mode>(texel);
    }
    template <uint32_t Mode>
    static uint32_t Modulate(uint32_t texel, uint32_t colourAlpha) {
        return ModulateAlpha(SourceAlpha<Mode>(texel), colourAlpha);
    }
    static uint32_t Pack(uint32_t m) { return m; }
    static uint32_t ModulatedWeight(uint32_t m) { return Weight128(m); }
    static uint32_t Blend(uint32_t d, uint32_t, uint32_t w) { return TowardsFull(d, w); }
    static uint32_t AddOver(uint32_t, uint32_t s, uint32_t) { return s; }

    static void FillRow(uint8_t* d, uint8_t colour, uint32_t count) { std::memset(d, colour, count); }
    // The plain blends store the colour's low byte or the gradient's alpha level: the colour
    // word takes no part.
    static constexpr bool kPlainBlendsStore = true;
    struct GradientRun {
        uint32_t value, step;
        GradientRun(const TovGradient& g, const TovSpan& span)
            : value(g.ValueAt(kTovAlpha, span.FirstColumn(), span.Row())), step(uint32_t(g.column[kTovAlpha])) {}
        uint32_t Pixel() const { return (value >> 16) & 0xFF; }
        void Advance() { value += step; }
    };
};

// The keyed blends of layouts with the same texel size and key bits share a routine.
constexpr uint32_t KeyedBlendMode(uint32_t mode) {
    if (mode == kTovSourceX1R5G5B5) return kTovSourceA1R5G5B5;
    if (mode == kTovSourceX8R8G8B8) return kTovSourceA8R8G8B8;
    return mode;
}

template <uint32_t Mode, uint32_t Operation>
using Op8 = TovSpanOperation<Pixel8, Mode, Operation>;

// Entries whose result cannot differ share routines: the unkeyed constant-alpha blends of all
// modes, the unkeyed copies of the opaque modes, and the keyed blends of the 1-5-5-5 modes and
// of the 32-bit modes. The routines that read no texel walk the layout with the smallest step
// that any of their modes has (one byte for the blends, two for the opaque copies), so the
// untouched walk stays inside the source.
struct Family8 {
    template <uint32_t Mode, bool Keyed, uint32_t Operation>
    using Op = std::conditional_t<
        Operation == kTovSpanBlend,
        std::conditional_t<Keyed, Op8<KeyedBlendMode(Mode), kTovSpanBlend>, Op8<kTovSourceAlpha8, kTovSpanBlend>>,
        std::conditional_t<Operation == kTovSpanCopy && !Keyed && Opaque(Mode), Op8<kTovSourceX1R5G5B5, kTovSpanCopy>,
                           Op8<Mode, Operation>>>;
};

constexpr TovSpanTable kTable = TovMakeSpanTable<Family8>();

using Fill = TovPlainFill<Pixel8>;

}  // namespace

const TovSpanTable& cTovSpanFiller8::GetSpanTable() { return kTable; }

void cTovSpanFiller8::FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour) {
    Fill::Solid(spans, count, dest, colour);
}

void cTovSpanFiller8::FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                   const TovGradient& gradient) {
    Fill::Gradient(spans, count, dest, gradient);
}

void cTovSpanFiller8::FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour,
                                     uint32_t colourWord) {
    Fill::SolidBlend(spans, count, dest, colour, colourWord);
}

void cTovSpanFiller8::FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                        const TovGradient& gradient) {
    Fill::GradientBlend(spans, count, dest, gradient);
}

void cTovSpanFiller8::FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest,
                                   const TovSurfaceDesc& source, const TovTextureParams& params, uint32_t entry) {
    CallSpanRoutine(kTable, first, count, dest, source, params, entry);
}
