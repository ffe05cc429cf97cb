#pragma once
// The scaler's public operations: opening a font record, and the scaler record that holds
// one size and transform of it and renders glyphs (outlines scaled, transformed and scan
// converted, or a matching embedded bitmap). Every operation reports errors through its
// out parameter; an error destroys the memory handler and everything made from it.
#include "fonts/scaler/EmbeddedBitmaps.h"
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/ScalerFontRecord.h"

#include <cstdint>

namespace nKRScaler {

// Font formats, as detected from the file.
enum : int32_t {
    kFormatType1 = 1,
    kFormatTrueType = 2,
    kFormatTrueTypeAlternate = 5,
    kFormatSfntCff = 7,
    kFormatBareCff = 22,
};

inline constexpr uint32_t kScalerStamp1 = 0x5A1234A5;
inline constexpr uint32_t kScalerStamp2 = 0xA5FEDC5A;

// Render flags.
enum : uint32_t {
    kRenderRoundAdvance = 0x01,
    kRenderBitmap = 0x02,
    kRenderKeepOutline = 0x04,
    kRenderGlyphIndex = 0x08,
    kRenderNoGridFit = 0x10,
    kRenderMeasureOnly = 0x20,
    kRenderCentre = 0x40,
    kRenderHint = 0x80,
    kRenderCentreAlternate = 0x100,
};

inline constexpr int32_t kMaxOutputKind = 5;
// Larger sizes would carry glyph coordinates past the 26.6 range.
inline constexpr int32_t kMaxPixelsPerEm = 16384;
// Transform entries left after the size is taken out stay within this (16.16).
inline constexpr int32_t kMaxMatrixEntry = 64 * 0x10000;
// Composite glyphs nest no deeper than this; deeper (or self-referencing) data is damaged.
inline constexpr int32_t kMaxComponentDepth = 8;
inline constexpr int32_t kHintCacheGlyphs = 2048;

// How one axis goes from font units to 26.6 pixels.
struct ScaleDescriptor {
    int32_t kind;  // 0 shift, 1 divide, 2 16.16 factor
    int32_t multiplier, divisor, shift, rounding;
    int32_t factor;
};

ScaleDescriptor MakeScaleDescriptor(int32_t pixelsPerEm, int32_t unitsPerEm);
int32_t ScaleByDescriptor(const ScaleDescriptor& d, int32_t value);

struct Vector16 {
    int32_t x, y;  // 16.16
};

struct ScalerLineMetrics {
    bool present;
    Vector16 ascender, descender, lineGap, maxAdvance;
    Vector16 caretSlope;
    Vector16 underlinePosition, underlineThickness;
};

struct ScalerRecord {
    uint32_t stamp1;
    MemoryHandler* handler;
    ScalerFontRecord* font;
    int32_t matrix[4];  // 16.16
    bool identity;
    int32_t xPixelsPerEm, yPixelsPerEm;
    int32_t xPixelsPerEmFixed, yPixelsPerEmFixed;
    // The most pixels one em spans in any direction under the caller's transform, before the
    // font's own matrix: what glyphs of the requested size can need.
    int32_t requestedSpanPixels;
    int32_t xScale, yScale;  // 16.16, font units to pixels
    ScaleDescriptor xDescriptor, yDescriptor;
    uint16_t unitsPerEm;
    int32_t flatness;
    bool bitmapsAllowed;
    ScalerLineMetrics horizontal, vertical;
    uint32_t fixedPitch;
    uint16_t firstChar, lastChar;
    GlyphOutline* outline;
    int32_t glyphIndex;
    Vector16 advance;
    int32_t verticalAdvance;  // 16.16
    uint8_t* bitmap;
    bool bitmapInReusable;  // the font's reusable buffer, else a block of its own
    int32_t bitmapWidth, bitmapHeight, bytesPerRow;
    int32_t bitmapLeft, bitmapTop;  // 26.6
    uint8_t* hintCache;  // rows, then columns: the glyph needed no dropout pixels
    int32_t hintCacheBytes;
    char* name8;
    uint16_t* name16;
    int32_t lastHintedXPpem, lastHintedYPpem;
    bool expandGrey;
    const uint8_t* greyTable;
    BitmapGlyphImage embedded;
    bool embeddedLocated;
    uint32_t stamp2;
};

ScalerFontRecord* OpenScalerFont(MemoryHandler* handler, int32_t format, int32_t faceIndex, InputStream* stream,
                                 int32_t* error);
void CloseScalerFont(ScalerFontRecord* font, int32_t* error);
int32_t GlyphCount(const ScalerFontRecord* font);

ScalerRecord* CreateScaler(MemoryHandler* handler, ScalerFontRecord* font, int32_t* error);
void DestroyScaler(ScalerRecord* scaler, int32_t* error);
// matrix: four 16.16 values m0, m1, m2, m3 (the size in points times the transform).
void SetScalerTransform(ScalerRecord* scaler, bool recomputeHints, int32_t xResolution, int32_t yResolution,
                        const int32_t* matrix, bool allowBitmaps, int32_t* error);
// dx, dy: a 26.6 offset applied with kRenderNoGridFit. outputKind 0 is one bit per pixel,
// 1..5 grey.
int32_t ScalerRenderGlyph(ScalerRecord* scaler, uint32_t code, int32_t dx, int32_t dy, int32_t outputKind,
                          uint32_t flags, int32_t* error);
void ReleaseGlyph(ScalerRecord* scaler, int32_t level, int32_t* error);
void GetFontNames(ScalerRecord* scaler, uint16_t language, uint16_t nameId, int32_t* error);
uint16_t ScalerCharToGlyph(ScalerRecord* scaler, uint32_t character, int32_t* error);
bool HasGlyph(ScalerRecord* scaler, uint32_t code, uint32_t flags, int32_t* error);
// The code of a glyph name in a Type 1 or CFF font; 0 for other fonts and unknown names.
uint32_t ScalerGlyphByName(ScalerRecord* scaler, const char* name, int32_t* error);

}  // namespace nKRScaler
