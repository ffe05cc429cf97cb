#pragma once
#include "buffers2d/IKRFontRenderer.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>

// The default renderer: draws glyph coverage into 16- and 32-bit pixel buffers. Keeps no
// state between calls.
class cKRFontRenderer final : public cKRUnknownOf<cIKRFontRenderer> {
public:
    static constexpr uint32_t kCLSID = 0x08CDA30B;

    // The first construction in the process fills the blend table.
    cKRFontRenderer();
    // Factory of the font library's director: a new renderer with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Attach(cIKRFont* font) override;
    bool Detach(cIKRFont* font) override;
    bool BeginDraw(cIKRFont* font, cITovBuffer* target, int32_t mode) override;
    void EndDraw(cIKRFont* font, cITovBuffer* target, int32_t mode) override;
    bool DrawGlyphs(cIKRFont* font, cITovBuffer* target, const cKRGlyphPlacement* placements, uint32_t count,
                    int32_t mode, const uint32_t* colour, const cKRRect* clip) override;

    // The 16-bit blend of a destination channel d towards a colour channel c at level l,
    // each 0..31: trunc(d x (1 - l/32) + c x l/32).
    static uint8_t Blend5(uint32_t colour, uint32_t destination, uint32_t level);

private:
    ~cKRFontRenderer() override = default;
};
