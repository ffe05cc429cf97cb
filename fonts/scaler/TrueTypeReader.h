#pragma once
// Reading TrueType / OpenType fonts: the table directory and the tables the scaler keeps,
// character maps, the name table and TrueType glyph outlines. These operations raise
// errors; the public operations of the font records catch them.
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/ScalerFontRecord.h"

#include <cstdint>

namespace nKRScaler {

// Reads the directory and tables of the face; false when the font lacks a usable head,
// both hhea and vhea, or maxp.
bool OpenSfntTables(ScalerFontRecord* font, InputStream* stream, int32_t faceIndex);
void ReleaseSfntTables(ScalerFontRecord* font);
const TableRecord* FindTable(const ScalerFontRecord* font, uint32_t tag);
// The font's units per em, computed once.
uint16_t FontUnitsPerEm(ScalerFontRecord* font);

void LoadCharMap(ScalerFontRecord* font);
uint16_t CharToGlyph(ScalerFontRecord* font, uint32_t character);
bool IsDigitGlyph(ScalerFontRecord* font, uint16_t glyph);

// The first name record of the wanted platform and encoding with the language and name
// id, as an 8-bit or a 16-bit string (blocks of the handler, two zero bytes at the end);
// neither when there is none.
void GetNameRecord(ScalerFontRecord* font, uint16_t language, uint16_t nameId, char** name8, uint16_t** name16);

GlyphOutline* ReadTrueTypeGlyph(InputStream* glyph, MemoryHandler* handler, bool keepInstructions,
                                int32_t leftSideBearing, int32_t advance, int32_t topSideBearing,
                                int32_t advanceHeight);
GlyphOutline* GetGlyphOutline(ScalerFontRecord* font, int32_t glyphIndex, bool keepInstructions,
                              int32_t* advance, int32_t* advanceHeight);

struct FontMetrics {
    bool present;
    int32_t ascender;
    int32_t descender;
    int32_t lineGap;
    int32_t maxAdvance;
    int32_t caretSlopeX;
    int32_t caretSlopeY;
    int32_t underlinePosition;
    int32_t underlineThickness;
};
void GetFontMetrics(ScalerFontRecord* font, FontMetrics* horizontal, FontMetrics* vertical);

}  // namespace nKRScaler
