#include "buffers2d/spans/TovSpanFiller8888.h"

#include "buffers2d/spans/TovSpanRoutine.h"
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
inline __m128i Modulate(__m128i s, __m128i c) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, c), _mm_set1_epi16(128)), 8);
}

// W(a) = (a >> 1) + (a >> 7): 0 to 128.
inline __m128i Weight(__m128i a) { return _mm_add_epi16(_mm_srli_epi16(a, 1), _mm_srli_epi16(a, 7)); }
inline uint32_t Weight(uint32_t a) { return (a >> 1) + (a >> 7); }

// d + floor(((t - d) x w + 64) / 128): the arithmetic shift floors negative steps.
inline __m128i Blend(__m128i t, __m128i d, __m128i w) {
    return _mm_add_epi16(d, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(t, d), w), _mm_set1_epi16(64)), 7));
}

// d - floor((d x w + 64) / 128) + m; the pack to bytes caps it at 255.
inline __m128i AddOver(__m128i d, __m128i m, __m128i w) {
    const __m128i kept = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, w), _mm_set1_epi16(64)), 7);
    return _mm_add_epi16(_mm_sub_epi16(d, kept), m);
}

inline __m128i OpaqueLanes() { return _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255); }

// The shared part of the blending and modulating operations: a per-lane rule Mix(d, s) on
// expanded texels s, applied to one pixel or four.
template <uint32_t Mode, class Derived>
struct LaneOp {
    using Pixel = uint32_t;
    using Source = TovSource<Mode>;
    static constexpr bool kReadsTexel = true, kRawCopy = false, kWide = true;

    uint32_t operator()(uint32_t d, uint32_t texel) const {
        const __m128i out = Self().Mix(Lanes(d), Lanes(Source::Expand(texel)));
        return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
    }
    __m128i Apply4(__m128i d, __m128i texels) const {
        const __m128i s = Source::Expand(TovLanes4{texels}).v;
        return _mm_packus_epi16(Self().Mix(LowPixels(d), LowPixels(s)), Self().Mix(HighPixels(d), HighPixels(s)));
    }
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
};

template <uint32_t Mode, uint32_t Operation>
struct Op8888;

// s, the expanded texel.
template <uint32_t Mode>
struct Op8888<Mode, kTovSpanCopy> {
    using Pixel = uint32_t;
    using Source = TovSource<Mode>;
    static constexpr bool kReadsTexel = true, kRawCopy = Mode == kTovSourceA8R8G8B8, kWide = true;
    explicit Op8888(const TovTextureParams&) {}
    uint32_t operator()(uint32_t, uint32_t texel) const { return Source::Expand(texel); }
    __m128i Apply4(__m128i, __m128i texels) const { return Source::Expand(TovLanes4{texels}).v; }
};

// s with alpha 255, blended in by W(colour word alpha). The alpha-only source is then always
// opaque white and is not read.
template <uint32_t Mode>
struct Op8888<Mode, kTovSpanBlend> : LaneOp<Mode, Op8888<Mode, kTovSpanBlend>> {
    static constexpr bool kReadsTexel = Mode != kTovSourceAlpha8;
    __m128i weight;
    explicit Op8888(const TovTextureParams& p) : weight(_mm_set1_epi16(int16_t(Weight(p.color >> 24)))) {}
    __m128i Mix(__m128i d, __m128i s) const { return Blend(_mm_or_si128(s, OpaqueLanes()), d, weight); }
};

template <uint32_t Mode>
struct Op8888<Mode, kTovSpanModulate> : LaneOp<Mode, Op8888<Mode, kTovSpanModulate>> {
    __m128i colour;
    explicit Op8888(const TovTextureParams& p) : colour(Broadcast(p.color)) {}
    __m128i Mix(__m128i, __m128i s) const { return Modulate(s, colour); }
};

// m with alpha 255, blended in by W(alpha of m).
template <uint32_t Mode>
struct Op8888<Mode, kTovSpanModulateBlend> : LaneOp<Mode, Op8888<Mode, kTovSpanModulateBlend>> {
    __m128i colour;
    explicit Op8888(const TovTextureParams& p) : colour(Broadcast(p.color)) {}
    __m128i Mix(__m128i d, __m128i s) const {
        const __m128i m = Modulate(s, colour);
        return Blend(_mm_or_si128(m, OpaqueLanes()), d, Weight(AlphaLanes(m)));
    }
};

