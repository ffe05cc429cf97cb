#pragma once
#include "framework/text/KRString.h"

#include <cstdint>

class cIKRFont;
namespace nKRGraphic4 {
class cIApp;
}

// One font-style definition of the application's style file, read but not yet made into
// a font: "face, size, attributes, id", the attributes being items separated by '|'
// ("bold", "aa=bg", "color=255,0,0", ...). A colour's commas make the line longer than
// four fields: the first two fields are the face and the size, the last one the id and
// everything between them the attributes.
struct sNQFontStyle {
    static constexpr uint32_t kMaxSize = 2048;          // the largest size a font takes
    static constexpr uint32_t kMaxAttributes = 12;      // items past these are ignored
    static constexpr int32_t kMaxSpacing = 1000;        // character and line spacing, either sign
    static constexpr uint32_t kMaxNumberChars = 32;     // longer number texts are refused
    static constexpr uint32_t kStyleShadow = 0x10;
    static constexpr uint32_t kOwnBackground = 0x08000000;  // background of a style without colours

    cKRString face;
    uint32_t size = 0;
    uint32_t style = 0;          // bit 0 bold, 1 italic, 2 underline, 3 strike-through, 4 shadow
    int32_t antialias = 0;       // 1 none, 2 colour, 3 background; 0 unset
    bool hasColor = false;
    bool hasBackground = false;
    uint8_t color[3] = {0, 0, 0};
    uint8_t background[3] = {0, 0, 0};
    float gamma = 0.0f;          // 0: unset
    float sharpness = 0.0f;      // 0: unset
    float xScale = 1.0f;
    float yScale = 1.0f;
    int32_t lineSpacing = 0;
    int32_t charSpacing = 0;
    bool shared = true;          // false after "private"
    uint32_t id = 0;
};

// Reads a definition (text range). False, with the reason in reason (may be null), when it
// names no face or its size is missing, not a plain decimal number, 0 or above kMaxSize.
// Attribute items that cannot be read (a number out of its bounds, an unknown key, blanks
// around "=") are ignored, each reported in the log.
bool NQReadFontStyle(const char* begin, const char* end, sNQFontStyle& out, cKRString* reason);

// Gives a font made for the style its rendering settings: the antialiasing mode when set,
// the colours packed by the graphics application (black on the font's own background when
// the style names none; left alone without a graphics application), gamma and sharpness
// when set, the scales when either is not 1, the spacings when either is not 0.
void NQApplyFontStyle(cIKRFont* font, const sNQFontStyle& style, nKRGraphic4::cIApp* graphics);

// A font object made from a definition by the font system, with its settings applied when
// the control manager is present (it is the one that draws with them), and the style id in
// styleId. Null when the font system is absent, the definition cannot be read or no font of
// that face can be made. The caller releases the font.
cIKRFont* NQParseFontStyle(const char* begin, const char* end, uint32_t& styleId);
