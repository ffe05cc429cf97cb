#pragma once
// The scaler's record of one opened font: what was read from the font file and what
// font-wide questions are answered from.
#include "fonts/scaler/SfntTables.h"

#include <cstdint>

namespace nKRScaler {

struct BitmapLocationTable;
struct BitmapScalingTable;
struct HintContext;
struct Type1Font;
struct CffFont;
struct PostScriptHints;

// Slots of the advance cache that fonts without hmtx keep over their own advance function.
inline constexpr int kAdvanceCacheSlots = 251;

struct ScalerFontRecord;
// A glyph's advance in font units.
using AdvanceFunction = int32_t (*)(ScalerFontRecord* font, void* context, int32_t glyph);

struct ScalerFontRecord {
    TableDirectory* tableDirectory;
    AdvanceFunction advance;
    void* advanceContext;
    AdvanceFunction fontAdvance;  // the font's own advance, for fonts without hmtx
    void* fontAdvanceContext;
    uint16_t* advanceCacheKeys;  // kAdvanceCacheSlots keys, then as many advances
    uint16_t unitsPerEm;  // 0 until computed
    BitmapLocationTable* bitmapLocation;
    BitmapScalingTable* bitmapScaling;
    uint32_t bitmapDataOffset;
    CollectionHeader* collection;
    HeadTable* head;
    MaxpTable* maxp;
    LocaTable* loca;
    GaspTable* gasp;
    MetricsHeader* hhea;
    MetricsHeader* vhea;
    MetricsTable* hmtx;
    MetricsTable* vmtx;
    CharMap* cmap;
    uint8_t* reusableBuffer;  // one block kept between glyphs for their bitmaps
    int64_t reusableSize;
    bool reusableInUse;
    uint32_t cffOffset, cffLength;
    uint32_t dsigOffset, dsigLength;
    uint16_t wantedPlatform;
    uint16_t wantedEncoding;
    int16_t underlinePosition;
    int16_t underlineThickness;
    uint32_t fixedPitch;
    uint16_t firstChar;
    uint16_t lastChar;
    int32_t xPixelsPerEm, yPixelsPerEm;  // -1 before any size
    int32_t glyphCount;
    int32_t faceCount;
    bool hintingAsked;  // by the glyph being rendered
    int32_t outputKind;
    InputStream* stream;
    MemoryHandler* handler;
    HintContext* trueTypeHints;  // TrueType outline fonts only
    Type1Font* type1;  // a Type 1 font, or
    CffFont* cff;      // CFF outlines (bare or in an sfnt)
    PostScriptHints* postScriptHints;  // Type 1 only
};

// A record for the stream, with no tables read yet.
ScalerFontRecord* CreateFontRecord(MemoryHandler* handler, InputStream* stream);
// Frees the tables and the record (the stream stays open).
void ReleaseFontRecord(ScalerFontRecord* font);

}  // namespace nKRScaler
