#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRFont;
class cITovBuffer;

// Render modes a font hands to its renderer. A font maps its own mode 2 to 2, 3 to 3 and
// anything else to 1.
enum : int32_t {
    kKRFontRenderMonochrome = 1,  // coverage above 127 takes the colour
    kKRFontRenderPalette = 2,     // coverage indexes the font's current palette
    kKRFontRenderBlended = 3,     // coverage blends the colour over the target
};

// One glyph image laid out in a target: the rectangle it covers and where its coverage
// bytes (0 no ink, upward) stand in the font's glyph strip.
struct cKRGlyphPlacement {
    int32_t left = 0;          // target x of the first column
    int32_t top = 0;           // target y of the first row
    int32_t right = 0;         // left + width (exclusive)
    int32_t bottom = 0;        // top + height (exclusive)
    const uint8_t* source = nullptr;  // first coverage byte
    int32_t sourcePitch = 0;   // bytes from one coverage row to the next
    int32_t width = 0;
    int32_t height = 0;
    int32_t character = 0;     // the character the glyph stands for
};

// Draws a font's glyph placements into a target pixel buffer. The interface stands with the
// 2D library, whose text drawer implements it around the font library's own renderer. A font wraps its drawing in
// BeginDraw / EndDraw (only the outermost pass of nested ones) and calls DrawGlyphs once
// per run with every placement of the run.
class cIKRFontRenderer : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xA8BC2A75;

    // A font calls these when it takes the renderer and when it lets it go.
    virtual bool Attach(cIKRFont* font) = 0;
    virtual bool Detach(cIKRFont* font) = 0;
    // Prepares the target for drawing (locks it); false makes the font skip the run.
    virtual bool BeginDraw(cIKRFont* font, cITovBuffer* target, int32_t mode) = 0;
    virtual void EndDraw(cIKRFont* font, cITovBuffer* target, int32_t mode) = 0;
    // colour: one 32-bit colour in the target's pixel layout (a 16-bit target uses the low
    // 16 bits), or in palette mode the font's 128-entry palette. clip may be null.
    virtual bool DrawGlyphs(cIKRFont* font, cITovBuffer* target, const cKRGlyphPlacement* placements,
                            uint32_t count, int32_t mode, const uint32_t* colour, const cKRRect* clip) = 0;
};
