/*
 * Forwards font-wide questions to the reader that holds the font, trying the record's type1
 * pointer before its cff pointer. OpenPostScriptFont fills one of the two, and ClosePostScriptFont
 * clears both. Hinting a Type 1 glyph takes two calls on one shared hinter: GetPostScriptGlyph
 * with hint set, then HintPostScriptOutline, with no other hinted load in between.
 */
#include "fonts/scaler/PostScriptFonts.h"

#include "fonts/scaler/CffReader.h"
#include "fonts/scaler/PostScriptHinter.h"
#include "fonts/scaler/ScalerFixed.h"
#include "fonts/scaler/ScalerRecord.h"
#include "fonts/scaler/TrueTypeReader.h"
#include "fonts/scaler/Type1Reader.h"

#include <cstdlib>
#include <cstring>

namespace nKRScaler {

namespace {

constexpr int32_t kRightAngle = 90 * kFixedOne;

int32_t Type1Advance(ScalerFontRecord* font, void*, int32_t glyph) { return Type1AdvanceWidth(font->type1, glyph); }
int32_t CffAdvance(ScalerFontRecord* font, void*, int32_t glyph) { return CffAdvanceWidth(font->cff, glyph); }

// The caret runs along the italic angle, given in 16.16 degrees: x is its sine and y its cosine,
// taken as the sine of the complement. An angle of -12 gives about 0.208 and 0.978. The sign is
// dropped, so x is not negative for either direction of lean.
void CaretSlope(int32_t italicAngle, FontMetrics* m) {
    if (italicAngle == 0) {
        m->caretSlopeX = 0;
        m->caretSlopeY = kFixedOne;
        return;
    }
    const int32_t angle = std::abs(italicAngle);
    m->caretSlopeX = FixedSine(angle);
    m->caretSlopeY = FixedSine(kRightAngle - angle);
}

}  // namespace

// Any format other than Type 1 and bare CFF is read as a CFF table, so the record's cffOffset must
// be set before the call.
void OpenPostScriptFont(ScalerFontRecord* font, int32_t format, int32_t faceIndex, InputStream* stream) {
    MemoryHandler* handler = font->handler;
    if (format == kFormatType1) {
        Type1Font* t = font->type1 = CreateType1Font(handler, stream);
        font->postScriptHints = CreatePostScriptHints(handler, t->unitsPerEm);
        font->fontAdvance = Type1Advance;
        font->glyphCount = t->glyphCount;
        font->unitsPerEm = uint16_t(t->unitsPerEm);
        font->underlinePosition = int16_t(t->underlinePosition);
        font->underlineThickness = int16_t(t->underlineThickness);
        font->fixedPitch = t->fixedPitch;
        font->firstChar = uint16_t(t->firstCode);
        font->lastChar = uint16_t(t->lastCode);
        return;
    }
    CffFont* c = font->cff = format == kFormatBareCff
                                 ? OpenBareCff(handler, stream, faceIndex)
                                 : OpenCffTable(handler, stream, 0, int32_t(font->cffOffset));
    font->fontAdvance = CffAdvance;
    font->glyphCount = c->glyphCount;
    font->unitsPerEm = uint16_t(c->unitsPerEm);
    font->underlinePosition = int16_t(c->underlinePosition);
    font->underlineThickness = int16_t(c->underlineThickness);
    font->fixedPitch = c->fixedPitch;
    // A bare CFF font gets the full range of one-byte codes; for a CFF table the record's first
    // and last characters are left alone.
    if (format == kFormatBareCff) {
        font->firstChar = 0;
        font->lastChar = 255;
    }
}

void ClosePostScriptFont(ScalerFontRecord* font) {
    ReleaseType1Font(font->type1);
    ReleaseCffFont(font->cff);
    ReleasePostScriptHints(font->postScriptHints);
    font->type1 = nullptr;
    font->cff = nullptr;
    font->postScriptHints = nullptr;
}

// A CFF font inside an sfnt has a table directory and is therefore excluded.
bool HasOwnEncoding(const ScalerFontRecord* font) { return font->type1 || (font->cff && !font->tableDirectory); }

uint16_t PostScriptCharToGlyph(ScalerFontRecord* font, uint32_t code, bool* found) {
    if (font->type1) {
        // The lookup must run before found is read, because the reader reports success through
        // that field of the font.
        const int32_t g = Type1GlyphForCode(font->type1, code);
        *found = font->type1->found;
        return uint16_t(g);
    }
    const int32_t g = CffGlyphForCode(font->cff, code);
    *found = font->cff->found;
    return uint16_t(g);
}

bool PostScriptIsDigitGlyph(ScalerFontRecord* font, uint16_t glyph) {
    if (!font->type1) return false;
    const Type1Font* t = font->type1;
    // The bound is tested first because glyph indexes codes.
    return glyph < t->glyphCount && t->codes[glyph] >= '0' && t->codes[glyph] <= '9';
}

GlyphOutline* GetPostScriptGlyph(ScalerFontRecord* font, int32_t glyph, bool hint, int32_t* advance,
                                 int32_t* advanceHeight) {
    if (font->type1) {
        PostScriptHints* hints = hint ? font->postScriptHints : nullptr;
        // The loader gets the smaller of the two sizes, so 12 by 16 gives 12; it stays 0 while
        // either size is unset.
        int32_t ppem = 0;
        if (font->xPixelsPerEm > 0 && font->yPixelsPerEm > 0)
            ppem = font->xPixelsPerEm < font->yPixelsPerEm ? font->xPixelsPerEm : font->yPixelsPerEm;
        GlyphOutline* o = LoadType1Glyph(font->type1, glyph, hints, ppem, advance, advanceHeight);
        // An outline without points leaves nothing to fit, so stems declared during the load are
        // dropped here; otherwise they could join those of the next glyph.
        if (hints && o->pointCount == 0) ResetPostScriptHints(hints);
        return o;
    }
    if (font->cff) return LoadCffGlyph(font->cff, glyph, advance, advanceHeight);
    return nullptr;
}

void HintPostScriptOutline(ScalerFontRecord* font, GlyphOutline* outline, int32_t xPpem, int32_t yPpem) {
    PostScriptHints* hints = font->postScriptHints;
    // The scale comes first because the zones and snap tables are computed from it, and the
    // fitting in turn reads those.
    SetPostScriptHintScale(hints, xPpem, yPpem);
    SetPostScriptFontValues(hints, font->type1->hintValues);
    ApplyPostScriptHints(hints, outline);
}

bool GetPostScriptMetrics(ScalerFontRecord* font, FontMetrics* h) {
    int32_t ascent, descent, lineGap, italicAngle;
    if (font->type1) {
        const Type1Font* t = font->type1;
        ascent = t->ascent;
        descent = t->descent;
        lineGap = t->lineGap;
        italicAngle = t->italicAngle;
    } else if (font->cff) {
        const CffFont* c = font->cff;
        ascent = c->ascent;
        descent = c->descent;
        lineGap = c->lineGap;
        italicAngle = c->italicAngle;
    } else {
        return false;
    }
    h->present = true;
    h->ascender = ascent;
    h->descender = descent;
    h->lineGap = lineGap;
    // The maximum advance is taken as one em, not measured from the glyphs.
    h->maxAdvance = font->unitsPerEm;
    CaretSlope(italicAngle, h);
    h->underlinePosition = font->underlinePosition;
    h->underlineThickness = font->underlineThickness;
    return true;
}

bool GetPostScriptFontMatrix(const ScalerFontRecord* font, int32_t* matrix) {
    const int32_t* m = font->type1 ? font->type1->fontMatrix : font->cff ? font->cff->normalisedMatrix : nullptr;
    if (!m) return false;
    std::memcpy(matrix, m, 4 * sizeof(int32_t));
    return true;
}

bool GetPostScriptName(ScalerFontRecord* font, uint16_t nameId, char** name8) {
    if (font->type1) {
        *name8 = Type1FullName(font->type1, nameId);
        return true;
    }
    if (font->cff && !font->tableDirectory) {
        *name8 = CffFullName(font->cff, nameId);
        return true;
    }
    return false;
}

uint32_t PostScriptGlyphByName(ScalerFontRecord* font, const char* name) {
    if (font->type1) {
        const int32_t code = Type1CodeForName(font->type1, name);
        // A negative result becomes 0, so callers cannot tell an unknown name from code 0.
        return code < 0 ? 0 : uint32_t(code);
    }
    if (font->cff) {
        const int32_t code = CffCodeForName(font->cff, name);
        return code < 0 ? 0 : uint32_t(code);
    }
    return 0;
}

}  // namespace nKRScaler
