/*
 * Opens a font, puts a scaler record on it and turns glyphs into scaled outlines, advances and
 * bitmaps. The order is OpenScalerFont, CreateScaler, SetScalerTransform, then ScalerRenderGlyph;
 * the transform step splits the caller's matrix into a size in pixels per em and a remaining
 * matrix, and rendering depends on both. A glyph comes from an embedded bitmap strike if one fits,
 * otherwise from RenderOutline, which calls itself for the parts of composites. Scalers on one
 * font share its record, including the reusable bitmap buffer and the current output kind. An
 * error inside an operation's body destroys the memory handler, and with it the font and scaler
 * records.
 */
#include "fonts/scaler/ScalerRecord.h"

#include "fonts/scaler/PostScriptFonts.h"
#include "fonts/scaler/ScalerFixed.h"
#include "fonts/scaler/ScanConverter.h"
#include "fonts/scaler/TrueTypeHinting.h"
#include "fonts/scaler/TrueTypeReader.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nKRScaler {

namespace {

constexpr int32_t kIdentity[4] = {kFixedOne, 0, 0, kFixedOne};
constexpr int32_t kPointsPerInch = 72;
// Marks an empty slot of the advance cache.
constexpr uint16_t kNoKey = 0xFFFF;
constexpr int32_t kEmbeddedGreyLevels = 255;
constexpr int32_t kEmbeddedPlainLevels = 126;
// A reusable buffer of at most this many bytes is kept even when everything is released.
constexpr int64_t kKeptReusableBytes = 256;
constexpr int32_t kReleaseEverything = 100;
// A glyph's bitmap reaches at most this many ems of the requested size beyond its origin in
// each direction, plus a margin for rounding and hinting; an outline that needs more (a
// font matrix that blows glyphs up a thousandfold, say) is damaged data, not a glyph worth
// clearing hundreds of megabytes for.
constexpr int64_t kMaxGlyphEms = 16;
constexpr int64_t kGlyphMarginPixels = 64;
// Bounds the arithmetic of MaxGlyphBitmapBytes: at this span a side is 32 * 2^20 + 64 pixels,
// whose square is near 2^50 and fits in 64 bits.
constexpr int32_t kMaxSpanPixels = 1 << 20;
// Only these of a composite's flags pass on to its components.
constexpr uint32_t kComponentInheritedFlags =
    kRenderRoundAdvance | kRenderKeepOutline | kRenderGlyphIndex | kRenderNoGridFit | kRenderHint;

// Nearest multiple of 64, with halves going up: 95 gives 64, 96 gives 128, -32 gives 0 and -33
// gives -64.
int32_t RoundPixel(int32_t v) { return (v + 32) & ~63; }

// --- Font record ---

int32_t HmtxAdvance(ScalerFontRecord* font, void*, int32_t glyph) {
    const MetricsTable* hmtx = font->hmtx;
    return hmtx && glyph >= 0 && glyph < hmtx->count ? hmtx->advances[glyph] : 0;
}

// The advance through the cache over the font's own (slow) advance function.
int32_t CachedAdvance(ScalerFontRecord* font, void*, int32_t glyph) {
    if (!font->fontAdvance) return 0;
    if (!font->advanceCacheKeys) {
        font->advanceCacheKeys =
            static_cast<uint16_t*>(ScalerAlloc(font->handler, int64_t(2) * kAdvanceCacheSlots * sizeof(uint16_t)));
        // Only the keys need a start value, since an advance is read just after its key has
        // matched.
        std::fill_n(font->advanceCacheKeys, kAdvanceCacheSlots, kNoKey);
    }
    // Each glyph has one possible slot, so glyphs 251 apart evict each other: 300 and 49 both use
    // slot 49. The stored key tells which of them is there.
    const int32_t slot = glyph % kAdvanceCacheSlots;
    uint16_t* advances = font->advanceCacheKeys + kAdvanceCacheSlots;
    if (font->advanceCacheKeys[slot] == uint16_t(glyph)) return int16_t(advances[slot]);
    const int32_t advance = font->fontAdvance(font, font->fontAdvanceContext, glyph);
    font->advanceCacheKeys[slot] = uint16_t(glyph);
    advances[slot] = uint16_t(advance);
    return advance;
}

void OpenTrueTypeTables(ScalerFontRecord* font, InputStream* stream, int32_t faceIndex) {
    if (!OpenSfntTables(font, stream, faceIndex))
        RaiseScalerError(font->handler, kErrBadFontData, "face %d has no usable head, hhea or vhea, or maxp table",
                         faceIndex);
}

// Glyph data formats 2000-2002 are the compressed glyphs, which carry no instructions.
bool HasTrueTypeOutlines(const ScalerFontRecord* font) {
    const int16_t format = font->head ? font->head->glyphDataFormat : 0;
    return font->head && (format < 2000 || format > 2002) && font->cffLength == 0;
}

void CreateTrueTypeHints(ScalerFontRecord* font, InputStream* stream) {
    // trueTypeHints then stays null, which TrueTypeHintingApplies takes as no hinting.
    if (!HasTrueTypeOutlines(font) || !font->maxp) return;
    int32_t fontProgramError = 0;
    font->trueTypeHints = CreateHintContext(font->handler, stream, font, &fontProgramError);
    if (fontProgramError)
        LogScalerError(ScalerError{fontProgramError, "the font program ended with an error; its glyphs are hinted "
                                                     "with what it defined before"});
}

// Both axes must reach the font's smallest recommended size; below it glyphs are drawn unhinted.
bool TrueTypeHintingApplies(const ScalerRecord* s) {
    const ScalerFontRecord* font = s->font;
    if (!font->trueTypeHints || !HasTrueTypeOutlines(font)) return false;
    const int32_t lowest = font->head->lowestRecPPEM;
    return s->xPixelsPerEm >= lowest && s->yPixelsPerEm >= lowest;
}

// --- Transform ---

// Font units times a 16.16 scale: font data may hold values whose 16.16 form overflows.
int32_t ScaleUnits(int32_t v, int32_t scale) {
    // The product is already 16.16 pixels, because the scale is pixels per font unit: at 10 pixels
    // per em and 1000 units the scale is 655, and 1000 units give 655000, just under 10.0.
    return int32_t(std::clamp<int64_t>(int64_t(v) * scale, INT32_MIN, INT32_MAX));
}

// A vertical length follows the matrix's second column, entries 1 and 3; ScaleX uses the first
// column, entries 0 and 2.
Vector16 ScaleY(const ScalerRecord* s, int32_t v) {
    const int32_t length = ScaleUnits(v, s->yScale);
    if (s->identity) return {0, length};
    return {FixedMul(length, s->matrix[1]), FixedMul(length, s->matrix[3])};
}

Vector16 ScaleX(const ScalerRecord* s, int32_t v) {
    const int32_t length = ScaleUnits(v, s->xScale);
    if (s->identity) return {length, 0};
    return {FixedMul(length, s->matrix[0]), FixedMul(length, s->matrix[2])};
}

// Row form: x' = m0 x + m1 y, y' = m2 x + m3 y. Both results are computed before either is stored,
// since the second still needs the old x.
void Transform(const int32_t* m, int32_t* x, int32_t* y) {
    const int32_t tx = FixedMul(*x, m[0]) + FixedMul(*y, m[1]);
    const int32_t ty = FixedMul(*x, m[2]) + FixedMul(*y, m[3]);
    *x = tx;
    *y = ty;
}

// Strike metrics are whole pixels and need no matrix, because bitmaps are allowed only when the
// remaining matrix is the identity. The underline fields are not written here.
void LineMetricsFromStrike(const BitmapLineMetrics& m, ScalerLineMetrics* out) {
    out->present = true;
    out->ascender = {0, m.ascender * kFixedOne};
    out->descender = {0, m.descender * kFixedOne};
    out->lineGap = {0, 0};
    out->maxAdvance = {m.widthMax * kFixedOne, 0};
    out->caretSlope = {m.caretSlopeDenominator, m.caretSlopeNumerator};
}

void ScaledLineMetrics(const ScalerRecord* s, const FontMetrics& m, ScalerLineMetrics* out) {
    out->present = m.present;
    out->ascender = ScaleY(s, m.ascender);
    out->descender = ScaleY(s, m.descender);
    out->lineGap = ScaleY(s, m.lineGap);
    out->maxAdvance = ScaleX(s, m.maxAdvance);
    out->caretSlope = {m.caretSlopeX, m.caretSlopeY};
    // The caret slope is a direction, so it takes the matrix but not the size.
    if (!s->identity) Transform(s->matrix, &out->caretSlope.x, &out->caretSlope.y);
    out->underlinePosition = ScaleY(s, m.underlinePosition);
    out->underlineThickness = ScaleY(s, m.underlineThickness);
}

// Reads bitmapsAllowed, the pixel sizes, the scales and the matrix, so SetScalerTransform calls it
// last. Strike metrics win over outline metrics when a strike answers for the size.
void SetLineMetrics(ScalerRecord* s) {
    ScalerFontRecord* font = s->font;
    s->horizontal = {};
    s->vertical = {};
    if (s->bitmapsAllowed) {
        BitmapLineMetrics h{}, v{};
        if (GetBitmapLineMetrics(font->bitmapLocation, font->bitmapScaling, s->xPixelsPerEm, s->yPixelsPerEm, &h,
                                 &v)) {
            LineMetricsFromStrike(h, &s->horizontal);
            LineMetricsFromStrike(v, &s->vertical);
            return;
        }
    }
    FontMetrics h{}, v{};
    GetFontMetrics(font, &h, &v);
    ScaledLineMetrics(s, h, &s->horizontal);
    ScaledLineMetrics(s, v, &s->vertical);
}

// Pixels one em spans at most under a 16.16 transform in points: the sum of the entries'
// magnitudes bounds the stretch in every direction. Held to kMaxSpanPixels.
int32_t SpanPixels(const int32_t* m, int32_t resolution) {
    double points = 0;
    for (int i = 0; i < 4; ++i) points += std::abs(double(m[i])) / kFixedOne;
    // Clamped while still a double, because converting an out-of-range double to int32_t is
    // undefined. A 12 point diagonal matrix at 72 dots per inch gives 12 + 12 = 24 pixels.
    return int32_t(std::clamp(std::ceil(points * resolution / kPointsPerInch), 1.0, double(kMaxSpanPixels)));
}

// Type 1 and CFF fonts draw through their own font matrix first.
void CombineWithFontMatrix(const ScalerFontRecord* font, int32_t* m) {
    // Replaces m by the product that applies the font matrix first and m second. All four results
    // are needed before any entry of m is overwritten.
    int32_t f[4];
    if (!GetPostScriptFontMatrix(font, f) || std::equal(f, f + 4, kIdentity)) return;
    // f holds a, b, c, d: x' = a x + c y, y' = b x + d y.
    const int32_t r0 = FixedMul(m[0], f[0]) + FixedMul(m[1], f[1]);
    const int32_t r1 = FixedMul(m[0], f[2]) + FixedMul(m[1], f[3]);
    const int32_t r2 = FixedMul(m[2], f[0]) + FixedMul(m[3], f[1]);
    const int32_t r3 = FixedMul(m[2], f[2]) + FixedMul(m[3], f[3]);
    m[0] = r0;
    m[1] = r1;
    m[2] = r2;
    m[3] = r3;
}

// --- Glyph rendering ---

void CheckStamps(const ScalerRecord* s) {
    if (s->stamp1 != kScalerStamp1 || s->stamp2 != kScalerStamp2)
        RaiseScalerError(s->handler, kErrBadScalerStamp, "scaler record stamps %08X/%08X are not %08X/%08X", s->stamp1,
                         s->stamp2, kScalerStamp1, kScalerStamp2);
}

// A bitmap in the reusable buffer only has its in-use flag cleared; the buffer belongs to the font
// and serves the next glyph. Level 100 and up also frees the buffer itself if it is large and
// idle.
void FreeBitmap(ScalerRecord* s, int32_t level) {
    ScalerFontRecord* font = s->font;
    if (s->bitmap) {
        if (s->bitmapInReusable)
            font->reusableInUse = false;
        else
            ScalerFree(s->handler, s->bitmap);
        s->bitmap = nullptr;
        s->bitmapInReusable = false;
    }
    if (level >= kReleaseEverything && font->reusableBuffer && font->reusableSize > kKeptReusableBytes &&
        !font->reusableInUse) {
        ScalerFree(s->handler, font->reusableBuffer);
        font->reusableBuffer = nullptr;
        font->reusableSize = 0;
    }
}

// Level 0 drops the outline and any embedded image not yet handed over but keeps the bitmap; a
// higher level drops the bitmap too.
void ReleaseCurrentGlyph(ScalerRecord* s, int32_t level) {
    if (s->outline) {
        ReleaseOutline(s->outline);
        s->outline = nullptr;
    }
    if (level > 0) FreeBitmap(s, level);
    if (s->embedded.image) ReleaseBitmapGlyphImage(s->handler, &s->embedded);
}

// Hands the scan converter the font's reusable buffer when it is free and the bitmap a
// block of its own otherwise.
struct BitmapTarget {
    ScalerRecord* scaler;
    uint8_t* buffer;
    // Copied to bitmapInReusable, which tells FreeBitmap whether to clear the flag or free the
    // block.
    bool reusable;
};

// The largest bitmap (in bytes, a byte per pixel) a glyph of the requested size can need.
int64_t MaxGlyphBitmapBytes(const ScalerRecord* s) {
    // The glyph may reach 16 ems to either side of its origin, hence the factor 2. A span of 12
    // pixels gives a side of 2 * 16 * 12 + 64 = 448 and a limit of 200704 bytes.
    const int64_t side = 2 * kMaxGlyphEms * std::max(s->requestedSpanPixels, 1) + kGlyphMarginPixels;
    return side * side;
}

// Callback through which FillScanConverter obtains its pixels; user is the BitmapTarget built in
// ScanConvert, which reads the chosen buffer back from it.
void* ProvideBitmap(void* user, int64_t size) {
    auto* target = static_cast<BitmapTarget*>(user);
    ScalerFontRecord* font = target->scaler->font;
    const int64_t limit = MaxGlyphBitmapBytes(target->scaler);
    if (size > limit)
        RaiseScalerError(font->handler, kErrBadFontData,
                         "glyph bitmap of %lld bytes is more than %d pixels per em can need (%lld)",
                         static_cast<long long>(size), target->scaler->requestedSpanPixels,
                         static_cast<long long>(limit));
    // At least one byte, so that an empty bitmap still gets a buffer: with size 0 and no reusable
    // block the growth test below would not allocate one.
    const int64_t bytes = std::max<int64_t>(size, 1);
    if (!font->reusableInUse) {
        if (font->reusableSize < bytes) {
            ScalerFree(font->handler, font->reusableBuffer);
            font->reusableBuffer = nullptr;
            font->reusableSize = 0;
            font->reusableBuffer = static_cast<uint8_t*>(ScalerAlloc(font->handler, bytes));
            font->reusableSize = bytes;
        }
        font->reusableInUse = true;
        target->reusable = true;
        target->buffer = font->reusableBuffer;
    } else {
        target->buffer = static_cast<uint8_t*>(ScalerAlloc(font->handler, bytes));
    }
    // The reusable buffer still holds the pixels of an earlier glyph, and a new block has
    // undefined contents.
    std::memset(target->buffer, 0, size_t(bytes));
    return target->buffer;
}

uint16_t GlyphFor(ScalerRecord* s, uint32_t code, uint32_t flags) {
    if (flags & kRenderGlyphIndex) return uint16_t(code);
    return CharToGlyph(s->font, code);
}

// Answers false when no strike can serve the glyph, and the caller then draws the outline. On
// success the bitmap, its position and the advances are set as RenderOutline would set them.
bool RenderEmbeddedBitmap(ScalerRecord* s, uint32_t code, uint32_t flags) {
    ScalerFontRecord* font = s->font;
    // A strike's pixels cannot be rotated or slanted, so any remaining matrix rules it out.
    if (!s->identity || !font->bitmapLocation || !font->bitmapDataOffset) return false;
    const uint16_t glyph = GlyphFor(s, code, flags);
    BitmapGlyphImage& image = s->embedded;
    if (image.image) ReleaseBitmapGlyphImage(s->handler, &image);
    // The located strike data of the previous call is reused for the same glyph at the same size;
    // only the pixels are loaded again.
    const bool cached = s->embeddedLocated && image.glyphIndex == glyph && image.requestedPpemX == s->xPixelsPerEm &&
                        image.requestedPpemY == s->yPixelsPerEm;
    if (!cached) {
        image = {};
        s->embeddedLocated = LocateBitmapGlyph(font->bitmapLocation, font->bitmapScaling, font->stream, glyph,
                                               s->xPixelsPerEm, s->yPixelsPerEm, &image);
        if (!s->embeddedLocated) return false;
    }
    const bool grey = font->outputKind != 0;
    if (!LoadBitmapGlyphImage(font->bitmapLocation, font->bitmapScaling, &image, font->stream, font->bitmapDataOffset,
                              grey, 0, s->expandGrey ? kEmbeddedGreyLevels : kEmbeddedPlainLevels))
        return false;
    // The pixels are detached before ReleaseCurrentGlyph, which frees embedded.image if it is set,
    // and stored afterwards, because that call also frees and clears the scaler's old bitmap.
    uint8_t* loaded = image.image;
    image.image = nullptr;  // the scaler owns it now, as its bitmap
    ReleaseCurrentGlyph(s, 1);
    s->glyphIndex = glyph;
    s->bitmap = loaded;
    s->bitmapInReusable = false;
    s->bitmapWidth = image.width;
    s->bitmapHeight = image.height;
    s->bytesPerRow = image.bytesPerRow;
    // The strike's whole pixels become 16.16 for advances and 26.6 for the bitmap position.
    s->advance = {image.horiAdvance * kFixedOne, 0};
    s->verticalAdvance = image.vertAdvance * kFixedOne;
    s->bitmapLeft = image.horiBearingX * kPixelOne;
    s->bitmapTop = image.horiBearingY * kPixelOne;
    return true;
}

// The phantom points behind the outline are scaled too, as they carry origin and advance. The
// offset moves only real points, so it does not change the advance, and it applies only when grid
// fitting is off.
void ScalePoints(ScalerRecord* s, GlyphOutline* o, uint32_t flags, int32_t dx, int32_t dy) {
    const int32_t n = o->pointCount + kPhantomPointCount;
    for (int32_t i = 0; i < n; ++i) {
        o->scaledX[i] = ScaleByDescriptor(s->xDescriptor, o->x[i]);
        o->scaledY[i] = ScaleByDescriptor(s->yDescriptor, o->y[i]);
    }
    if (flags & kRenderNoGridFit) {
        for (int32_t i = 0; i < o->pointCount; ++i) {
            o->scaledX[i] += dx;
            o->scaledY[i] -= dy;
        }
    }
}

// Font units to 26.6 pixels: 100 units at 12 pixels per em and 1000 units per em give (76800 +
// 500) / 1000 = 77, about 1.2 pixels.
int32_t ScaleOffset(int32_t ppem, int32_t offset, int32_t unitsPerEm) {
    return int32_t((int64_t(ppem) * offset * kPixelOne + unitsPerEm / 2) / unitsPerEm);
}

GlyphOutline* RenderOutline(ScalerRecord* s, uint32_t code, int32_t dx, int32_t dy, uint32_t flags, int32_t depth);

// The hint context follows the scaler's size even when the transform did not ask it to.
void SetHintSizeOrLog(ScalerRecord* s) {
    if (const int32_t error = SetHintSize(s->font->trueTypeHints, s->xPixelsPerEm, s->yPixelsPerEm))
        LogScalerError(ScalerError{error, "the pre-program ended with an error"});
    // Recorded even after an error, so SetScalerTransform does not run the pre-program again for
    // an unchanged size.
    s->lastHintedXPpem = s->xPixelsPerEm;
    s->lastHintedYPpem = s->yPixelsPerEm;
}

// A glyph program that fails keeps the moves it made; the glyph is still drawn.
void HintOrLog(ScalerRecord* s, GlyphOutline* o) {
    if (const int32_t error = HintGlyph(s->font->trueTypeHints, o)) {
        ScalerError e{error, ""};
        std::snprintf(e.text, sizeof e.text, "glyph %d's instructions ended with error 0x%X", o->glyphIndex, error);
        LogScalerError(e);
    }
}

// A composite's instructions see its hinted components as if they were its font units.
void FontUnitsFromScaled(const ScalerRecord* s, GlyphOutline* o) {
    // Inverse of the scaling: 77 in 26.6 at 12 pixels per em is 77/768 of an em, 6570 in 16.16,
    // and times 1000 units that gives 100 again. The phantom points are converted as well.
    const int32_t n = o->pointCount + kPhantomPointCount;
    const int32_t upem = s->unitsPerEm ? s->unitsPerEm : 1;
    const int32_t xUnit = s->xPixelsPerEm * kPixelOne, yUnit = s->yPixelsPerEm * kPixelOne;
    for (int32_t i = 0; i < n; ++i) {
        o->x[i] = int16_t(FixedMul(FixedDiv(o->scaledX[i], xUnit), upem));
        o->y[i] = int16_t(FixedMul(FixedDiv(o->scaledY[i], yUnit), upem));
    }
}

// Renders every component with RenderOutline and merges them into one outline that replaces the
// composite, which is released here. The composite's own instructions are attached to the result
// but not run; RenderOutline runs them afterwards.
GlyphOutline* AssembleComposite(ScalerRecord* s, GlyphOutline* composite, int32_t advance, uint32_t flags,
                                int32_t depth) {
    MemoryHandler* handler = s->handler;
    const int32_t wordCount = composite->componentWordCount;
    uint16_t* words = composite->componentWords;
    // Words and instructions are taken out of the composite because they outlive it: the words are
    // freed after the loop, and the instructions move to the merged outline.
    composite->componentWords = nullptr;
    composite->componentWordCount = composite->componentWordCapacity = 0;
    uint8_t* instructions = composite->instructions;
    const int32_t instructionLength = composite->instructionLength;
    composite->instructions = nullptr;
    composite->instructionLength = 0;

    const int32_t upem = s->unitsPerEm;
    GlyphOutline* accumulated = nullptr;
    bool usedMyMetrics = false;
    int32_t at = 0;
    // Each read is checked, since the flags of a damaged glyph can promise more words than there
    // are.
    auto next = [&]() -> uint16_t {
        if (at >= wordCount)
            RaiseScalerError(handler, kErrBadFontData, "composite glyph's component words end after %d", wordCount);
        return words[at++];
    };
    while (at < wordCount) {
        const uint16_t componentFlags = next();
        const uint16_t glyph = next();
        int32_t a1, a2;
        const bool xy = componentFlags & kComponentArgsAreXY;
        if (componentFlags & kComponentArgsAreWords) {
            const uint16_t w1 = next(), w2 = next();
            // Offsets are signed, point numbers unsigned. In the byte form below, the word 0xFE03
            // means the offsets -2 and 3, or the points 254 and 3.
            a1 = xy ? int16_t(w1) : w1;
            a2 = xy ? int16_t(w2) : w2;
        } else {
            const uint16_t w = next();
            a1 = xy ? int8_t(w >> 8) : (w >> 8);
            a2 = xy ? int8_t(w & 0xFF) : (w & 0xFF);
        }
        // Offsets become 26.6 pixels to match the components, which are merged after scaling.
        // Point numbers stay as they are.
        if (xy) {
            a1 = ScaleOffset(s->xPixelsPerEm, a1, upem);
            a2 = ScaleOffset(s->yPixelsPerEm, a2, upem);
        }
        int32_t m[4] = {kFixedOne, 0, 0, kFixedOne};
        if (componentFlags & kComponentHasScale) {
            // 2.14 to 16.16: 0x2000, a half, becomes 0x8000.
            m[0] = m[3] = int16_t(next()) * 4;
        } else if (componentFlags & kComponentHasXYScale) {
            m[0] = int16_t(next()) * 4;
            m[3] = int16_t(next()) * 4;
        } else if (componentFlags & kComponentHasMatrix) {
            // Stored xscale, scale01, scale10, yscale: x' = m0 x + m2 y, y' = m1 x + m3 y.
            const int32_t xx = int16_t(next()) * 4, yx = int16_t(next()) * 4;
            const int32_t xy2 = int16_t(next()) * 4, yy = int16_t(next()) * 4;
            // The second stored value goes to entry 2 and the third to entry 1, since Transform
            // expects the two factors of x' in entries 0 and 1.
            m[0] = xx;
            m[1] = xy2;
            m[2] = yx;
            m[3] = yy;
        }
        if (componentFlags & kComponentUseMyMetrics) usedMyMetrics = true;
        // The component's matrix stands in for the scaler's while RenderOutline runs, so it
        // applies to this component alone. The scaler's matrix is put back at once and later
        // applied a single time to the merged outline. If rendering raises, nothing is restored,
        // but then the scaler record is freed with its handler.
        int32_t saved[4];
        std::memcpy(saved, s->matrix, sizeof saved);
        const bool savedIdentity = s->identity;
        std::memcpy(s->matrix, m, sizeof m);
        s->identity = std::equal(m, m + 4, kIdentity);
        GlyphOutline* component = RenderOutline(s, glyph, 0, 0,
                                                (flags & kComponentInheritedFlags) | kRenderGlyphIndex | kRenderKeepOutline,
                                                depth + 1);
        std::memcpy(s->matrix, saved, sizeof saved);
        s->identity = savedIdentity;
        GlyphOutline* before = accumulated;
        MergeComponent(&accumulated, component, componentFlags, a1, a2);
        // The first component becomes the accumulated outline and must live on. A later one has
        // been merged into it and is no longer needed.
        if (before && accumulated == before) ReleaseOutline(component);
    }
    ScalerFree(handler, words);
    ReleaseOutline(composite);
    // A composite without components still needs an outline to carry its advance.
    if (!accumulated) accumulated = CreateEmptyOutline(handler, advance, 0, 0);
    // The first component's outline became the composite's: its own instructions have run.
    ReleaseBufferOrBlock(handler, accumulated->instructions, kCachedInstructions);
    accumulated->instructions = instructions;
    accumulated->instructionLength = instructionLength;
    // Unless a component's metrics were asked for, the phantom points at n and n + 1 get the
    // composite's own origin and advance, in font units and in pixels. The pixel advance is
    // rounded when rounding or hinting is on, for example from 77 to 64.
    if (!usedMyMetrics) {
        const int32_t n = accumulated->pointCount;
        accumulated->x[n] = 0;
        accumulated->x[n + 1] = int16_t(advance);
        int32_t p1 = ScaleOffset(s->xPixelsPerEm, advance, upem);
        if (flags & (kRenderRoundAdvance | kRenderHint)) p1 = RoundPixel(p1);
        accumulated->scaledX[n + 1] = p1;
        accumulated->scaledX[n] = 0;
    }
    return accumulated;
}

// Moves P0 to the origin (on the pixel grid unless asked not to) and rounds the advance.
void PlaceAtOrigin(GlyphOutline* o, uint32_t flags) {
    const int32_t n = o->pointCount;
    int32_t* x = o->scaledX;
    int32_t* y = o->scaledY;
    const int32_t p0x = x[n], p0y = y[n];
    // Grid fitting subtracts the rounded P0, so every point keeps its place within its pixel. With
    // P0 at 10 and P1 at 80, the shift is 0 and the advance 70 becomes 64, so P1 moves to 74. The
    // centring is half of both changes: (-10 + -6) / 2 = -8.
    int32_t shiftX = p0x, shiftY = p0y, centring = 0;
    if (!(flags & kRenderNoGridFit)) {
        shiftX = RoundPixel(p0x);
        shiftY = RoundPixel(p0y);
        const int32_t advance = x[n + 1] - p0x;
        const int32_t rounded = RoundPixel(advance);
        centring = ((shiftX - p0x) + (rounded - advance)) / 2;
        x[n + 1] = p0x + rounded;
    }
    for (int32_t i = 0; i < n + kPhantomPointCount; ++i) {
        x[i] -= shiftX;
        y[i] -= shiftY;
    }
    // Only real points are centred, so the advance between the phantom points stays whole. Without
    // grid fitting the centring is 0.
    if (flags & (kRenderCentre | kRenderCentreAlternate))
        for (int32_t i = 0; i < n; ++i) x[i] += centring;
}

// The cache has two equal halves, 0 for rows and 1 for columns, with one bit per glyph. With 64
// bytes in all, glyph 20 in half 1 is bit 4 of byte 32 + 2 = 34.
bool HintCacheBit(const ScalerRecord* s, int32_t half, int32_t glyph) {
    return s->hintCache[half * (s->hintCacheBytes / 2) + glyph / 8] & (1 << (glyph & 7));
}

void SetHintCacheBit(ScalerRecord* s, int32_t half, int32_t glyph) {
    s->hintCache[half * (s->hintCacheBytes / 2) + glyph / 8] |= uint8_t(1 << (glyph & 7));
}

void ScanConvert(ScalerRecord* s, GlyphOutline* o, uint32_t flags, int32_t depth) {
    const int32_t glyph = o->glyphIndex;
    // The bits describe whole glyphs without a remaining matrix, so components and transformed
    // glyphs neither read nor set them.
    const bool cached = s->hintCache && depth == 0 && s->identity && glyph >= 0 &&
                        glyph < std::min(kHintCacheGlyphs, (s->hintCacheBytes / 2) * 8);
    bool rows = true, columns = true;
    if (cached) {
        // A set bit records that an earlier conversion added no dropout pixels in that direction,
        // and the converter is then created with that direction switched off.
        rows = !HintCacheBit(s, 0, glyph);
        columns = !HintCacheBit(s, 1, glyph);
    }
    const bool grey = s->font->outputKind != 0;
    ScanConverter* sc = CreateScanConverter(s->handler, o->contourCount, o->contourStarts, o->contourEnds, o->scaledX,
                                            o->scaledY, o->onCurve, grey, o->curveOrder, rows, columns, s->flatness);
    BitmapTarget target{s, nullptr, false};
    const bool measureOnly = flags & kRenderMeasureOnly;
    s->bytesPerRow = FillScanConverter(sc, measureOnly, ProvideBitmap, &target, s->expandGrey, s->greyTable, false);
    s->bitmapWidth = sc->rightColumn - sc->leftColumn;
    s->bitmapHeight = sc->topRow - sc->bottomRow;
    // Clearing the low six bits rounds down to a whole pixel, for negative edges too: 70 gives 64
    // and -10 gives -64.
    s->bitmapLeft = sc->leftEdge & ~63;
    s->bitmapTop = sc->topEdge & ~63;
    // When only measuring, the position and size above are all the caller gets; no bitmap is taken
    // over.
    if (!measureOnly) {
        s->bitmap = target.buffer;
        s->bitmapInReusable = target.reusable;
    }
    if (cached && !measureOnly) {
        // Bits are set only by black-and-white conversions that really filled a bitmap.
        if (!grey && !sc->rowDropoutAdded) SetHintCacheBit(s, 0, glyph);
        if (!grey && !sc->columnDropoutAdded) SetHintCacheBit(s, 1, glyph);
    }
    ReleaseScanConverter(sc);
}

// The 16.16 distance between two 26.6 phantom points; a distance beyond the 16.16 range
// (a damaged advance) saturates.
int32_t AdvanceFixed(int32_t to, int32_t from) {
    // Widened before the subtraction, which could overflow 32 bits. The factor is 1024, so 640
    // (ten pixels) gives 655360.
    const int64_t fixed = (int64_t(to) - from) * (kFixedOne / kPixelOne);
    return int32_t(std::clamp<int64_t>(fixed, INT32_MIN, INT32_MAX));
}

// Loads one glyph, scales and hints it, then applies the matrix. At depth 0 it also places the
// glyph on its origin and fills in the advances and the bitmap. Deeper calls return the
// component's outline to AssembleComposite, which then owns it. At depth 0 the outline is reached
// through s->outline, which stays set only with kRenderKeepOutline.
GlyphOutline* RenderOutline(ScalerRecord* s, uint32_t code, int32_t dx, int32_t dy, uint32_t flags, int32_t depth) {
    ScalerFontRecord* font = s->font;
    // Also ends the recursion for a composite that contains itself.
    if (depth > kMaxComponentDepth)
        RaiseScalerError(s->handler, kErrBadFontData, "composite glyphs nest deeper than %d", kMaxComponentDepth);
    // Type 1 fonts grid-fit through the PostScript hinter, TrueType outlines through their own programs.
    const bool postScript = font->type1 != nullptr;
    // The flag is cleared rather than just ignored, because AssembleComposite reads it again for
    // rounding and passes it on to the components.
    if ((flags & kRenderNoGridFit) || !(postScript || TrueTypeHintingApplies(s))) flags &= ~kRenderHint;
    const bool hint = (flags & kRenderHint) != 0;
    const bool trueTypeHint = hint && !postScript;
    if (trueTypeHint) SetHintSizeOrLog(s);
    // Only at depth 0: a component releasing the current glyph would take away the composite being
    // assembled.
    if (depth == 0) ReleaseCurrentGlyph(s, 1);
    const uint16_t glyph = GlyphFor(s, code, flags);
    int32_t advance = 0, advanceHeight = 0;
    GlyphOutline* o = GetGlyphOutline(font, glyph, hint, &advance, &advanceHeight);
    if (!o) RaiseScalerError(s->handler, kErrNoOutline, "glyph %u has no outline", glyph);
    if (depth == 0) {
        s->glyphIndex = glyph;
        s->outline = o;  // released with the record on an error
    }
    // A negative contour count marks a composite. AssembleComposite releases the outline it is
    // given, so s->outline must be pointed at the new one.
    if (o->contourCount < 0) {
        o = AssembleComposite(s, o, advance, flags, depth);
        o->glyphIndex = int16_t(glyph);
        if (depth == 0) s->outline = o;
        if (trueTypeHint) {
            // The components are scaled and hinted by now. The composite's instructions also need
            // font units, so these are computed back from the pixels first.
            FontUnitsFromScaled(s, o);
            HintOrLog(s, o);
        }
    } else if (postScript && hint && o->pointCount > 0) {
        // Takes the place of ScalePoints for Type 1 glyphs that have points; an empty glyph goes
        // through ScalePoints for its phantom points.
        HintPostScriptOutline(font, o, s->xPixelsPerEm, s->yPixelsPerEm);
    } else {
        ScalePoints(s, o, flags, dx, dy);
        if (trueTypeHint && o->pointCount > 0) HintOrLog(s, o);
    }
    const int32_t n = o->pointCount;
    // Rounding to the pixel grid makes sense only before the matrix turns or slants the outline,
    // so this step and the hinting come first.
    if (depth == 0) PlaceAtOrigin(o, flags);
    if (!s->identity) {
        for (int32_t i = 0; i < n + kPhantomPointCount; ++i) Transform(s->matrix, &o->scaledX[i], &o->scaledY[i]);
    }
    if (depth > 0) return o;

    // The matrix has moved the phantom points as well, so a rotated glyph has an advance in both x
    // and y. Points n + 2 and n + 3 give the vertical advance.
    s->advance = {AdvanceFixed(o->scaledX[n + 1], o->scaledX[n]), AdvanceFixed(o->scaledY[n + 1], o->scaledY[n])};
    s->verticalAdvance = AdvanceFixed(o->scaledY[n + 2], o->scaledY[n + 3]);
    // Cleared so that an empty glyph, or a call without kRenderBitmap, does not report the
    // previous glyph's bitmap.
    s->bitmapWidth = s->bitmapHeight = s->bytesPerRow = s->bitmapLeft = s->bitmapTop = 0;
    if ((flags & kRenderBitmap) && n > 0) ScanConvert(s, o, flags, depth);
    if (!(flags & kRenderKeepOutline)) {
        ReleaseOutline(o);
        s->outline = nullptr;
    }
    return o;
}

}  // namespace

