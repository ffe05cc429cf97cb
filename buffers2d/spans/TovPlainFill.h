#pragma once
// The plain fills of every span filler (one colour, a gradient, either blended), each
// written once over a destination format's traits, which add to those of the textured
// operations (TovSpanOperation.h):
//
//   static void FillRow(uint8_t* d, Pixel colour, uint32_t count);
//   static uint32_t SolidColour(uint32_t colour);   the part of a pixel value the blend uses
//   static uint32_t SolidWeight(uint32_t alpha);    the solid blend's weight of an 8-bit alpha
//   static uint32_t PlainBlend(uint32_t d, uint32_t s, uint32_t w);  the plain blends' rule
//   static constexpr bool kPlainBlendsStore;        the blends store the colour as it is
//   struct GradientRun {                            the gradient along one run
//       GradientRun(const TovGradient&, const TovSpan&);
//       uint32_t Pixel() const;                     the plain fill's pixel
//       uint32_t Colour() const;                    the blends' colour
//       uint32_t Weight() const;                    and weight
//       void Advance();                             to the next column
//   };
#include "buffers2d/spans/TovSpanRoutine.h"

#include <cstdint>

template <class F>
struct TovPlainFill {
    using Pixel = typename F::Pixel;

    static void Solid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour) {
        TovForEachSpan<Pixel>(spans, count, dest,
                              [&](uint8_t* d, const TovSpan& span) { F::FillRow(d, Pixel(colour), span.Count()); });
    }

    static void Gradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                         const TovGradient& gradient) {
        TovForEachSpan<Pixel>(spans, count, dest, [&](uint8_t* d, const TovSpan& span) {
            typename F::GradientRun run(gradient, span);
            for (uint32_t i = 0, n = span.Count(); i < n; ++i, d += sizeof(Pixel), run.Advance())
                TovStorePixel<Pixel>(d, Pixel(run.Pixel()));
        });
    }

    static void SolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour,
                           uint32_t colourWord) {
        if constexpr (F::kPlainBlendsStore) {
            Solid(spans, count, dest, colour);
        } else {
            const uint32_t w = F::SolidWeight(colourWord >> 24);
            const uint32_t s = F::SolidColour(colour);
            TovForEachSpan<Pixel>(spans, count, dest, [&](uint8_t* d, const TovSpan& span) {
                for (uint32_t i = 0, n = span.Count(); i < n; ++i, d += sizeof(Pixel))
                    TovStorePixel<Pixel>(d, Pixel(F::PlainBlend(TovLoadPixel<Pixel>(d), s, w)));
            });
        }
    }

    static void GradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                              const TovGradient& gradient) {
        if constexpr (F::kPlainBlendsStore) {
            Gradient(spans, count, dest, gradient);
        } else {
            TovForEachSpan<Pixel>(spans, count, dest, [&](uint8_t* d, const TovSpan& span) {
                typename F::GradientRun run(gradient, span);
                for (uint32_t i = 0, n = span.Count(); i < n; ++i, d += sizeof(Pixel), run.Advance()) {
                    const uint32_t blended = F::PlainBlend(TovLoadPixel<Pixel>(d), run.Colour(), run.Weight());
                    TovStorePixel<Pixel>(d, Pixel(blended));
                }
            });
        }
    }
};
