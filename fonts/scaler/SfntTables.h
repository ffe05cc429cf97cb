#pragma once
// The TrueType / OpenType tables the scaler keeps, read from an sfnt's table directory.
// Every read goes through sub-streams of the font's stream, so a table that does not fit
// the file raises 10025.
#include "fonts/scaler/SfntDirectory.h"

#include <cstdint>

namespace nKRScaler {

struct CollectionHeader {
    uint32_t version;
    uint32_t faceCount;
    uint32_t* faceOffsets;
};

inline constexpr uint32_t kHeadMagicNumber = 0x5F0F3CF5;
inline constexpr int16_t kGlyphDataCompressed = 2000;

struct HeadTable {
    uint32_t version;
    uint32_t fontRevision;
    uint32_t checkSumAdjustment;
    uint32_t magicNumber;
    uint16_t flags;
    uint16_t unitsPerEm;
    uint32_t created[2];
    uint32_t modified[2];
    int16_t xMin, yMin, xMax, yMax;
    int16_t macStyle;
    int16_t lowestRecPPEM;
    int16_t fontDirectionHint;
    int16_t indexToLocFormat;
    int16_t glyphDataFormat;
};

// hhea and vhea.
struct MetricsHeader {
    uint32_t version;
    int16_t ascender;
    int16_t descender;
    int16_t lineGap;
    uint16_t advanceMax;
    int16_t minSideBearing1;
    int16_t minSideBearing2;
    int16_t maxExtent;
    int16_t caretSlopeRise;
    int16_t caretSlopeRun;
    int16_t caretOffset;
    int16_t reserved[4];
    int16_t metricDataFormat;
    uint16_t numberOfMetrics;
};

inline constexpr uint32_t kMaxpVersion1 = 0x00010000;
inline constexpr uint32_t kMaxpVersion05 = 0x00005000;
// Room the instruction stack always gets above what the font asks for.
inline constexpr uint16_t kExtraStackElements = 48;

struct MaxpTable {
    uint32_t version;
    uint16_t numGlyphs;
    uint16_t maxPoints;
    uint16_t maxContours;
    uint16_t maxCompositePoints;
    uint16_t maxCompositeContours;
    uint16_t maxZones;
    uint16_t maxTwilightPoints;
    uint16_t maxStorage;
    uint16_t maxFunctionDefs;
    uint16_t maxInstructionDefs;
    uint16_t maxStackElements;
    uint16_t maxSizeOfInstructions;
    uint16_t maxComponentElements;
    uint16_t maxComponentDepth;
};

struct LocaTable {
    int32_t count;
    uint32_t* offsets;
};

// hmtx and vmtx, expanded to one entry per glyph.
struct MetricsTable {
    int32_t count;        // glyphs
    int32_t metricCount;  // glyphs with an advance of their own
    uint16_t* advances;
    int16_t* sideBearings;
};

struct GaspTable {
    uint16_t version;
    uint16_t rangeCount;
    uint16_t* ranges;  // {maxPPEM, behaviour} pairs
};

struct CharMapRecord {
    uint16_t platformId;
    uint16_t encodingId;
    uint32_t offset;
};

inline constexpr uint16_t kAnyPlatformOrEncoding = 0xFFFF;
inline constexpr uint16_t kNoDigitGlyph = 0xFFFF;

struct CharMap {
    uint16_t version;
    uint16_t subtableCount;
    CharMapRecord* records;
    uint8_t* bytes;  // the whole table
    uint32_t length;
    int32_t chosen;
    uint16_t format;
    uint16_t platformId;
    uint16_t encodingId;
    uint16_t digitGlyphs[10];
    int32_t glyphCount;  // lookups at or above it give 0
    uint32_t lastSegment;  // format 4: where the last lookup ended, tried first by the next
};

}  // namespace nKRScaler
