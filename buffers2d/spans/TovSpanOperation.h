#pragma once
// The five textured operations of every span filler, each written once over a destination
// format's traits; a filler's table names them through its family (see TovMakeSpanTable).
// The traits say how the format holds its pixels and how it blends them, so the operations
// read the same for every format:
//
//   using Pixel;                          the stored pixel: uint8_t, uint16_t or uint32_t
//   using Colour, Weight;                 the per-call constants of the colour word
//   static constexpr bool kWide;          four pixels at once (32-bit pixels only)
//   static constexpr bool ReadsTexel(uint32_t mode, uint32_t operation);
//                                         false: the result does not depend on the texel
//   static constexpr bool RawCopy(uint32_t mode);   the copy stores the texel's bits
//   static Colour ColourOf(uint32_t colourWord);
//   static Weight WeightOf(uint32_t alpha);         an 8-bit alpha as a blend weight
//   template <uint32_t Mode> static V Convert(T texel);          the texel as a destination value
//   template <uint32_t Mode> static M Modulate(T texel, Colour); the texel times the colour word
//   static V Pack(M m);                   a modulated texel as a destination value
//   static Weight ModulatedWeight(M m);   the weight of a modulated texel's alpha
//   static V Blend(V d, V s, Weight w);   d moved towards s by w (and the format's alpha rule)
//   static V AddOver(V d, V s, Weight w); s added over d scaled by what w leaves
//   static Pixel Apply(const Op&, Pixel d, uint32_t texel);     one pixel through Op::Mix
//   static __m128i Apply4(const Op&, __m128i d, __m128i texels);  four (kWide only)
//
// V and T are the format's working forms of a pixel and a texel (a 32-bit value, or SSE
// lanes for the 32-bit format); Apply and Apply4 bring pixels and texels into them.
#include "buffers2d/spans/TovSpanRoutine.h"

#include <cstdint>
#include <emmintrin.h>

template <class F, uint32_t Mode, uint32_t Operation>
class TovSpanOperation {
public:
    using Pixel = typename F::Pixel;
    using Source = TovSource<Mode>;
    static constexpr uint32_t kOperation = Operation;
    static constexpr bool kReadsTexel = F::ReadsTexel(Mode, Operation);
    static constexpr bool kRawCopy = Operation == kTovSpanCopy && F::RawCopy(Mode);
    static constexpr bool kWide = F::kWide;

    explicit TovSpanOperation(const TovTextureParams& p)
        : mColour(F::ColourOf(p.color)), mWeight(F::WeightOf(p.color >> 24)) {}

    // The operation on a destination value and a texel, both in the format's working form.
    template <class V, class T>
    V Mix(V d, T texel) const {
        if constexpr (Operation == kTovSpanCopy) {
            return F::template Convert<Mode>(texel);
        } else if constexpr (Operation == kTovSpanBlend) {
            return F::Blend(d, F::template Convert<Mode>(texel), mWeight);
        } else {
            const auto m = F::template Modulate<Mode>(texel, mColour);
            if constexpr (Operation == kTovSpanModulate) return F::Pack(m);
            else if constexpr (Operation == kTovSpanModulateBlend) return F::Blend(d, F::Pack(m), F::ModulatedWeight(m));
            else return F::AddOver(d, F::Pack(m), F::ModulatedWeight(m));
        }
    }

    Pixel operator()(Pixel d, uint32_t texel) const { return F::Apply(*this, d, texel); }
    __m128i Apply4(__m128i d, __m128i texels) const
        requires F::kWide
    {
        return F::Apply4(*this, d, texels);
    }

private:
    typename F::Colour mColour;
    typename F::Weight mWeight;
};

// The working form of the formats that compute one pixel at a time in a 32-bit value.
template <class tPixel>
struct TovScalarPixels {
    using Pixel = tPixel;
    using Colour = uint32_t;
    using Weight = uint32_t;
    static constexpr bool kWide = false;

    template <class Op>
    static Pixel Apply(const Op& op, Pixel d, uint32_t texel) {
        return Pixel(op.Mix(uint32_t(d), texel));
    }
};
