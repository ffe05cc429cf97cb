#pragma once
#include "buffers2d/spans/TovSpanFiller.h"

// The span filler of A4R4G4B4 destinations. Blends weigh w of 16 and round each channel,
// (16 x d + w x (s - d) + 8) >> 4; 8-bit channels reduce to their top four bits. The blends
// move alpha towards 15 (the textured ones by the weight, the plain ones all the way).
class cTovSpanFiller4444 final : public cTovSpanFiller {
public:
    // colour: a 4-4-4-4 pixel in its low 16 bits.
    void FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour) override;
    // The top 4 bits of each pixel's red, green and blue levels, with alpha 15.
    void FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                      const TovGradient& gradient) override;
    // Every pixel's colour moves towards colour's by w = ((colourWord >> 27) + 1) >> 1, and
    // its alpha becomes 15; colour's alpha nibble and the word's colour bytes are not used.
    void FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour,
                        uint32_t colourWord) override;
    // Every pixel's colour moves towards the gradient's by w = (v x 136) >> 27, v the 8.16
    // alpha value; alpha becomes 15.
    void FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                           const TovGradient& gradient) override;
    void FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest, const TovSurfaceDesc& source,
                      const TovTextureParams& params, uint32_t entry) override;

    // The class's routine table (shared by every instance).
    static const TovSpanTable& GetSpanTable();
};
