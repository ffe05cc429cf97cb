#pragma once
// The outline record every outline glyph passes through: the glyph readers build it
// point by point, the composite assembler merges components into it, the hinters and
// the scan converter read its arrays. Points n..n+3 after the n outline points are the
// phantom points that carry the glyph's metrics.
#include "fonts/scaler/ScalerStream.h"

#include <cstdint>

namespace nKRScaler {

inline constexpr int kPhantomPointCount = 4;
inline constexpr int kInlineContours = 8;
// Point and contour indices are 16-bit; counts beyond this are damaged data.
inline constexpr int32_t kMaxOutlinePoints = 0x7FFF - kPhantomPointCount;
inline constexpr int32_t kMaxOutlineContours = 0x7FFF;
// Bytes per point of the point block: scaled x, scaled y (4 each), x, y (2 each), flag.
inline constexpr int kPointBlockBytesPerPoint = 13;

inline constexpr int16_t kCurveQuadratic = 2;
inline constexpr int16_t kCurveCubic = 3;

// Composite component flags.
enum : uint16_t {
    kComponentArgsAreWords = 0x0001,
    kComponentArgsAreXY = 0x0002,
    kComponentRoundToGrid = 0x0004,
    kComponentHasScale = 0x0008,
    kComponentMoreComponents = 0x0020,
    kComponentHasXYScale = 0x0040,
    kComponentHasMatrix = 0x0080,
    kComponentHasInstructions = 0x0100,
    kComponentUseMyMetrics = 0x0200,
};

struct GlyphOutline {
    MemoryHandler* handler;
    int16_t contourCapacity;
    int32_t pointCapacity;  // not counting the phantom points
    int16_t inlineContours[2 * kInlineContours];  // starts, then ends
    int16_t curveOrder;
    int16_t contourCount;  // negative in a freshly read composite
    int16_t pointCount;
    int16_t* contourStarts;
    int16_t* contourEnds;
    int16_t* x;
    int16_t* y;
    uint8_t* onCurve;
    int32_t* scaledX;  // 26.6 device coordinates
    int32_t* scaledY;
    uint16_t* componentWords;
    int32_t componentWordCount;
    int32_t componentWordCapacity;
    uint8_t* instructions;
    int32_t instructionLength;
    int16_t xMin, yMin, xMax, yMax;
    int16_t glyphIndex;
};

enum class OutlineArrays { kFontUnits, kScaled };

GlyphOutline* CreateEmptyOutline(MemoryHandler* handler, int32_t advanceWidth, int32_t topSideBearing,
                                 int32_t advanceHeight);
void ReleaseOutline(GlyphOutline* outline);
void ReservePoints(GlyphOutline* outline, int32_t capacity);
void AddPoint(GlyphOutline* outline, int32_t x, int32_t y, uint8_t onCurve);
void AddOnCurvePointUnlessRepeated(GlyphOutline* outline, int32_t x, int32_t y);
void CloseContour(GlyphOutline* outline);
void GrowContourArrays(GlyphOutline* outline, int32_t capacity);
// Sets points n..n+3 from the glyph's x minimum and y maximum and its four metrics.
void SetPhantomPoints(GlyphOutline* outline, int32_t xMin, int32_t yMax, int32_t leftSideBearing,
                      int32_t advanceWidth, int32_t topSideBearing, int32_t advanceHeight);
// Adds a loaded, scaled component to the composite built so far (*accumulated is null
// before the first). Point-number arguments outside either outline raise 10025.
void MergeComponent(GlyphOutline** accumulated, GlyphOutline* component, uint16_t flags, int32_t argument1,
                    int32_t argument2);
// Reverses the order of each contour's points after its first.
void ReverseContours(GlyphOutline* outline, OutlineArrays arrays);
// Appends a component word, growing the word array by half when fewer than 10 are free.
void AddComponentWord(GlyphOutline* outline, uint16_t word);

// The compressed glyph format (glyph data format 2000).
GlyphOutline* ReadCompressedGlyph(MemoryHandler* handler, InputStream* stream, int32_t leftSideBearing,
                                  int32_t advanceWidth, int32_t topSideBearing, int32_t advanceHeight);

}  // namespace nKRScaler