// --- Scale descriptors ---

ScaleDescriptor MakeScaleDescriptor(int32_t pixelsPerEm, int32_t unitsPerEm) {
    // Reduces the 26.6 size over the units per em by common factors of two. 12 pixels and 2048
    // units give 768/2048 = 3/8, a power-of-two divisor and so kind 0 with shift 3. With 1000
    // units it stops at 96/125, kind 1.
    int32_t a = pixelsPerEm * kPixelOne, b = unitsPerEm;
    while (a != 0 && b > 1 && !(a & 1) && !(b & 1)) {
        a >>= 1;
        b >>= 1;
    }
    ScaleDescriptor d{};
    // Kinds 0 and 1 multiply in 32 bits. A multiplier of at most 15 bits keeps the product with a
    // 16-bit coordinate in range; larger ones use a 16.16 factor.
    if (a < -0x7FFF || a > 0x7FFF) {
        d.kind = 2;
        d.factor = FixedDiv(a, b);
        return d;
    }
    d.multiplier = a;
    d.divisor = b;
    d.shift = b > 0 ? std::countr_zero(uint32_t(b)) : 0;
    d.rounding = b / 2;
    d.kind = std::has_single_bit(uint32_t(b)) ? 0 : 1;
    return d;
}

int32_t ScaleByDescriptor(const ScaleDescriptor& d, int32_t value) {
    switch (d.kind) {
    case 0:
        // With 3/8, the value 100 gives (4 + 300) >> 3 = 38. The shift rounds halves upward, for
        // negative values too.
        return (d.rounding + d.multiplier * value) >> d.shift;
    case 1: {
        const int32_t product = d.multiplier * value;
        // Rounds the magnitude and restores the sign, so opposite coordinates stay symmetric: with
        // 96/125, 100 gives (62 + 9600) / 125 = 77 and -100 gives -77.
        const int32_t magnitude = (d.rounding + std::abs(product)) / d.divisor;
        return product < 0 ? -magnitude : magnitude;
    }
    default:
        return FixedMul(d.factor, value);
    }
}

