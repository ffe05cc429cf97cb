#pragma once
#include "buffers2d/spans/TovSpanFiller.h"

// The span filler of R5G6B5 destinations. Blends weigh k of 32 and round each channel,
// ((32 - k) x d + k x s + 16) >> 5; 8-bit channels pack by truncation.
class cTovSpanFiller565 final : public cTovSpanFiller {
public:
    // colour: a 5-6-5 pixel in its low 16 bits.
    void FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour) override;
    // The top 5, 6 and 5 bits of each pixel's red, green and blue levels.
    void FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                      const TovGradient& gradient) override;
    // Every pixel moves towards colour (5-6-5) by k = (A x 0x818180) >> 26, A the top byte of
    // colourWord (0 for A below 8, 32 for 254 and 255); the word's colour bytes are not used.
    void FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour,
                        uint32_t colourWord) override;
    // Every pixel moves towards the gradient's by k = (v x 132) >> 26, v the 8.16 alpha value.
    void FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                           const TovGradient& gradient) override;
    void FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest, const TovSurfaceDesc& source,
                      const TovTextureParams& params, uint32_t entry) override;

    // The class's routine table (shared by every instance).
    static const TovSpanTable& GetSpanTable();
};
