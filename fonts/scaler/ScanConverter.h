#pragma once
// The scan converter: turns a scaled 26.6 outline into a bitmap of one bit per pixel or
// one coverage byte per pixel.
//
// Contours are flattened into line segments; every segment records where it crosses the
// pixel-centre lines (rows y = 64r + 32, and columns x = 64c + 32 when grey or vertical
// dropout needs them); rows are filled between crossings by the non-zero winding rule.
// Pixel i covers [64i, 64i + 64); rows are numbered upward, the bitmap is stored top row
// first, the leftmost pixel in a byte's most significant bit.
#include "fonts/scaler/ScalerMemory.h"

#include <cstdint>

namespace nKRScaler {

inline constexpr int kInlineHeads = 32;
inline constexpr int kInlineCrossings = 1024;
inline constexpr int kInlineCrossingBlocks = 32;
inline constexpr int32_t kMaxGreyCoverage = 126;
// Outline coordinates beyond this (26.6, 32768 pixels) would overflow the crossing values
// and the bitmap's size: such outlines are refused rather than wrapped.
inline constexpr int32_t kMaxScanCoordinate = int32_t(1) << 21;
// Points spanning more than this in x or y take the overflow-safe crossing arithmetic.
inline constexpr int32_t kScanOverflowSpan = 46339;
// No glyph needs more crossings than this; more means a damaged outline.
inline constexpr int64_t kMaxScanCrossings = int64_t(1) << 23;

struct Crossing {
    int32_t value;  // coordinate << 1, bit 0 set for a segment going up (or right)
    Crossing* next;
};

// Gives a cleared buffer of the size for the bitmap, or null to use the handler's.
using RowBufferProvider = void* (*)(void* user, int64_t size);

struct ScanConverter {
    // Bitmap description, filled by FillScanConverter.
    int32_t leftColumn, rightColumn, bottomRow, topRow;
    int32_t topEdge, leftEdge;  // 26.6
    int32_t bytesPerRow;
    uint8_t* bitmap;
    bool bitmapIsCached;  // drawn into a buffer of the handler, not the provider's

    bool boundsComputed;
    bool hasCrossings;
    int32_t xMin, xMax, yMin, yMax;  // crossing bounds (26.6)
    int32_t pointXMin, pointXMax, pointYMin, pointYMax;

    Crossing* inlineColumnHeads[kInlineHeads];
    Crossing** rowHeads;
    int32_t firstRow, lastRow;
    Crossing* inlineRowHeads[kInlineHeads];
    Crossing** columnHeads;
    int32_t firstColumn, lastColumn;

    Crossing* poolNext;
    Crossing* poolEnd;
    Crossing inlineBlock[kInlineCrossings];
    Crossing** blocks;
    Crossing* inlineBlockList[kInlineCrossingBlocks];
    int32_t blockCount, blockCapacity;
    int64_t crossingCount;
    int32_t extraBlockSize;

    int32_t flatness;
    bool grey;
    bool horizontalDropout, verticalDropout;
    bool columnsWanted;
    bool overflow;
    bool rowDropoutAdded, columnDropoutAdded;

    int32_t contourCount;
    const int16_t* contourStarts;
    const int16_t* contourEnds;
    const int32_t* x;
    const int32_t* y;
    const uint8_t* onCurve;
    MemoryHandler* handler;
};

// Measures the outline and records every crossing. Curve order 3 reads cubic contours,
// any other value quadratic ones. Coordinates beyond kMaxScanCoordinate raise 10002.
ScanConverter* CreateScanConverter(MemoryHandler* handler, int32_t contourCount, const int16_t* contourStarts,
                                   const int16_t* contourEnds, const int32_t* x, const int32_t* y,
                                   const uint8_t* onCurve, bool grey, int16_t curveOrder, bool horizontalDropout,
                                   bool verticalDropout, int32_t flatness);
// Computes the bitmap description; unless measureOnly, also draws the bitmap. Returns the
// bytes per row.
int32_t FillScanConverter(ScanConverter* sc, bool measureOnly, RowBufferProvider provider, void* user,
                          bool expandGrey, const uint8_t* greyTable, bool widenLeft);
void ReleaseScanConverter(ScanConverter* sc);

}  // namespace nKRScaler