// Every channel, alpha included: min(255, d - d x W(alpha of m) / 128 + m).
template <uint32_t Mode>
struct Op8888<Mode, kTovSpanModulateAdd> : LaneOp<Mode, Op8888<Mode, kTovSpanModulateAdd>> {
    __m128i colour;
    explicit Op8888(const TovTextureParams& p) : colour(Broadcast(p.color)) {}
    __m128i Mix(__m128i d, __m128i s) const {
        const __m128i m = Modulate(s, colour);
        return AddOver(d, m, Weight(AlphaLanes(m)));
    }
};

struct Family8888 {
    // The constant-alpha blend makes the texel opaque, so modes 4 and 5 share its routines.
    template <uint32_t Mode, bool Keyed, uint32_t Operation>
    using Op = Op8888<(Operation == kTovSpanBlend && Mode == kTovSourceX8R8G8B8) ? kTovSourceA8R8G8B8 : Mode,
                      Operation>;
};

constexpr TovSpanTable kTable = TovMakeSpanTable<Family8888>();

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

// The channel values of a gradient at a span's first pixel.
struct GradientRun {
    uint32_t value[4];
    uint32_t step[4];
    GradientRun(const TovGradient& g, const TovSpan& span) {
        for (uint32_t c = 0; c < 4; ++c) {
            value[c] = g.ValueAt(c, span.FirstColumn(), span.Row());
            step[c] = uint32_t(g.column[c]);
        }
    }
    uint32_t Level(uint32_t c) const { return (value[c] >> 16) & 0xFF; }
    void Advance(uint32_t channels) {
        for (uint32_t c = 0; c < channels; ++c) value[c] += step[c];
    }
};

}  // namespace

const TovSpanTable& cTovSpanFiller8888::GetSpanTable() { return kTable; }

void cTovSpanFiller8888::FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                   uint32_t colour) {
    TovForEachSpan<uint32_t>(spans, count, dest,
                             [&](uint8_t* d, const TovSpan& span) { KRMemFill32(d, colour, span.Count()); });
}

void cTovSpanFiller8888::FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                      const TovGradient& gradient) {
    TovForEachSpan<uint32_t>(spans, count, dest, [&](uint8_t* d, const TovSpan& span) {
        GradientRun run(gradient, span);
        run.value[kTovRed] |= 0xFF000000;
        for (uint32_t i = 0, n = span.Count(); i < n; ++i, d += 4) {
            TovStorePixel<uint32_t>(d, (run.value[kTovRed] & 0xFFFF0000) | run.Level(kTovGreen) << 8 |
                                           run.Level(kTovBlue));
            run.Advance(3);
        }
    });
}

void cTovSpanFiller8888::FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                        uint32_t colour, uint32_t colourWord) {
    const uint32_t alpha = colourWord >> 24;
    const uint32_t w = alpha + (alpha >> 7);
    TovForEachSpan<uint32_t>(spans, count, dest, [&](uint8_t* d, const TovSpan& span) {
        for (uint32_t i = 0, n = span.Count(); i < n; ++i, d += 4)
            TovStorePixel<uint32_t>(d, BlendOpaque(colour, TovLoadPixel<uint32_t>(d), w));
    });
}

void cTovSpanFiller8888::FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                           const TovGradient& gradient) {
    TovForEachSpan<uint32_t>(spans, count, dest, [&](uint8_t* d, const TovSpan& span) {
        GradientRun run(gradient, span);
        for (uint32_t i = 0, n = span.Count(); i < n; ++i, d += 4) {
            const uint32_t colour = run.Level(kTovRed) << 16 | run.Level(kTovGreen) << 8 | run.Level(kTovBlue);
            TovStorePixel<uint32_t>(d, BlendOpaque(colour, TovLoadPixel<uint32_t>(d), run.Level(kTovAlpha)));
            run.Advance(4);
        }
    });
}

void cTovSpanFiller8888::FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest,
                                      const TovSurfaceDesc& source, const TovTextureParams& params,
                                      uint32_t entry) {
    CallSpanRoutine(kTable, first, count, dest, source, params, entry);
}