// --- Public operations ---

ScalerFontRecord* OpenScalerFont(MemoryHandler* handler, int32_t format, int32_t faceIndex, InputStream* stream,
                                 int32_t* error) {
    int32_t ignored = 0;
    int32_t* status = error ? error : &ignored;
    ScalerFontRecord* font = ScalerCall(handler, status, static_cast<ScalerFontRecord*>(nullptr), [&] {
        ScalerFontRecord* f = CreateFontRecord(handler, stream);
        switch (format) {
        case kFormatTrueType:
        case kFormatTrueTypeAlternate:
            OpenTrueTypeTables(f, stream, faceIndex);
            break;
        case kFormatSfntCff:
            // The PostScript reader is opened only if the sfnt tables turned out to contain CFF
            // data.
            OpenTrueTypeTables(f, stream, faceIndex);
            if (f->cffLength) OpenPostScriptFont(f, format, faceIndex, stream);
            break;
        case kFormatType1:
        case kFormatBareCff:
            OpenPostScriptFont(f, format, faceIndex, stream);
            break;
        default:
            RaiseScalerError(handler, kErrBadFontData, "font format %d has no reader in this scaler", format);
        }
        // Must follow the opening of the tables, since it looks at head and maxp.
        if (format == kFormatTrueType || format == kFormatTrueTypeAlternate) CreateTrueTypeHints(f, stream);
        f->advance = f->hmtx ? HmtxAdvance : CachedAdvance;
        f->faceCount = f->collection ? int32_t(f->collection->faceCount) : 1;
        return f;
    });
    // With no error pointer, even a successful open is undone and the handler destroyed, so the
    // caller must not use the handler again. A null font means ScalerCall has destroyed it
    // already, hence the second test.
    if (!error && font) {
        DestroyMemoryHandlerAfterError(handler);
        return nullptr;
    }
    return font;
}

