#pragma once
// Type 1 fonts read straight from their text: the dictionary entries are found by their
// keys, every glyph gets a character code, and a glyph's charstring is interpreted into a
// cubic outline, feeding the stems it declares to the PostScript hinter.
#include "fonts/scaler/GlyphNameHash.h"
#include "fonts/scaler/PostScriptHinter.h"

#include <cstdint>

namespace nKRScaler {

inline constexpr int32_t kType1StackSize = 32;
inline constexpr int32_t kType1MaxSubrDepth = 10;
inline constexpr int kType1WeightCount = 16;
inline constexpr uint16_t kType1NoCode = 0xFFFF;

struct Type1Font {
    MemoryHandler* handler;
    uint8_t* text;  // a block of the font's own, decrypted in place
    int32_t textLength;
    int32_t privateOffset;
    int32_t keyLimit;  // font and private keys are searched in [0, keyLimit)
    int32_t lenIV;
    int32_t encodingOffset;
    int32_t encodingCount;  // entries of an encoding array; 0 for a named encoding
    const uint8_t** encodingNames;  // per code of the array: its glyph name (or null)
    uint8_t* encodingNameLengths;
    int32_t glyphCount;
    uint16_t* codes;          // per glyph
    uint16_t* standardCodes;  // per glyph
    const uint8_t** charstrings;  // per glyph (null: none)
    int32_t* charstringLengths;
    const char** glyphNames;  // zero-terminated inside the text
    int32_t subrCount;
    const uint8_t** subrs;
    int32_t* subrLengths;
    uint16_t* glyphOfCode;  // lastCode + 1 entries, 0xFFFF for none
    int32_t weights[kType1WeightCount];  // 16.16
    PostScriptFontValues hintValues;
    int32_t unitsPerEm;
    int32_t ascent, descent, lineGap;
    int32_t italicAngle;  // 16.16
    int32_t underlinePosition, underlineThickness;
    int32_t fontMatrix[4];  // 16.16, times 1000
    bool fixedPitch;
    int32_t firstCode, lastCode;
    GlyphNameHash* names;
    bool found;
};

Type1Font* CreateType1Font(MemoryHandler* handler, InputStream* stream);
void ReleaseType1Font(Type1Font* font);
// Glyph 0 with found cleared when the code has no glyph.
int32_t Type1GlyphForCode(Type1Font* font, uint32_t code);
// The code of a glyph name, or -1.
int32_t Type1CodeForName(Type1Font* font, const char* name);
// hints may be null (no hinting); ppem matters to flex only.
GlyphOutline* LoadType1Glyph(Type1Font* font, int32_t glyph, PostScriptHints* hints, int32_t ppem,
                             int32_t* advanceWidth, int32_t* advanceHeight);
int32_t Type1AdvanceWidth(Type1Font* font, int32_t glyph);
// Name id 4 only: the /FullName string as a new block (null otherwise).
char* Type1FullName(Type1Font* font, int32_t nameId);

}  // namespace nKRScaler
