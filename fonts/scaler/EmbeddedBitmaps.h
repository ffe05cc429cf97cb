#pragma once
// Embedded bitmaps of TrueType fonts ('EBLC' / 'EBDT' / 'EBSC', or 'bloc' / 'bdat'):
// choosing the strike for a size, locating a glyph's image, decoding it to one bit or one
// byte per pixel, assembling composite images and scaling to the requested size.
#include "fonts/scaler/ScalerStream.h"

#include <cstdint>

namespace nKRScaler {

inline constexpr size_t kLineMetricsSize = 12;
inline constexpr size_t kBitmapSizeTableSize = 48;
inline constexpr size_t kScalingEntrySize = 28;
inline constexpr int kMaxBitmapComponentDepth = 16;

struct IndexSubtableEntry {
    uint16_t firstGlyphIndex;
    uint16_t lastGlyphIndex;
    uint32_t additionalOffset;
};

struct BitmapStrike {
    MemoryHandler* handler;
    uint32_t indexSubTableArrayOffset;
    uint32_t indexTablesSize;
    uint32_t numberOfIndexSubTables;
    uint32_t colorRef;
    uint8_t horizontal[kLineMetricsSize];  // line metrics as stored
    uint8_t vertical[kLineMetricsSize];
    uint16_t startGlyphIndex;
    uint16_t endGlyphIndex;
    uint8_t ppemX, ppemY, bitDepth, flags;
    IndexSubtableEntry* subtables;
};

struct BitmapLocationTable {
    MemoryHandler* handler;
    int32_t position;  // absolute offset of the table in the font's data
    bool nearestSize;  // a missing size falls back to the nearest strike
    uint32_t version;
    uint32_t strikeCount;
    BitmapStrike* strikes;
};

struct BitmapScalingEntry {
    uint8_t horizontal[kLineMetricsSize];
    uint8_t vertical[kLineMetricsSize];
    uint8_t ppemX, ppemY, substitutePpemX, substitutePpemY;
};
static_assert(sizeof(BitmapScalingEntry) == kScalingEntrySize);

struct BitmapScalingTable {
    MemoryHandler* handler;
    uint32_t version;
    uint32_t count;
    BitmapScalingEntry* entries;
};

struct BitmapLineMetrics {
    int32_t ascender, descender, widthMax, caretSlopeNumerator, caretSlopeDenominator;
};

// What is known of one glyph's embedded image.
struct BitmapGlyphImage {
    uint32_t imageStart, imageEnd;  // within the data table
    uint16_t glyphIndex;
    int32_t requestedPpemX, requestedPpemY;
    int32_t usedPpemX, usedPpemY;
    uint8_t bitDepth, flags;
    uint16_t imageFormat;
    int32_t height, width;
    int32_t horiBearingX, horiBearingY, horiAdvance;
    int32_t vertBearingX, vertBearingY, vertAdvance;
    bool smallMetrics;
    int32_t bytesPerRow;
    uint8_t* image;  // a block of the handler
    int32_t imageSize;
    // Private to the reader: the strike and the metrics an index subtable holds.
    const BitmapStrike* strike;
    bool hasIndexMetrics;
    uint8_t indexMetrics[8];
};

// Null when the version's major part is not 2.
BitmapLocationTable* ReadBitmapLocationTable(MemoryHandler* handler, bool nearestSize, InputStream* stream);
BitmapScalingTable* ReadBitmapScalingTable(MemoryHandler* handler, InputStream* stream);
void ReleaseBitmapLocationTable(BitmapLocationTable* table);
void ReleaseBitmapScalingTable(BitmapScalingTable* table);

const BitmapStrike* FindBitmapStrike(const BitmapLocationTable* location, const BitmapScalingTable* scaling,
                                     BitmapGlyphImage* image, int32_t ppemX, int32_t ppemY);
bool GetBitmapLineMetrics(const BitmapLocationTable* location, const BitmapScalingTable* scaling, int32_t ppemX,
                          int32_t ppemY, BitmapLineMetrics* horizontal, BitmapLineMetrics* vertical);
// The stream is the font's whole data.
bool LocateBitmapGlyph(const BitmapLocationTable* location, const BitmapScalingTable* scaling, InputStream* stream,
                       uint16_t glyph, int32_t ppemX, int32_t ppemY, BitmapGlyphImage* image);
// Decodes the located image (and scales it to the requested size); false for image
// formats and bit depths this reader does not know.
bool LoadBitmapGlyphImage(const BitmapLocationTable* location, const BitmapScalingTable* scaling,
                          BitmapGlyphImage* image, InputStream* stream, uint32_t dataOffset, bool grey, int32_t depth,
                          int32_t greyMaximum);
void ReleaseBitmapGlyphImage(MemoryHandler* handler, BitmapGlyphImage* image);

}  // namespace nKRScaler
