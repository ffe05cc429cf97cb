#include "buffers2d/spans/TovSpanFiller8888.h"

#include "buffers2d/spans/TovPlainFill.h"
#include "buffers2d/spans/TovSpanOperation.h"
#include "framework/text/KRSystemShims.h"

#include <emmintrin.h>

namespace {

// Pixels as 16-bit lanes: two pixels per vector, channels b, g, r, a in lanes 0-3 and 4-7.
// Every intermediate value of the operations fits a lane (at most 255 x 255 + 128 unsigned,
// 255 x 128 + 64 in magnitude signed).

inline __m128i LowPixels(__m128i pixels) { return _mm_unpacklo_epi8(pixels, _mm_setzero_si128()); }
inline __m128i HighPixels(__m128i pixels) { return _mm_unpackhi_epi8(pixels, _mm_setzero_si128()); }
inline __m128i Lanes(uint32_t pixel) { return LowPixels(_mm_cvtsi32_si128(int32_t(pixel))); }
inline __m128i Broadcast(uint32_t pixel) { return LowPixels(_mm_set1_epi32(int32_t(pixel))); }

// Each pixel's alpha in its four lanes.
inline __m128i AlphaLanes(__m128i p) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF); }

// (s x c + 128) >> 8.
inline __m128i ModulateLanes(__m128i s, __m128i c) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, c), _mm_set1_epi16(128)), 8);
}

// W(a) = (a >> 1) + (a >> 7): 0 to 128.
inline __m128i WeightLanes(__m128i a) { return _mm_add_epi16(_mm_srli_epi16(a, 1), _mm_srli_epi16(a, 7)); }
inline uint32_t Weight128(uint32_t a) { return (a >> 1) + (a >> 7); }

// d + floor(((t - d) x w + 64) / 128): the arithmetic shift floors negative steps.
inline __m128i BlendLanes(__m128i t, __m128i d, __m128i w) {
    return _mm_add_epi16(d, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(t, d), w), _mm_set1_epi16(64)), 7));
}

// d - floor((d x w + 64) / 128) + m; the pack to bytes caps it at 255.
inline __m128i AddOverLanes(__m128i d, __m128i m, __m128i w) {
    const __m128i kept = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, w), _mm_set1_epi16(64)), 7);
    return _mm_add_epi16(_mm_sub_epi16(d, kept), m);
}

inline __m128i OpaqueLanes() { return _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255); }

// Red and blue of two pixels moved towards c by w of 256, in one word: the borrow of a
// negative blue step only reaches bits that the mask drops.
inline uint32_t BlendRedBlue(uint32_t c, uint32_t d, uint32_t w) {
    const uint32_t dd = d & 0x00FF00FF;
    return (((((c & 0x00FF00FF) - dd) * w + 0x00800080) >> 8) + dd) & 0x00FF00FF;
}

inline uint32_t BlendGreen(uint32_t c, uint32_t d, uint32_t w) {
    const uint32_t dd = d & 0x0000FF00;
    return (((((c & 0x0000FF00) - dd) * w + 0x00008000) >> 8) + dd) & 0x0000FF00;
}

inline uint32_t BlendOpaque(uint32_t c, uint32_t d, uint32_t w) {
    return 0xFF000000 | BlendRedBlue(c, d, w) | BlendGreen(c, d, w);
}

// 32-bit pixels, worked on as 16-bit lanes of two pixels (channels b, g, r, a in lanes 0-3
// and 4-7); texels arrive expanded to 8-8-8-8. The blends make the texel opaque and weigh 0
// to 128; the modulated add works on every channel, alpha included.
struct Pixel8888 {
    using Pixel = uint32_t;
    using Colour = __m128i;
    using Weight = __m128i;
    static constexpr bool kWide = true;

    // The constant-alpha blend makes the alpha-only source opaque white whatever it holds.
    static constexpr bool ReadsTexel(uint32_t mode, uint32_t operation) {
        return mode != kTovSourceAlpha8 || operation != kTovSpanBlend;
    }
    static constexpr bool RawCopy(uint32_t mode) { return mode == kTovSourceA8R8G8B8; }
    static __m128i ColourOf(uint32_t colourWord) { return Broadcast(colourWord); }
    static __m128i WeightOf(uint32_t alpha) { return _mm_set1_epi16(int16_t(Weight128(alpha))); }
    template <uint32_t Mode>
    static __m128i Convert(__m128i s) {
        return s;
    }
    template <uint32_t Mode>
    static __m128i Modulate(__m128i s, __m128i colour) {
        return ModulateLanes(s, colour);
    }
    static __m128i Pack(__m128i m) { return m; }
    static __m128i ModulatedWeight(__m128i m) { return WeightLanes(AlphaLanes(m)); }
    static __m128i Blend(__m128i d, __m128i s, __m128i w) { return BlendLanes(_mm_or_si128(s, OpaqueLanes()), d, w); }
    static __m128i AddOver(__m128i d, __m128i s, __m128i w) { return AddOverLanes(d, s, w); }

