#pragma once
// Grid fitting of Type 1 glyphs from the stems their charstrings declare, the font's
// alignment zones and its standard stem widths: every stem edge is fitted to the pixel
// grid, then every point is mapped through a piecewise-linear function between the fitted
// edges, separately in x and y.
#include "fonts/scaler/GlyphOutline.h"

#include <cstdint>

namespace nKRScaler {

inline constexpr int kMaxBlueZones = 7;
inline constexpr int kMaxBlueValues = 14;
inline constexpr int kMaxStemSnaps = 12;

struct HintSnapEntry {
    int32_t low, high, value;  // 26.6
};

struct HintZone {
    int32_t low, high, flat;  // 26.6
};

// Stems declared on one axis: two font-unit edges per stem and the point count at which
// each was declared.
struct HintStemList {
    int16_t* edges;
    int16_t* declaredAt;
    int32_t count;  // stems
    int32_t capacity;
};

// Mapping of one axis for one hint group: sorted edges, their fitted positions and the
// segments between them.
struct HintAxisMap {
    int32_t edgeCount;
    int16_t* edges;
    int32_t* fitted;
    int32_t segmentCount;
    int16_t* segmentTop;  // upper font-unit edge of each segment
    int32_t* slope;       // 16.16
    int32_t* offset;      // 26.6
};

struct HintGroup {
    int32_t endPoint;  // points below this use the group
    HintAxisMap x, y;
};

struct PostScriptHints {
    MemoryHandler* handler;
    int32_t xPpem, yPpem;
    int32_t xScale, yScale;  // font units to 26.6, 16.16
    int32_t unitsPerEm;
    HintZone zones[kMaxBlueZones];
    int32_t zoneCount;
    int32_t blueFuzz, blueScale, blueShift, blueShiftScaled;
    HintSnapEntry snapV[kMaxStemSnaps + 1], snapH[kMaxStemSnaps + 1];
    int32_t snapVCount, snapHCount;
    int32_t stdVW, stdHW;
    bool suppressOvershoot;
    HintStemList horizontal, vertical;
    HintGroup* groups;
    int32_t groupCount, groupCapacity;
};

PostScriptHints* CreatePostScriptHints(MemoryHandler* handler, int32_t unitsPerEm);
void ReleasePostScriptHints(PostScriptHints* hints);
void SetPostScriptHintScale(PostScriptHints* hints, int32_t xPpem, int32_t yPpem);
// Appends one stem (lower edge first) declared when the outline had pointCount points.
void AddPostScriptStem(PostScriptHints* hints, bool horizontal, int32_t edge1, int32_t edge2, int32_t pointCount);
// Drops the stems declared at this point count (hint replacement before any new point).
void DropStemsDeclaredAt(PostScriptHints* hints, int32_t pointCount);

struct PostScriptFontValues {
    int32_t blueCount;
    int32_t blueValues[kMaxBlueValues];
    int32_t blueFuzz, blueScale, blueShift;  // BlueScale 16.16
    int32_t stdVW, stdHW;
    int32_t stemSnapV[kMaxStemSnaps], stemSnapH[kMaxStemSnaps];
    int32_t stemSnapVCount, stemSnapHCount;
};

// Builds the zones and snap tables for the current scale, then the hint groups of the
// stems declared so far.
void SetPostScriptFontValues(PostScriptHints* hints, const PostScriptFontValues& values);
// Writes the outline's scaled arrays through the mapping, then clears stems and groups.
void ApplyPostScriptHints(PostScriptHints* hints, GlyphOutline* outline);
void ResetPostScriptHints(PostScriptHints* hints);

}  // namespace nKRScaler