void CloseScalerFont(ScalerFontRecord* font, int32_t* error) {
    ScalerCallVoid(font->handler, error, [&] {
        MemoryHandler* handler = font->handler;
        ScalerFree(handler, font->advanceCacheKeys);
        ScalerFree(handler, font->reusableBuffer);
        ClosePostScriptFont(font);
        ReleaseBitmapLocationTable(font->bitmapLocation);
        ReleaseBitmapScalingTable(font->bitmapScaling);
        ReleaseHintContext(font->trueTypeHints);
        // Cleared so that the record holds no released pointers when ReleaseFontRecord runs.
        font->trueTypeHints = nullptr;
        font->bitmapLocation = nullptr;
        font->bitmapScaling = nullptr;
        ReleaseFontRecord(font);
    });
}

int32_t GlyphCount(const ScalerFontRecord* font) { return font->glyphCount; }

ScalerRecord* CreateScaler(MemoryHandler* handler, ScalerFontRecord* font, int32_t* error) {
    if (!handler) {
        *error = kErrNoMemoryHandler;
        return nullptr;
    }
    return ScalerCall(handler, error, static_cast<ScalerRecord*>(nullptr), [&] {
        auto* s = static_cast<ScalerRecord*>(ScalerAlloc(handler, sizeof(ScalerRecord)));
        // Zeroing makes every pointer null, which is how later calls see that there is no outline,
        // bitmap, name or hint cache yet.
        std::memset(static_cast<void*>(s), 0, sizeof(ScalerRecord));
        s->stamp1 = kScalerStamp1;
        s->stamp2 = kScalerStamp2;
        s->handler = handler;
        s->font = font;
        // -1 means that no transform has been set, and ScalerRenderGlyph refuses to draw. For the
        // hinted sizes below it matches no real size, so the first transform sets the hints up.
        s->xPixelsPerEm = s->yPixelsPerEm = -1;
        s->lastHintedXPpem = s->lastHintedYPpem = -1;
        s->fixedPitch = font->fixedPitch;
        s->firstChar = font->firstChar;
        s->lastChar = font->lastChar;
        s->unitsPerEm = FontUnitsPerEm(font);
        font->wantedPlatform = font->wantedEncoding = 0xFFFF;
        return s;
    });
}

