#pragma once
#include "buffers2d/spans/TovSpanFiller.h"

// The span filler of 32-bit destinations (formats X8R8G8B8 and A8R8G8B8, one class for
// both). Every pixel it writes gets all 32 bits, the unused top byte of X8R8G8B8 included.
// Blends weigh 0 to 128 (0 to 256 in FillSolidBlend); channels are computed side by side in
// 16-bit SSE2 lanes.
class cTovSpanFiller8888 final : public cTovSpanFiller {
public:
    // colour: the 32-bit pixel to store.
    void FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour) override;
    // Blue, green and red levels of the gradient; the alpha byte is the top byte of the
    // running red value (0xFF while red stays within 0 to 255 along a run).
    void FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                      const TovGradient& gradient) override;
    // Red, green and blue move towards colour's by w = A + (A >> 7) of 256, A the top byte of
    // colourWord; the alpha byte becomes 0xFF.
    void FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour,
                        uint32_t colourWord) override;
    // As FillSolidBlend with the gradient's colour and its alpha level as w (255 weighs 255/256).
    void FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                           const TovGradient& gradient) override;
    void FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest, const TovSurfaceDesc& source,
                      const TovTextureParams& params, uint32_t entry) override;

    // The class's routine table (shared by every instance).
    static const TovSpanTable& GetSpanTable();
};
