#pragma once
// Where Type 1 and CFF fonts join the scaler's font record: opening and closing them,
// and the font-wide questions (glyphs, outlines, metrics, names) they answer themselves.
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/ScalerFontRecord.h"

#include <cstdint>

namespace nKRScaler {

struct FontMetrics;

// Opens the Type 1 font (format 1), the bare CFF font (22), or the 'CFF ' table of an
// sfnt whose tables were read (7), and fills the record's glyph count, units per em,
// underline values, fixed pitch and font advance.
void OpenPostScriptFont(ScalerFontRecord* font, int32_t format, int32_t faceIndex, InputStream* stream);
void ClosePostScriptFont(ScalerFontRecord* font);
// Whether the record answers character codes from a Type 1 or a bare CFF font's encoding.
bool HasOwnEncoding(const ScalerFontRecord* font);
uint16_t PostScriptCharToGlyph(ScalerFontRecord* font, uint32_t code, bool* found);
bool PostScriptIsDigitGlyph(ScalerFontRecord* font, uint16_t glyph);
// Type 1 or CFF glyphs (null for other fonts); hint: hand the stems to the PostScript
// hinter of a Type 1 font at the record's current size.
GlyphOutline* GetPostScriptGlyph(ScalerFontRecord* font, int32_t glyph, bool hint, int32_t* advance,
                                 int32_t* advanceHeight);
// Fits a Type 1 outline loaded with hint set, writing its scaled arrays.
void HintPostScriptOutline(ScalerFontRecord* font, GlyphOutline* outline, int32_t xPpem, int32_t yPpem);
// Type 1 or CFF metrics into horizontal; false for other fonts.
bool GetPostScriptMetrics(ScalerFontRecord* font, FontMetrics* horizontal);
// The 16.16 font matrix (a normalised to 1.0 for CFF); false for other fonts.
bool GetPostScriptFontMatrix(const ScalerFontRecord* font, int32_t* matrix);
// Name id 4 as a new block; false for other fonts.
bool GetPostScriptName(ScalerFontRecord* font, uint16_t nameId, char** name8);
// The code of a glyph name: Type 1 through its name table, CFF through its charset; 0
// for other fonts or unknown names.
uint32_t PostScriptGlyphByName(ScalerFontRecord* font, const char* name);

}  // namespace nKRScaler