void DestroyScaler(ScalerRecord* scaler, int32_t* error) {
    ScalerCallVoid(scaler->handler, error, [&] {
        CheckStamps(scaler);
        MemoryHandler* handler = scaler->handler;
        // Comes before the buffer is freed, because the current bitmap may lie in it; FreeBitmap
        // then only clears the flag.
        ReleaseCurrentGlyph(scaler, 2);
        ScalerFontRecord* font = scaler->font;
        ScalerFree(handler, font->reusableBuffer);
        font->reusableBuffer = nullptr;
        font->reusableSize = 0;
        font->reusableInUse = false;
        ScalerFree(handler, scaler->name8);
        ScalerFree(handler, scaler->name16);
        ScalerFree(handler, scaler->hintCache);
        // Empties the cached buffers of the whole handler, not just those this scaler used.
        FreeCachedBuffers(handler);
        ScalerFree(handler, scaler);
    });
}

// Splits the matrix, given in points, into a size per axis and a remainder. A 12 point diagonal
// matrix at 144 dots per inch gives 12 * 144 / 72 = 24 pixels per em and the identity. Hinting,
// strikes and descriptors use the size, and the remainder is applied to the finished outline.
void SetScalerTransform(ScalerRecord* s, bool recomputeHints, int32_t xResolution, int32_t yResolution,
                        const int32_t* matrix, bool allowBitmaps, int32_t* error) {
    ScalerCallVoid(s->handler, error, [&] {
        if (!matrix) RaiseScalerError(s->handler, kErrMissingTransform, "no transform matrix given");
        if (xResolution < 1 || yResolution < 1)
            RaiseScalerError(s->handler, kErrBadSize, "resolution %d x %d is below 1", xResolution, yResolution);
        int32_t m[4];
        std::memcpy(m, matrix, sizeof m);
        // Measured before the font matrix is mixed in, so a damaged font matrix cannot raise the
        // bitmap size limit derived from it.
        s->requestedSpanPixels = SpanPixels(m, std::max(xResolution, yResolution));
        CombineWithFontMatrix(s->font, m);
        int32_t sx, sy;
        // With a zero off the diagonal, the diagonal entries are the sizes and any slant stays in
        // the remainder; otherwise the column lengths are used. INT32_MIN is handled apart because
        // its absolute value does not fit.
        if (m[1] == 0 || m[2] == 0) {
            sx = m[0] == INT32_MIN ? INT32_MAX : std::abs(m[0]);
            sy = m[3] == INT32_MIN ? INT32_MAX : std::abs(m[3]);
        } else {
            sx = VectorLength(m[0], m[2]);
            sy = VectorLength(m[1], m[3]);
        }
        auto pixelsPerEm = [&](int32_t length, int32_t resolution, const char* axis) {
            // Computed in 64 bits and checked before narrowing, as a large matrix times the
            // resolution exceeds 32 bits.
            const int64_t ppem = (int64_t(length) * resolution) / kPointsPerInch;  // 16.16
            if (((ppem + 0x8000) >> 16) > kMaxPixelsPerEm)
                RaiseScalerError(s->handler, kErrBadSize, "%s size %lld pixels per em is above %d", axis,
                                 static_cast<long long>((ppem + 0x8000) >> 16), kMaxPixelsPerEm);
            return int32_t(ppem);
        };
        s->xPixelsPerEmFixed = pixelsPerEm(sx, xResolution, "x");
        s->yPixelsPerEmFixed = pixelsPerEm(sy, yResolution, "y");
        const int32_t upem = s->unitsPerEm ? s->unitsPerEm : 1;
        // Pixels per em over (units per em << 16), as a 16.16 quotient.
        s->xScale = s->xPixelsPerEmFixed / upem;
        s->yScale = s->yPixelsPerEmFixed / upem;
        // Rounded to whole pixels, so 11.5 becomes 12. Outlines and hints use this size, while the
        // scales above keep the fraction for line metrics.
        const int32_t xPpem = (s->xPixelsPerEmFixed + 0x8000) >> 16;
        const int32_t yPpem = (s->yPixelsPerEmFixed + 0x8000) >> 16;
        // A size that rounds to 0 pixels gets a zero matrix, which collapses each point to the
        // origin instead of dividing by a length that may be 0.
        if (xPpem < 1 || yPpem < 1) {
            std::fill_n(m, 4, 0);
        } else {
            m[0] = FixedDiv(m[0], sx);
            m[2] = FixedDiv(m[2], sx);
            m[1] = FixedDiv(m[1], sy);
            m[3] = FixedDiv(m[3], sy);
            for (int i = 0; i < 4; ++i)
                if (m[i] > kMaxMatrixEntry || m[i] < -kMaxMatrixEntry)
                    RaiseScalerError(s->handler, kErrBadSize, "transform entry %d is %d/65536 after the size, above %d",
                                     i, m[i], kMaxMatrixEntry);
        }
        // One font unit must stay below 512 pixels, so that the 16.16 scale factor fits.
        for (const int32_t ppem : {xPpem, yPpem})
            if (int64_t(ppem) * kPixelOne / upem >= 0x8000)
                RaiseScalerError(s->handler, kErrBadSize, "%d pixels per em at %d units per em is above %d pixels per unit",
                                 ppem, upem, 0x8000 / kPixelOne);
        s->font->xPixelsPerEm = xPpem;
        s->font->yPixelsPerEm = yPpem;
        std::memcpy(s->matrix, m, sizeof m);
        s->identity = std::equal(m, m + 4, kIdentity);
        const bool sizeChanged = xPpem != s->xPixelsPerEm;
        s->xPixelsPerEm = xPpem;
        s->yPixelsPerEm = yPpem;
        // When the caller does not ask for it here, RenderOutline sets the hint size before the
        // first hinted glyph.
        if (recomputeHints && s->font->trueTypeHints &&
            (xPpem != s->lastHintedXPpem || yPpem != s->lastHintedYPpem)) {
            if (const int32_t hintError = SetHintSize(s->font->trueTypeHints, xPpem, yPpem))
                LogScalerError(ScalerError{hintError, "the pre-program ended with an error"});
            s->lastHintedXPpem = xPpem;
            s->lastHintedYPpem = yPpem;
        }
        s->xDescriptor = MakeScaleDescriptor(xPpem, upem);
        s->yDescriptor = MakeScaleDescriptor(yPpem, upem);
        if (!s->hintCache) {
            const int32_t bits = std::min(s->font->glyphCount, kHintCacheGlyphs);
            // One bit per glyph in each half, rounded up to whole bytes: 100 bits need 13 bytes
            // per half, 26 in all.
            s->hintCacheBytes = 2 * ((bits + 7) / 8);
            s->hintCache = static_cast<uint8_t*>(ScalerAlloc(s->handler, std::max(s->hintCacheBytes, 2)));
            std::memset(s->hintCache, 0, size_t(std::max(s->hintCacheBytes, 2)));
        } else if (sizeChanged) {
            std::memset(s->hintCache, 0, size_t(s->hintCacheBytes));
        }
        // Half a font unit in 26.6 pixels on the smaller axis: 32 at 1000 pixels and 1000 units
        // per em, truncated to 0 at 12 pixels.
        s->flatness = std::min(xPpem, yPpem) * kPixelOne / (2 * upem);
        // Set before SetLineMetrics, which reads it to choose between strike and outline metrics.
        s->bitmapsAllowed = allowBitmaps && s->font->bitmapLocation && s->identity;
        SetLineMetrics(s);
    });
}

