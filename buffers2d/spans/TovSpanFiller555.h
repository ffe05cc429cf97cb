#pragma once
#include "buffers2d/spans/TovSpanFiller.h"

// The span filler of 1-5-5-5 destinations, with or without the alpha bit: both formats get
// the same bits. Blends weigh k of 32 and round each channel, ((32 - k) x d + k x s + 16)
// >> 5; 8-bit channels pack by truncation and the alpha bit is the top bit of 8-bit alpha.
class cTovSpanFiller555 final : public cTovSpanFiller {
public:
    // colour: a 1-5-5-5 pixel in its low 16 bits.
    void FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour) override;
    // The top 5 bits of each pixel's red, green and blue levels, with the alpha bit set.
    void FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                      const TovGradient& gradient) override;
    // Every pixel's colour moves towards colour's by k = (A x 8487296) >> 26, A the top byte of
    // colourWord, and its alpha bit is set even at k = 0; colour's own alpha bit is not used.
    void FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour,
                        uint32_t colourWord) override;
    // Every pixel's colour moves towards the gradient's by k = (v x 132) >> 26, v the 8.16
    // alpha value; the alpha bit is set.
    void FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                           const TovGradient& gradient) override;
    void FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest, const TovSurfaceDesc& source,
                      const TovTextureParams& params, uint32_t entry) override;

    // The class's routine table (shared by every instance).
    static const TovSpanTable& GetSpanTable();
};