    // A copy is the expanded texel itself, without the trip through the lanes.
    template <class Op>
    static uint32_t Apply(const Op& op, uint32_t d, uint32_t texel) {
        const uint32_t s = Op::Source::Expand(texel);
        if constexpr (Op::kOperation == kTovSpanCopy) return s;
        const __m128i out = op.Mix(Lanes(d), Lanes(s));
        return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
    }
    template <class Op>
    static __m128i Apply4(const Op& op, __m128i d, __m128i texels) {
        const __m128i s = Op::Source::Expand(TovLanes4{texels}).v;
        if constexpr (Op::kOperation == kTovSpanCopy) return s;
        return _mm_packus_epi16(op.Mix(LowPixels(d), LowPixels(s)), op.Mix(HighPixels(d), HighPixels(s)));
    }

    static void FillRow(uint8_t* d, uint32_t colour, uint32_t count) { KRMemFill32(d, colour, count); }
    // The plain blends weigh 0 to 256 and make alpha 0xFF.
    static constexpr bool kPlainBlendsStore = false;
    static uint32_t SolidColour(uint32_t colour) { return colour; }
    static uint32_t SolidWeight(uint32_t alpha) { return alpha + (alpha >> 7); }
    static uint32_t PlainBlend(uint32_t d, uint32_t s, uint32_t w) { return BlendOpaque(s, d, w); }

    // The channel values of a gradient along one run. The plain fill's alpha byte is the top
    // byte of a running red value that starts at 0xFF: 0xFF while red stays within 0 to 255.
    struct GradientRun {
        uint32_t value[4];
        uint32_t step[4];
        uint32_t redWithAlpha;
        GradientRun(const TovGradient& g, const TovSpan& span) {
            for (uint32_t c = 0; c < 4; ++c) {
                value[c] = g.ValueAt(c, span.FirstColumn(), span.Row());
                step[c] = uint32_t(g.column[c]);
            }
            redWithAlpha = value[kTovRed] | 0xFF000000;
        }
        uint32_t Level(uint32_t c) const { return (value[c] >> 16) & 0xFF; }
        uint32_t Pixel() const { return (redWithAlpha & 0xFFFF0000) | Level(kTovGreen) << 8 | Level(kTovBlue); }
        uint32_t Colour() const { return Level(kTovRed) << 16 | Level(kTovGreen) << 8 | Level(kTovBlue); }
        uint32_t Weight() const { return Level(kTovAlpha); }
        void Advance() {
            for (uint32_t c = 0; c < 4; ++c) value[c] += step[c];
            redWithAlpha += step[kTovRed];
        }
    };
};

template <uint32_t Mode, uint32_t Operation>
using Op8888 = TovSpanOperation<Pixel8888, Mode, Operation>;

struct Family8888 {
    // The constant-alpha blend makes the texel opaque, so modes 4 and 5 share its routines.
    template <uint32_t Mode, bool Keyed, uint32_t Operation>
    using Op = Op8888<(Operation == kTovSpanBlend && Mode == kTovSourceX8R8G8B8) ? kTovSourceA8R8G8B8 : Mode,
                      Operation>;
};

constexpr TovSpanTable kTable = TovMakeSpanTable<Family8888>();

using Fill = TovPlainFill<Pixel8888>;

}  // namespace

const TovSpanTable& cTovSpanFiller8888::GetSpanTable() { return kTable; }

void cTovSpanFiller8888::FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                   uint32_t colour) {
    Fill::Solid(spans, count, dest, colour);
}

void cTovSpanFiller8888::FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                      const TovGradient& gradient) {
    Fill::Gradient(spans, count, dest, gradient);
}

void cTovSpanFiller8888::FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                        uint32_t colour, uint32_t colourWord) {
    Fill::SolidBlend(spans, count, dest, colour, colourWord);
}

void cTovSpanFiller8888::FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                           const TovGradient& gradient) {
    Fill::GradientBlend(spans, count, dest, gradient);
}

void cTovSpanFiller8888::FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest,
                                      const TovSurfaceDesc& source, const TovTextureParams& params,
                                      uint32_t entry) {
    CallSpanRoutine(kTable, first, count, dest, source, params, entry);
}