// The result is 0 on success and on failure alike; only *error tells them apart.
int32_t ScalerRenderGlyph(ScalerRecord* s, uint32_t code, int32_t dx, int32_t dy, int32_t outputKind, uint32_t flags,
                          int32_t* error) {
    return ScalerCall(s->handler, error, int32_t(0), [&] {
        if (s->handler->stamp2 != kHandlerStamp2)
            RaiseScalerError(s->handler, kErrHandlerFailed, "the memory handler failed in an earlier call");
        if (outputKind < 0 || outputKind > kMaxOutputKind)
            RaiseScalerError(s->handler, kErrBadOutputKind, "output kind %d is outside 0..%d", outputKind,
                             kMaxOutputKind);
        if (s->xPixelsPerEm < 0)
            RaiseScalerError(s->handler, kErrMissingTransform, "glyph %u rendered before any transform", code);
        // Both settings live on the font record and must be set before drawing:
        // RenderEmbeddedBitmap and ScanConvert take the output kind from there.
        s->font->hintingAsked = flags & kRenderHint;
        s->font->outputKind = outputKind;
        if (s->bitmapsAllowed && (flags & kRenderBitmap) && RenderEmbeddedBitmap(s, code, flags)) return int32_t(0);
        RenderOutline(s, code, dx, dy, flags, 0);
        return int32_t(0);
    });
}

