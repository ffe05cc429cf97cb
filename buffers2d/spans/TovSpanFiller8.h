#pragma once
#include "buffers2d/spans/TovSpanFiller.h"

// The span filler of 8-bit alpha destinations. The one channel is alpha (coverage), so every
// operation writes the alpha its drawing carries and never any colour: copies store the
// source's alpha, modulations the alpha times the colour word's, and the blends move the
// destination alpha towards full by the weight of the 32-bit filler, ((255 - d) x w + 64) >> 7
// added, w = (A >> 1) + (A >> 7).
class cTovSpanFiller8 final : public cTovSpanFiller {
public:
    // colour: only its low byte is stored.
    void FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour) override;
    // The gradient's alpha level at every pixel; its colour channels are not read.
    void FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                      const TovGradient& gradient) override;
    // As FillSolid: the colour word takes no part.
    void FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour,
                        uint32_t colourWord) override;
    // As FillGradient.
    void FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                           const TovGradient& gradient) override;
    void FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest, const TovSurfaceDesc& source,
                      const TovTextureParams& params, uint32_t entry) override;

    // The class's routine table (shared by every instance).
    static const TovSpanTable& GetSpanTable();
};