void ReleaseGlyph(ScalerRecord* s, int32_t level, int32_t* error) {
    ScalerCallVoid(s->handler, error, [&] { ReleaseCurrentGlyph(s, level); });
}

// The names belong to the scaler and last until the next call or DestroyScaler. Both may stay null
// if no name is found.
void GetFontNames(ScalerRecord* s, uint16_t language, uint16_t nameId, int32_t* error) {
    ScalerCallVoid(s->handler, error, [&] {
        ScalerFree(s->handler, s->name8);
        ScalerFree(s->handler, s->name16);
        s->name8 = nullptr;
        s->name16 = nullptr;
        // A PostScript font's own name comes first; the name table is asked only if there is none.
        if (!GetPostScriptName(s->font, nameId, &s->name8))
            GetNameRecord(s->font, language, nameId, &s->name8, &s->name16);
    });
}

// An error also answers 0, the value HasGlyph takes for a missing glyph, so callers need *error to
// tell the two apart.
uint16_t ScalerCharToGlyph(ScalerRecord* s, uint32_t character, int32_t* error) {
    return ScalerCall(s->handler, error, uint16_t(0), [&] { return CharToGlyph(s->font, character); });
}

bool HasGlyph(ScalerRecord* s, uint32_t code, uint32_t flags, int32_t* error) {
    // An error answers true, so that the caller goes on to draw (and sees the failure).
    return ScalerCall(s->handler, error, true, [&] {
        // Compared in 64 bits, so a code above INT32_MAX does not turn negative and pass.
        if (flags & kRenderGlyphIndex) return int64_t(code) < s->font->glyphCount;
        // Fonts with their own encoding report a match through a separate flag, so glyph 0 does
        // not have to stand for a missing character.
        if (HasOwnEncoding(s->font)) {
            bool found = false;
            PostScriptCharToGlyph(s->font, code, &found);
            return found;
        }
        return CharToGlyph(s->font, code) != 0;
    });
}

uint32_t ScalerGlyphByName(ScalerRecord* s, const char* name, int32_t* error) {
    return ScalerCall(s->handler, error, uint32_t(0), [&] { return PostScriptGlyphByName(s->font, name); });
}

}  // namespace nKRScaler
